// The expression language's front end: text to a syntax tree. The code generator in
// expr_compile.cpp turns the tree into expression steps.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "authoring/expr_ast.h"

struct TSyntaxError {
  size_t Offset;
  std::string Message;
};

// Parses a whole piece of code. Answers false with the errors in text order: after an error in a
// statement, parsing goes on at the next statement.
bool ParseProgram(std::string_view source, TProgram* program, std::vector<TSyntaxError>* errors);
