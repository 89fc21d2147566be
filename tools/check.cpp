// orva check GAME.xml
#include "authoring/compiler.h"
#include "tools/commands.h"

int RunCheck(const TCommandLine& line) {
  if (line.Inputs.size() != 1) return UsageError("check", "give exactly one text project");
  // Only the report's exit code is returned; nothing is written.
  return ReportResult(CompileProjectFile(line.Inputs[0], true, line.WarningsAreErrors));
}
