// The standalone game: windowed or full screen, with or without sound, chosen on its command
// line; the project is the one linked into it, one appended to it, or orva.dat beside it.
#include "core/reader.h"
#include "programs/program.h"

int main(int argc, char** argv) {
  StartProgram(argc, argv, false);
  return RunApplication(LoadProject());
}
