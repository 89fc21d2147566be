// orva pack GAME.xml -o GAME [--windows] [--player PATH]: a copy of the player (with --windows,
// of the Windows runtime) with the image and the appended-image mark at its end, which the player
// finds and runs. With --web, a game for the browser (tools/pack_web.cpp).
#include <unistd.h>

#include <cstdio>

#include "authoring/compiler.h"
#include "core/reader.h"
#include "tools/commands.h"
#include "tools/pack_web.h"

namespace {

std::string PlayerBesideThisProgram() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "player";
  std::string self(path, static_cast<size_t>(n));
  size_t slash = self.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
  // The build's `player` carries the default demo; the one without a project is player-runtime.
  if (access((folder + "/player-runtime").c_str(), R_OK) == 0) return folder + "/player-runtime";
  return folder + "/player";
}

// The Windows runtime: beside orva (orva.exe on Windows), or in the Windows build beside this
// build (build-windows/ next to build/).
std::string WindowsRuntimeBesideThisProgram() {
  std::string player = PlayerBesideThisProgram();
  std::string folder = player.substr(0, player.find_last_of('/') + 1);
  if (access((folder + "player-runtime.exe").c_str(), R_OK) == 0) return folder + "player-runtime.exe";
  return folder + "../build-windows/player-runtime.exe";
}

}  // namespace

int RunPack(const TCommandLine& line) {
  if (line.Inputs.size() != 1) return UsageError("pack", "give exactly one text project");
  if (line.Output.empty()) return UsageError("pack", "name the game to write with -o");
  bool web = false, singleFile = false, windows = false;
  for (const std::string& flag : line.Flags) {
    web |= flag == "--web";
    singleFile |= flag == "--single-file";
    windows |= flag == "--windows";
  }
  if (singleFile && !web) return UsageError("pack", "--single-file belongs to --web");
  if (web && windows) return UsageError("pack", "--web and --windows make different games: give one");
  if (web) return RunPackWeb(line, singleFile);
  std::string player = !line.Player.empty() ? line.Player
                       : windows            ? WindowsRuntimeBesideThisProgram()
                                            : PlayerBesideThisProgram();
  TCompileResult result = CompileProjectFile(line.Inputs[0], true, line.WarningsAreErrors);
  if (ReportResult(result) != ExitOk) return ExitInputError;
  std::vector<TNamedInput> inputs = ProjectInputs(line.Inputs[0]);
  inputs.push_back({player, "the player it packs"});
  inputs.push_back({OwnProgramPath(), "orva itself"});
  TDataFiles data = GameDataFiles(line.Inputs[0], result.Image);
  if (!OutputIsNoInput("pack", line.Output, inputs, &data)) return ExitInputError;
  std::vector<uint8_t> game;
  std::string error;
  if (!ReadWholeFile(player, &game, &error)) {
    std::fprintf(stderr, "orva pack: %s (%s)\n", error.c_str(),
                 windows ? "build the Windows runtime with 'make windows', or give it with --player"
                         : "give the player with --player");
    return ExitInputError;
  }
  // The appended image is what the player runs, before a project linked into it.
  game.insert(game.end(), result.Image.begin(), result.Image.end());
  for (int i = 0; i < 4; ++i) game.push_back(static_cast<uint8_t>(static_cast<uint32_t>(AppendMagic) >> (8 * i)));
  if (!WriteWholeFile(line.Output, game, 0755, &error)) {
    std::fprintf(stderr, "orva pack: %s\n", error.c_str());
    return ExitInputError;
  }
  return ExitOk;
}
