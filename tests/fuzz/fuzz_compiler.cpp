// Fuzzes the tool chain with one input read three ways: as a text project, as the code of an
// expression, and as an image for the dumper. Nothing may crash; whatever compiles must come
// back from dump and rebuild as the very same image, and the engine's reader must accept it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "authoring/compiler.h"
#include "authoring/expression.h"
#include "authoring/image_writer.h"
#include "authoring/names.h"
#include "core/reader.h"
#include "platform/system.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// An image the compiler wrote that the engine refuses is a fault of one of the two.
[[noreturn]] void Refused(const char* message) {
  std::fprintf(stderr, "the engine refused a compiled image: %s\n", message);
  std::abort();
}

void RoundTrip(const std::vector<uint8_t>& image) {
  TDumpResult dump = DumpImage(image.data(), image.size());
  Check(dump.Ok);
  TCompileResult again = CompileProject(dump.Text, {});
  Check(again.Ok() && again.Image == image);
  TNuInputStream stream(image.data(), static_cast<int32_t>(image.size()), false);
  TNuComponent* root = ReadProject(&stream, nullptr, "compiled image");
  root->Destroy();
  FreeProjectStrings();
}

// The code runs inside an expression command of a model, with names of every kind to resolve.
const char* const CodeHost = R"(
  <Application>
    <Declarations><DefineVariable Name="a"/><DefineVariable Name="b"/><DefineConstant Name="k" Value="3"/></Declarations>
    <Content>
      <Model Name="Ship"><OnUpdate><Expression/></OnUpdate></Model>
      <MeshExpression Name="M"/>
    </Content>
  </Application>)";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetFatalHandler(Refused);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  TCompileResult built = CompileProject(text, {});
  if (built.Ok()) RoundTrip(built.Image);

  TAuthProject project;
  std::vector<TDiagnostic> errors;
  Check(CompileProjectModel(CodeHost, {}, &project, &errors));
  TAuthNode* ship = project.Root->Values[project.Root->Entry->FindProperty("Content")].Children[0];
  TAuthNode* command = ship->Values[ship->Entry->FindProperty("OnUpdate")].Children[0];
  TNameScope scope;
  scope.Root = project.Root;
  VisitTree(project.Root, [&](TAuthNode* node) {
    if (!node->Name.empty()) scope.Names[node->Name] = node;
  });
  std::vector<TExprError> codeErrors;
  command->Values[1].Present = true;
  std::vector<TAuthNode*>& steps = command->Values[1].Children;
  if (CompileExpression(text, {&project, &scope, command}, &steps, &codeErrors)) {
    AssignRefIds(project.Root);
    RoundTrip(WriteImage(project.Root));
  } else {
    Check(!codeErrors.empty());
  }

  DumpImage(data, size);
  return 0;
}
