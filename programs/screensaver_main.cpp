// The same engine as a screen saver: full screen and silent, ends on input, or runs as a
// preview inside a host window given with /p; /c and /a end it at once.
#include "core/reader.h"
#include "programs/program.h"

int main(int argc, char** argv) {
  StartProgram(argc, argv, true);
  return RunApplication(LoadProject());
}
