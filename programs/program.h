// What both programs do around the project: their own options, start-up, the main sequence
// (with recording, replay and reloads) and the exit.
#pragma once

class TNuComponent;

// The whole program: takes the options of ours off the command line (--help, --version,
// --record, --replay, --last-frame, --frames, --trace, the pipe and data folder orva run gives; in
// the screen saver -root and -window-id; an unknown "--" option ends it with status 2), hands the
// rest to the engine, whose letter options read the arguments, then loads and runs the project.
// Answers the exit status.
int RunProgram(int argc, char** argv, bool screensaver);

// Takes the command line, installs the platform's start-up steps and runs the start-up table.
void StartProgram(int argc, char** argv, bool screensaver);
// Runs the loaded project's application to its end, terminates and destroys it, releases what
// start-up made, and answers the exit status.
int RunApplication(TNuComponent* root);
