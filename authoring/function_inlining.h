// Functions in code: the project's own (<Function Name="Blend" Parameters="A, B, T">) and the
// built-in ones made of the machine's steps (min, max, floor...). A call is replaced by the
// function's body with the arguments in place of the parameters, so the image and the machine
// know nothing of functions.
#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "authoring/expr_ast.h"
#include "authoring/expression.h"

struct TFunctionDef {
  std::string Name;
  std::vector<std::string> Parameters;
  std::vector<size_t> ParameterOffsets;  // in the project's source
  size_t Offset = 0;                     // of the name, in the project's source
  TAuthNode* Owner = nullptr;            // names in the body are looked up from here
  std::string Body;                      // code, as decoded
  std::function<size_t(size_t)> Locate;  // body index to source offset

  // Filled in when the body is first needed.
  enum class TState : uint8_t { Unread, Reading, Ready, Broken } State = TState::Unread;
  TExprPtr Tree;              // the body as one value, parameters as ExprParam, calls inlined
  std::vector<int> Uses;      // how often each parameter appears in Tree
  size_t Size = 0;            // nodes in Tree
};

struct TFunctionTable {
  std::map<std::string, TFunctionDef, std::less<>> Defs;
  const TNameScope* Scope = nullptr;
  size_t Held = 0;  // nodes in the bodies read so far
  bool HeldTooMuch = false;
  size_t Inlined = 0;  // nodes that calls made in all
  bool InlinedTooMuch = false;
  // An error in a definition, at a source offset: reported once, however many calls it has.
  std::function<void(size_t offset, std::string message)> Report;
};

// The built-in functions that the inliner makes of the machine's steps.
bool IsBuiltInFunction(std::string_view name);
// Any function name that code can call without defining it.
bool IsKnownFunctionName(std::string_view name);

// Reads every definition of `table` (so that errors in functions never called are given too).
void CheckFunctions(TFunctionTable* table);

// Replaces the calls of `program` to functions other than the machine's by their bodies.
void InlineCalls(TProgram* program, const TExprContext& context, std::vector<TExprError>* errors);

// Whether `e` is the written-out form of a built-in function (min, floor...), with its
// arguments: the decompiler prints the call instead.
bool MatchBuiltInCall(const TExpr& e, std::string* name, std::vector<const TExpr*>* args);
