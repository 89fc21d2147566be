// orva: the authoring tool chain. "orva <command> ..." with one function per command.
#include <cstdio>
#include <cstring>

#include "platform/version.h"
#include "tools/commands.h"

namespace {

// In each entry, the fourth string holds the letters of the shared options the command accepts: o
// for -o, p for --player, w for --Werror, and x to hand every other argument to the command
// unparsed. The handler follows, then, where given, the space-separated value options, extra help
// text and flag options.
const TCommandInfo Commands[] = {
    {"build", "GAME.xml [-o GAME.orva]", "compile a text project to a binary image", "ow", RunBuild},
    {"dump", "GAME.orva [-o GAME.xml]", "print a binary image (or a packed game) as a text project", "o", RunDump},
    {"check", "GAME.xml", "compile and report errors without writing anything", "w", RunCheck},
    {"pack", "GAME.xml -o GAME [--windows] [--player PATH] | --web GAME.xml -o DIR [--single-file]",
     "make a single-file game (the player with the image appended), or a game for the browser", "opw", RunPack, "",
     "  --web           a folder for a static web server: index.html, the web runtime and game/\n"
     "                  (the image and the data files the game reads); --player names the web\n"
     "                  runtime's folder (default: 'web_runtime' beside orva)\n"
     "  --single-file   with --web: one HTML file holding everything, playable from disk\n"
     "  --windows       a GAME.exe for Windows: the Windows runtime (player-runtime.exe beside\n"
     "                  orva, or in build-windows/ beside the build; 'make windows') with the image\n",
     "--web --single-file --windows"},
    {"audio", "GAME.xml -o OUT.wav (--music NAME | --sound NAME [--note N]) [--seconds N]",
     "render a music or a note of a project to a 16-bit stereo 22,050 Hz WAV file", "o", RunAudio,
     "--music --sound --note --seconds",
     "  --music NAME    the music to play from its start\n"
     "  --sound NAME    the sound to play one note of\n"
     "  --note N        the note number (69 is 440 Hz; default 60)\n"
     "  --seconds N     length of the output (default: until the music ends, or the sound's\n"
     "                  length, plus one second for releases and echoes)\n"},
    {"classes", "[NAME...]", "print the reference of every class (or of the named ones): properties, types, codes",
     "", RunClasses},
    {"run", "[--watch] [--player PATH] [--Werror] [--gl gl|es] GAME.xml [PLAYER OPTIONS]", "compile a text project and play it at once", "x",
     RunRun, "", RunHelp},
    {"shot", "GAME.xml -o FRAME.png [--time S | --frames N]... [--size WxH] [--replay FILE] [--gl gl|es]",
     "run a project headless at 60 steps a second and write frames as PNG", "ow", RunShot,
     "--time --frames --size --replay --gl", ShotHelp},
    {"new", "GAME.xml", "write a small commented starter game to begin from", "", RunNew, "", NewHelp},
};

// Whether `option` is one of the command's value options.
bool TakesValue(const TCommandInfo& command, const std::string& option) {
  // The list and the option are padded with spaces so only a whole word matches: in "--time
  // --frames", "--time" matches but "--tim" does not. An option of two characters or fewer, or an
  // empty list, never matches.
  std::string list = std::string(" ") + command.ValueOptions + " ";
  return option.size() > 2 && list.find(" " + option + " ") != std::string::npos;
}

// Uses the same whole-word match as TakesValue. main tests flags before value options, so a name
// in both lists is treated as a flag.
bool IsFlag(const TCommandInfo& command, const std::string& option) {
  std::string list = std::string(" ") + command.FlagOptions + " ";
  return option.size() > 2 && list.find(" " + option + " ") != std::string::npos;
}

// Returns null for a name that is not in the table.
const TCommandInfo* FindCommand(const char* name) {
  for (const TCommandInfo& command : Commands)
    if (std::strcmp(command.Name, name) == 0) return &command;
  return nullptr;
}

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: orva <command> [arguments]\n\ncommands:\n");
  for (const TCommandInfo& command : Commands) std::fprintf(out, "  %-8s %s\n", command.Name, command.Summary);
  std::fprintf(out,
               "\n'orva <command> --help' describes a command. Errors are printed as\n"
               "FILE:LINE:COLUMN: error: MESSAGE (or warning:, which --Werror makes errors).\n"
               "Exit status: 0 done, 1 errors in the input,\n"
               "2 wrong command line.\n");
}

