// The expression language's syntax tree, shared by the compiler and the decompiler, with the
// step codes of the expression machine it compiles to.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "authoring/names.h"

// Operator codes of the binary step, jump codes of the jump step, and the built-in functions in
// the order of their function codes.
enum TStepOp : uint8_t { StepAdd = 0, StepSub = 1, StepMul = 2, StepDiv = 3, StepAssign = 4 };
enum TStepJump : uint8_t {
  StepJumpAlways = 0,
  StepJumpIfLess = 1,
  StepJumpIfGreater = 2,
  StepJumpIfLessOrEqual = 3,
  StepJumpIfGreaterOrEqual = 4,
  StepJumpIfNotEqual = 5,
  StepJumpIfEqual = 6,
  StepJumpReturn = 7,
};
struct TFunctionInfo {
  const char* Name;
  int Arity;
};
constexpr int FunctionCount = 14;
extern const TFunctionInfo Functions[FunctionCount];
int FindFunction(const std::string& name);  // function code, or -1

// The comparison jump that holds exactly when `kind` does not, NaN included: the machine's
// comparison kinds come in complementary pairs (1, 4), (2, 3), (5, 6).
uint8_t ComplementJump(uint8_t kind);
// Whether a comparison jump of `kind` is taken for l and r, as the machine decides it.
bool JumpTaken(uint8_t kind, float l, float r);
// A value counts as true when it is ordered and not zero (NaN is false).
bool Truth(float value);

// ExprParam lives only inside the compiler: a function's parameter before its argument takes
// its place. ExprSelect is "condition ? value : value" (also what a function's if/return makes).
enum TExprKind : uint8_t {
  ExprNumber,
  ExprRef,
  ExprNeg,
  ExprArith,
  ExprCompare,
  ExprAnd,
  ExprOr,
  ExprNot,
  ExprCall,
  ExprParam,
  ExprSelect,
};
// The Op of an ExprCall to a function that is not the machine's (a function of the project, or
// a built-in such as min): the inliner replaces it by the function's body.
constexpr uint8_t NamedCall = 0xFF;

struct TExpr;
using TExprPtr = std::unique_ptr<TExpr>;

struct TExpr {
  TExprKind Kind = ExprNumber;
  float Number = 0;
  TPath Path;              // ExprRef as written
  TPropertyTarget Target;  // ExprRef once resolved
  bool Bound = false;      // ExprRef resolved already (from a function's body, where it was written)
  std::string Name;        // ExprCall of NamedCall: the function called
  // ExprArith: StepAdd..StepDiv. ExprCompare: the jump kind that is taken when the comparison
  // holds. ExprCall: the function code. ExprParam: the parameter's index.
  uint8_t Op = 0;
  std::vector<TExprPtr> Args;
  size_t Offset = 0;
  int Depth = 1;  // of the tree below and including this node

  void Adopt(TExprPtr child) {
    if (child->Depth + 1 > Depth) Depth = child->Depth + 1;
    Args.push_back(std::move(child));
  }
};

// Deeper trees are refused: the tree is walked, printed and freed recursively.
constexpr int MaxExprDepth = 1000;

// Builders that fold constants, so that the tree holds no operation on constants alone.
TExprPtr MakeNumber(float value, size_t offset);
TExprPtr MakeArith(uint8_t op, TExprPtr l, TExprPtr r, size_t offset);
TExprPtr MakeCompare(uint8_t kind, TExprPtr l, TExprPtr r, size_t offset);
TExprPtr MakeNeg(TExprPtr a, size_t offset);
TExprPtr MakeNot(TExprPtr a, size_t offset);
TExprPtr MakeAnd(TExprPtr l, TExprPtr r, size_t offset);
TExprPtr MakeOr(TExprPtr l, TExprPtr r, size_t offset);
// `condition` ? `yes` : `no`; a constant condition picks its side.
TExprPtr MakeSelect(TExprPtr condition, TExprPtr yes, TExprPtr no, size_t offset);
bool IsBoolean(const TExpr& e);
TExprPtr CloneExpr(const TExpr& e);

enum TStmtKind : uint8_t { StmtAssign, StmtIf, StmtWhile, StmtReturn };

struct TStmt {
  TStmtKind Kind = StmtAssign;
  TPath Path;              // StmtAssign: the target as written
  TPropertyTarget Target;  // and once resolved
  uint8_t Op = StepAssign;  // StepAssign, or StepAdd..StepDiv for "+=" and friends
  TExprPtr Value;           // assigned or returned value, or the condition
  std::vector<TStmt> Body;
  std::vector<TStmt> Else;
  size_t Offset = 0;
};

struct TProgram {
  bool IsExpression = false;  // a single expression whose value is returned
  TExprPtr Expression;
  std::vector<TStmt> Statements;
};

// Source text for a tree; references are written with PathText from `context`. Answers ""
// when some part cannot be written (a reference without a name that reaches it, a NaN that no
// constant expression makes).
std::string PrintProgram(const TProgram& program, const TNameScope& scope, TAuthNode* context);
// Shortest text that reads back as exactly this float.
std::string FloatText(float value);
