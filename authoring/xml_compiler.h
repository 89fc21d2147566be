// The text compiler's state, shared by the files that make it: xml_compiler.cpp reads the
// elements, use_expansion.cpp makes the copies of <Use>, project_checks.cpp looks the finished
// tree over, and function definitions go to function_inlining.cpp through a table.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "authoring/compiler.h"
#include "authoring/function_inlining.h"
#include "authoring/names.h"
#include "authoring/source_positions.h"
#include "authoring/xml_values.h"

constexpr int MaxNesting = 500;
constexpr size_t MaxListSize = 65535;
// Limits on what a project may make the compiler read, so that a hostile file ends with an
// error in bounded time and memory. A whole 1024 x 1024 bitmap's pixels take 4 MB.
constexpr size_t MaxProjectText = 32u << 20;
constexpr size_t MaxBinaryFile = 32u << 20;
// Copies made by <Use>: each can hold uses in turn, so their number is bounded on its own.
constexpr size_t MaxCopiedComponents = 100000;
// The compiler's memory grows with the property values of the components and code steps it
// makes (about 130 bytes each), and with the code's text: both are bounded, so that a hostile
// project ends with an error rather than all of the machine's memory. A large game holds a few
// tens of thousands of values and pieces of code of a few kilobytes.
constexpr size_t MaxProjectValues = 2000000;
constexpr size_t MaxCodeText = 256u << 10;

class TXmlCompiler {
 public:
  TXmlCompiler(std::string_view text, const TCompileOptions& options, TAuthProject* project);

  bool Run();

  std::vector<TDiagnostic> TakeErrors() { return std::move(Diagnostics.Errors); }
  std::vector<TDiagnostic> TakeWarnings() { return std::move(Diagnostics.Warnings); }
  void FinishDiagnostics() { Diagnostics.Finish(Options.WarningsAreErrors); }

 private:
  struct TPending {
    TAuthNode* Node;
    int32_t PropId;
    TSourceText Source;
  };
  struct TCategoryUse {
    TAuthNode* Node;
    int32_t PropId;
    size_t Offset;
  };
  // <Use Name="X"/> in a list: a placeholder holds its place until every name is known and the
  // code is compiled, then a copy of X takes it (one component for one, so no index moves).
  enum class TUseState : uint8_t {
    Waiting,    // not expanded yet
    Expanding,  // the uses inside its target come first; meeting it again is a cycle
    Done,       // copied, or refused (Target is then null)
  };
  struct TUse {
    TAuthNode* Owner;
    int32_t PropId;
    size_t Index;  // in the owner's list
    std::string Name;
    size_t Offset;   // of the name
    size_t Element;  // of the <Use>: where messages about the copy point
    TAuthNode* Target = nullptr;
    TUseState State = TUseState::Waiting;
  };

  std::string Original;
  std::vector<char> Work;  // parsed in place; pointers into it give source offsets
  TSourcePositions Positions;
  TSourceMap Map;
  TDiagnostics Diagnostics;
  const TCompileOptions& Options;
  TAuthProject* Project;
  TNameScope Scope;
  TFunctionTable FunctionTable;
  std::map<std::string, size_t, std::less<>> NameOffsets;
  std::vector<TPending> PendingRefs;
  std::vector<TPending> PendingCode;
  std::vector<std::pair<TAuthNode*, const TNuProperty*>> InCommandLists;  // models and bitmaps
  std::vector<TCategoryUse> CollisionCategories;  // given in DefineCollision components
  std::vector<TUse> Uses;
  std::map<const TAuthNode*, std::vector<size_t>> UsesByOwner;
  TAuthNode* StandIn = nullptr;  // in the lists, in place of every use not yet expanded
  // Uses and function definitions, counted with the values for the memory they hold.
  size_t OtherValues = 0;
  // A target's size, measured once its own uses are expanded.
  struct TTargetSize {
    bool Ok = true;  // the uses inside it were expanded
    size_t Components = 0, Values = 0;
    int Height = 0;
  };
  std::map<const TAuthNode*, TTargetSize> TargetSizes;
  struct TCopy {
    TAuthNode* Copy;
    const TAuthNode* Original;
    size_t Element;  // of the <Use>
  };
  std::vector<TCopy> Copies;
  size_t CopiedComponents = 0;
  bool CopyBoundReached = false;  // the remaining uses are refused without a look
  bool TooLarge = false;  // the project passed MaxProjectValues: nothing more is made

  void Error(const TSourceText& text, size_t index, std::string message) {
    Diagnostics.Error(Positions.MapOffset(text, index), std::move(message));
  }
  // Whether `values` more property values fit; the first time they do not, an error says so
  // and everything after it is skipped.
  bool RoomFor(size_t values, size_t offset);

  // xml_compiler.cpp: elements to components
  TAuthNode* Component(pugi::xml_node element, TAuthNode* parent, int depth);
  void DefineName(TAuthNode* node, pugi::xml_attribute attribute);
  bool ClaimName(const std::string& name, size_t offset);
  void DefineFunction(TAuthNode* owner, pugi::xml_node element);
  int32_t PropertyFor(TAuthNode* node, std::string_view name, size_t offset, std::vector<bool>* given);
  void PropertyElement(TAuthNode* node, int32_t id, pugi::xml_node element, int depth);
  bool CheckClass(const TNuProperty* property, const TAuthNode* member, size_t offset, bool reference);
  void NotePlace(const TNuProperty* property, TAuthNode* member);
  void SimpleValue(TAuthNode* node, int32_t id, const TSourceText& source);
  void BinaryFromFile(TAuthNode* node, int32_t id, pugi::xml_attribute file);
  void ResolveReferences();
  void CompileCode();

  // use_expansion.cpp
  void NoteUse(TAuthNode* owner, int32_t id, pugi::xml_node element);
  TAuthNode* CopyTree(const TAuthNode* node, TAuthNode* parent);
  bool ExpandUse(size_t u, int depth);
  void ExpandUses();

  // project_checks.cpp: the finished tree, looked over as a whole (the one place such checks
  // are called from)
  void CheckProject();
  void CheckPlaces();
  void CheckCategories();
  void CheckCopiedCode();
};

// Reads at most `limit` bytes (and one more, to tell a file that is longer) from `fd` into
// `text`; answers 0, or the errno of a failed read.
int ReadBounded(int fd, size_t limit, std::string* text);
