// orva classes [NAME...]: the reference of every class, or of the ones named.
#include <cstdio>

#include "authoring/class_reference.h"
#include "tools/commands.h"

int RunClasses(const TCommandLine& line) {
  if (line.Inputs.empty()) {
    // Ids without a catalog entry are skipped silently. The full listing adds a newline after each
    // reference, while named ones are printed as they are.
    for (int32_t id = 0; id < CatalogSize(); ++id)
      if (const TClassEntry* entry = FindClassById(id)) std::printf("%s\n", ClassReference(entry).c_str());
    return ExitOk;
  }
  int status = ExitOk;
  for (const std::string& name : line.Inputs) {
    const TClassEntry* entry = FindClassByElement(name);
    // An unknown name is reported and the remaining names are still printed. The command then ends
    // with exit code 1.
    if (!entry) {
      std::fprintf(stderr, "orva classes: no class '%s' (the names are those of 'orva classes')\n", name.c_str());
      status = ExitInputError;
      continue;
    }
    std::printf("%s", ClassReference(entry).c_str());
  }
  return status;
}
