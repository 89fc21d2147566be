// What both programs do around the project: start-up, the main sequence and the exit.
#pragma once

class TNuComponent;

// Takes the command line, installs the platform's start-up steps and runs the start-up table.
void StartProgram(int argc, char** argv, bool screensaver);
// Runs the loaded project's application to its end, terminates and destroys it, releases what
// start-up made, and answers the exit status.
int RunApplication(TNuComponent* root);
