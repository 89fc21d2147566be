// The tool chain's entry points: text project to image, image to text project.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/diagnostics.h"
#include "authoring/model.h"

struct TCompileOptions {
  std::string FileName = "<input>";  // named in messages
  // Folder that File attributes are relative to; empty: binary data may not come from files.
  std::string BaseDir;
  // The root must be an application (what the engine runs); off for fragments in tests.
  bool RequireApplication = false;
  bool WarningsAreErrors = false;  // --Werror
};

struct TCompileResult {
  std::vector<uint8_t> Image;
  std::vector<TDiagnostic> Errors;  // by line and column
  std::vector<TDiagnostic> Warnings;
  bool Ok() const { return Errors.empty(); }
};

// Compiles a text project; on errors the image is empty.
TCompileResult CompileProject(std::string_view text, const TCompileOptions& options);
// Reads and compiles the file at `path`; File attributes are relative to its folder.
TCompileResult CompileProjectFile(const std::string& path, bool requireApplication, bool warningsAreErrors = false);
// Compiles into a component tree without writing it (RefIds assigned).
bool CompileProjectModel(std::string_view text, const TCompileOptions& options, TAuthProject* project,
                         std::vector<TDiagnostic>* errors, std::vector<TDiagnostic>* warnings = nullptr);

struct TDumpResult {
  bool Ok = false;
  std::string Text;   // the project as text
  std::string Error;  // why the image could not be read
};

// Prints an image (or a packed game that ends with one) as a text project that builds back to
// the same bytes.
TDumpResult DumpImage(const uint8_t* data, size_t size);
// Prints a component tree as a text project.
std::string DumpProjectModel(TAuthProject* project);
