// orva dump GAME.orva [-o GAME.xml]
#include <cstdio>

#include "authoring/compiler.h"
#include "platform/text_format.h"
#include "tools/commands.h"

int RunDump(const TCommandLine& line) {
  if (line.Inputs.size() != 1) return UsageError("dump", "give exactly one image");
  const std::string& input = line.Inputs[0];
  // The output is checked only when -o is given, and before the image is read, so a refused path
  // costs no work.
  if (!line.Output.empty() &&
      !OutputIsNoInput("dump", line.Output, {{input, "the image"}, {OwnProgramPath(), "orva itself"}}))
    return ExitInputError;
  std::vector<uint8_t> image;
  std::string error;
  if (!ReadWholeFile(input, &image, &error)) {
    std::fprintf(stderr, "orva dump: %s\n", error.c_str());
    return ExitInputError;
  }
  TDumpResult result = DumpImage(image.data(), image.size());
  if (!result.Ok) {
    // Control characters in the path or the reader's message are escaped before they reach the
    // terminal.
    std::fprintf(stderr, "%s: error: %s\n", EscapeControls(input).c_str(), EscapeControls(result.Error).c_str());
    return ExitInputError;
  }
  if (line.Output.empty()) {
    std::fwrite(result.Text.data(), 1, result.Text.size(), stdout);
    // A failed flush, such as on a full disk or a closed pipe, turns a complete dump into exit
    // code 1.
    return std::fflush(stdout) == 0 ? ExitOk : ExitInputError;
  }
  // The text is copied into bytes because the shared writer takes only a byte vector.
  if (!WriteWholeFile(line.Output, std::vector<uint8_t>(result.Text.begin(), result.Text.end()), 0644, &error)) {
    std::fprintf(stderr, "orva dump: %s\n", error.c_str());
    return ExitInputError;
  }
  return ExitOk;
}
