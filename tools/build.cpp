// orva build GAME.xml [-o GAME.orva]
#include <cstdio>

#include "authoring/compiler.h"
#include "tools/commands.h"

int RunBuild(const TCommandLine& line) {
  if (line.Inputs.size() != 1) return UsageError("build", "give exactly one text project");
  const std::string& input = line.Inputs[0];
  std::string output = line.Output;
  // Without -o, only an extension in the last path part is replaced: "games/pong.xml" becomes
  // "games/pong.orva", while "my.dir/game" becomes "my.dir/game.orva".
  if (output.empty()) {
    size_t dot = input.find_last_of('.');
    size_t slash = input.find_last_of('/');
    output = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? input.substr(0, dot) : input) + ".orva";
  }
  TCompileResult result = CompileProjectFile(input, true, line.WarningsAreErrors);
  // Any failure reported here, warnings counted as errors under --Werror included, becomes exit
  // code 1.
  if (ReportResult(result) != ExitOk) return ExitInputError;
  std::vector<TNamedInput> inputs = ProjectInputs(input);
  inputs.push_back({OwnProgramPath(), "orva itself"});
  TDataFiles data = GameDataFiles(input, result.Image);
  // This is checked only after a successful compile, because the data files to protect are found
  // in the image.
  if (!OutputIsNoInput("build", output, inputs, &data)) return ExitInputError;
  std::string error;
  if (!WriteWholeFile(output, result.Image, 0644, &error)) {
    std::fprintf(stderr, "orva build: %s\n", error.c_str());
    return ExitInputError;
  }
  return ExitOk;
}
