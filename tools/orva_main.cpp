// orva: the authoring tool chain.
#include <cstdio>
#include <cstring>

// Prints a fixed usage text naming four commands; none of them is dispatched here.
static void PrintUsage(FILE* out) {
  std::fprintf(out,
               "usage: orva <command> [options]\n"
               "\n"
               "commands:\n"
               "  build GAME.xml -o GAME.orva   compile a text project to a binary image\n"
               "  dump GAME.orva                print a binary image as a text project\n"
               "  check GAME.xml                compile and report errors without writing\n"
               "  pack GAME.xml -o GAME         make a single-file game from the player\n"
               "  --help                        show this text\n");
}

// With no argument it prints usage to stderr and returns 2; --help or -h prints it to stdout and
// returns 0. Any other first argument, including a listed command name, is reported unknown with
// status 2.
int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  std::fprintf(stderr, "orva: unknown command '%s' (try 'orva --help')\n", argv[1]);
  return 2;
}
