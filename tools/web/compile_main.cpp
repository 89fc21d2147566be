// The compiler in the page (orva_compile.js + .wasm, built by cmake/web.cmake): the same
// compiler as `orva build`, called by the playground. The page writes the project's text and
// its data files into a folder of the in-memory file system and calls OrvaCompile with the
// text's path; File attributes are relative to that folder and confined to it, as on disk.
#include <emscripten.h>

#include <string>
#include <vector>

#include "authoring/compiler.h"

namespace {

TCompileResult Last;
std::string Messages;

void AddMessages(const std::vector<TDiagnostic>& list, char kind) {
  for (const TDiagnostic& diagnostic : list) {
    Messages += kind;
    Messages += '\t' + std::to_string(diagnostic.Line) + '\t' + std::to_string(diagnostic.Column) + '\t';
    // One message a line: the page splits them there.
    for (char c : diagnostic.Message) Messages += c == '\n' || c == '\r' ? ' ' : c;
    Messages += '\n';
  }
}

}  // namespace

// Compiles the project at `path`. Returns the image's size (0 on errors); the image is then at
// OrvaCompiledImage() until the next call, and OrvaCompileMessages() lists the errors ("E")
// and warnings ("W"), one a line: kind, line, column and message, separated by tabs.
extern "C" EMSCRIPTEN_KEEPALIVE int OrvaCompile(const char* path) {
  Last = CompileProjectFile(path, true);
  Messages.clear();
  AddMessages(Last.Errors, 'E');
  AddMessages(Last.Warnings, 'W');
  if (Last.Errors.size() >= TDiagnostics::MaxErrors) Messages += "E\t0\t0\ttoo many errors; stopped reporting\n";
  return Last.Ok() ? static_cast<int>(Last.Image.size()) : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* OrvaCompiledImage() { return Last.Image.data(); }

extern "C" EMSCRIPTEN_KEEPALIVE const char* OrvaCompileMessages() { return Messages.c_str(); }

