// The expression language: source text to the step components of the expression machine, and
// step lists back to source text.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "authoring/names.h"

struct TExprError {
  size_t Offset = 0;  // in the source text
  std::string Message;
};

struct TFunctionTable;

struct TExprContext {
  TAuthProject* Project = nullptr;
  const TNameScope* Scope = nullptr;
  TAuthNode* Owner = nullptr;  // the component whose property holds the expression
  TFunctionTable* Functions = nullptr;  // the project's own functions, if any
};

// Compiles `source` into step components (children of the owner) appended to `steps`.
// Statements end with ";"; a single expression without ";" returns its value. Answers false
// with at least one error when the source is wrong.
bool CompileExpression(std::string_view source, const TExprContext& context, std::vector<TAuthNode*>* steps,
                       std::vector<TExprError>* errors);

// Source text that compiles back to exactly `steps`, or false when the steps are not in a
// form the compiler makes (they are then kept as explicit step components).
bool DecompileExpression(const std::vector<TAuthNode*>& steps, const TExprContext& context, std::string* source);
