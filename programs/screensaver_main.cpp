// The same engine as a screen saver: full screen and silent, ends on input, or runs as a
// preview inside a host window given with /p; /c and /a end it at once. Desktop screen-saver
// frameworks start it with -root, -window-id ID or XSCREENSAVER_WINDOW, and end it with SIGTERM.
#include "programs/program.h"

int main(int argc, char** argv) { return RunProgram(argc, argv, true); }
