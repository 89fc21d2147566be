// orva pack GAME.xml -o GAME [--player PATH]: a copy of the player with the image and the
// appended-image mark at its end, which the player finds and runs.
#include <unistd.h>

#include <cstdio>

#include "authoring/compiler.h"
#include "core/reader.h"
#include "tools/commands.h"

namespace {

std::string PlayerBesideThisProgram() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "player";
  std::string self(path, static_cast<size_t>(n));
  size_t slash = self.find_last_of('/');
  return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/player";
}

}  // namespace

int RunPack(const TCommandLine& line) {
  if (line.Inputs.size() != 1) return UsageError("pack", "give exactly one text project");
  if (line.Output.empty()) return UsageError("pack", "name the game to write with -o");
  TCompileResult result = CompileProjectFile(line.Inputs[0], true);
  if (!result.Ok()) return ReportErrors(result.Errors);
  std::string player = line.Player.empty() ? PlayerBesideThisProgram() : line.Player;
  std::vector<uint8_t> game;
  std::string error;
  if (!ReadWholeFile(player, &game, &error)) {
    std::fprintf(stderr, "orva pack: %s (give the player with --player)\n", error.c_str());
    return ExitInputError;
  }
  game.insert(game.end(), result.Image.begin(), result.Image.end());
  for (int i = 0; i < 4; ++i) game.push_back(static_cast<uint8_t>(static_cast<uint32_t>(AppendMagic) >> (8 * i)));
  if (!WriteWholeFile(line.Output, game, 0755, &error)) {
    std::fprintf(stderr, "orva pack: %s\n", error.c_str());
    return ExitInputError;
  }
  return ExitOk;
}
