// The standalone game: windowed or full screen, with or without sound, chosen on its command
// line; the project is the one linked into it, one appended to it, or orva.dat beside it (or the
// one orva run hands it).
#include "programs/program.h"

int main(int argc, char** argv) { return RunProgram(argc, argv, false); }