// Prints the usage line, then a line for each shared option letter the command has, then its own
// help text. The x letter adds no line.
void PrintCommandHelp(const TCommandInfo& command, FILE* out) {
  std::fprintf(out, "usage: orva %s %s\n  %s\n", command.Name, command.Usage, command.Summary);
  if (std::strchr(command.Options, 'o')) std::fprintf(out, "  -o PATH         where to write the result\n");
  if (std::strchr(command.Options, 'p'))
    std::fprintf(out, "  --player PATH   the player to copy (default: 'player-runtime' beside orva, else 'player')\n");
  if (std::strchr(command.Options, 'w')) std::fprintf(out, "  --Werror        treat warnings as errors\n");
  std::fputs(command.OptionHelp, out);
}

}  // namespace

// Returns ExitUsage, so a handler can end with `return UsageError(...)`.
int UsageError(const char* command, const std::string& message) {
  std::fprintf(stderr, "orva %s: %s (try 'orva %s --help')\n", command, message.c_str(), command);
  return ExitUsage;
}

int main(int argc, char** argv) {
  EndOnSignals();
  if (argc < 2) {
    PrintUsage(stderr);
    return ExitUsage;
  }
  // --version and --help are recognised only as the first argument; after a command name, --help
  // is per command.
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("orva %s\n", OrvaVersion);
    return ExitOk;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0) {
    PrintUsage(stdout);
    return ExitOk;
  }
  const TCommandInfo* command = FindCommand(argv[1]);
  if (!command) {
    std::fprintf(stderr, "orva: unknown command '%s' (try 'orva --help')\n", argv[1]);
    return ExitUsage;
  }
  TCommandLine line;
  // Order matters. --help is caught anywhere, even for x commands such as run. --Werror is caught
  // next for w commands. Then an x command takes every remaining word into Rest, so player options
  // after the project are not rejected. A word starting with '-' that matches nothing is refused,
  // while "-" alone counts as an input.
  for (int i = 2; i < argc; ++i) {
    std::string argument = argv[i];
    bool needsValue = (argument == "-o" && std::strchr(command->Options, 'o')) ||
                      (argument == "--player" && std::strchr(command->Options, 'p'));
    if (argument == "--help" || argument == "-h") {
      line.Help = true;
    } else if (argument == "--Werror" && std::strchr(command->Options, 'w')) {
      line.WarningsAreErrors = true;
    } else if (std::strchr(command->Options, 'x')) {
      line.Rest.push_back(argument);
    } else if (needsValue) {
      // -o and --player need a following, non-empty word, so "orva build a.xml -o" and "-o ''" are
      // both usage errors.
      if (i + 1 >= argc || !argv[i + 1][0]) return UsageError(command->Name, argument + " needs a value");
      (argument == "-o" ? line.Output : line.Player) = argv[++i];
    } else if (IsFlag(*command, argument)) {
      line.Flags.push_back(argument);
    } else if (TakesValue(*command, argument)) {
      // A value option takes the next word as it is, even if it is empty or starts with '-'.
      if (i + 1 >= argc) return UsageError(command->Name, argument + " needs a value");
      line.Values.emplace_back(argument, argv[++i]);
    } else if (argument.size() > 1 && argument[0] == '-') {
      return UsageError(command->Name, "unknown option '" + argument + "'");
    } else {
      line.Inputs.push_back(argument);
    }
  }
  // Help is shown only after the whole line parses, so an unknown option later on the line still
  // ends in a usage error.
  if (line.Help) {
    PrintCommandHelp(*command, stdout);
    return ExitOk;
  }
  return command->Run(line);
}
