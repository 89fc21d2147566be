// orva pack GAME.xml -o GAME [--player PATH]: a copy of the player with the image and the
// appended-image mark at its end, which the player finds and runs. With --web, a game for the
// browser (tools/pack_web.cpp).
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "authoring/compiler.h"
#include "core/reader.h"
#include "tools/commands.h"
#include "tools/pack_web.h"

namespace {

uint64_t Little(const std::vector<uint8_t>& bytes, uint64_t at, int size) {
  uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
  return value;
}

// Size of the project a player carries inside it (the section its build links the image into),
// or 0 for the 4-byte placeholder, a player without one, or a file that is not a 64-bit ELF.
uint64_t EmbeddedProjectSize(const std::vector<uint8_t>& player) {
  if (player.size() < 64 || player[0] != 0x7F || player[1] != 'E' || player[2] != 'L' || player[3] != 'F' ||
      player[4] != 2 || player[5] != 1)
    return 0;
  uint64_t table = Little(player, 0x28, 8), entrySize = Little(player, 0x3A, 2);
  uint64_t count = Little(player, 0x3C, 2), names = Little(player, 0x3E, 2);
  auto header = [&](uint64_t index) { return table + index * entrySize; };
  if (entrySize < 64 || names >= count || table > player.size() || count * entrySize > player.size() - table) return 0;
  uint64_t namesOffset = Little(player, header(names) + 0x18, 8), namesSize = Little(player, header(names) + 0x20, 8);
  if (namesOffset > player.size() || namesSize > player.size() - namesOffset) return 0;
  const std::string wanted = ".rodata.orva_project";
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t name = Little(player, header(i), 4);
    if (name >= namesSize || namesSize - name < wanted.size() + 1) continue;
    if (std::memcmp(player.data() + namesOffset + name, wanted.c_str(), wanted.size() + 1) != 0) continue;
    uint64_t size = Little(player, header(i) + 0x20, 8);
    return size > 4 ? size : 0;
  }
  return 0;
}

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

}  // namespace

int RunPack(const TCommandLine& line) {
  if (line.Inputs.size() != 1) return UsageError("pack", "give exactly one text project");
  if (line.Output.empty()) return UsageError("pack", "name the game to write with -o");
  bool web = false, singleFile = false;
  for (const std::string& flag : line.Flags) {
    web |= flag == "--web";
    singleFile |= flag == "--single-file";
  }
  if (singleFile && !web) return UsageError("pack", "--single-file belongs to --web");
  if (web) return RunPackWeb(line, singleFile);
  std::string player = line.Player.empty() ? PlayerBesideThisProgram() : line.Player;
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
    std::fprintf(stderr, "orva pack: %s (give the player with --player)\n", error.c_str());
    return ExitInputError;
  }
  // The player runs a project linked into it before an appended one: packing onto such a player
  // would give a game that silently runs something else.
  if (uint64_t embedded = EmbeddedProjectSize(game)) {
    std::fprintf(stderr,
                 "orva pack: '%s' carries a project of its own (%llu bytes), which it would run instead of "
                 "this one; give a player built without a project with --player\n",
                 player.c_str(), static_cast<unsigned long long>(embedded));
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
