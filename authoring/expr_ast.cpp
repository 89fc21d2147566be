/*
 * Builds and prints the expression tree of the code language. The `Make` functions fold constants
 * as they build: arithmetic, comparisons, negation, not, and/or and select on literals become
 * literals. Comparisons decide through `JumpTaken`, whose rules also fix how NaN behaves.
 * `TPrinter` turns a tree back into source text with only the parentheses the precedence table
 * needs. It resolves references through a `TNameScope` relative to a context node. `PrintProgram`
 * answers empty whenever any part could not be printed.
 */
#include "authoring/expr_ast.h"

#include "authoring/function_inlining.h"

#include <charconv>
#include <cmath>
#include <cstring>

// A row's position is the index a call node keeps in `Op`, as the printer reads `Functions[e.Op]`,
// so existing rows must keep their order.
const TFunctionInfo Functions[FunctionCount] = {
    {"sin", 1},    {"sqrt", 1},   {"cos", 1},    {"abs", 1},  {"rnd", 0},   {"random", 2}, {"atan2", 2},
    {"noise2", 2}, {"noise3", 3}, {"frac", 1},   {"exp", 1},  {"clamp", 3}, {"tan", 1},    {"pow", 2},
};

// Case-sensitive linear search; -1 for an unknown name.
int FindFunction(const std::string& name) {
  for (int i = 0; i < FunctionCount; ++i)
    if (name == Functions[i].Name) return i;
  return -1;
}

// Gives the jump taken exactly when the given one is not; the default case covers
// `StepJumpIfEqual`.
uint8_t ComplementJump(uint8_t kind) {
  switch (kind) {
    case StepJumpIfLess: return StepJumpIfGreaterOrEqual;
    case StepJumpIfGreaterOrEqual: return StepJumpIfLess;
    case StepJumpIfGreater: return StepJumpIfLessOrEqual;
    case StepJumpIfLessOrEqual: return StepJumpIfGreater;
    case StepJumpIfNotEqual: return StepJumpIfEqual;
    default: return StepJumpIfNotEqual;
  }
}

// The negated forms decide NaN: with a NaN operand, Less, LessOrEqual and Equal are taken, while
// Greater, GreaterOrEqual and NotEqual are not. Kinds not listed, such as an unconditional jump,
// are always taken.
bool JumpTaken(uint8_t kind, float l, float r) {
  switch (kind) {
    case StepJumpIfLess: return !(l >= r);
    case StepJumpIfGreater: return l > r;
    case StepJumpIfLessOrEqual: return !(l > r);
    case StepJumpIfGreaterOrEqual: return l >= r;
    case StepJumpIfNotEqual: return l < r || l > r;
    case StepJumpIfEqual: return !(l < r || l > r);
    default: return true;
  }
}

// True only for values below or above zero, so 0, -0 and NaN are false.
bool Truth(float value) { return JumpTaken(StepJumpIfNotEqual, value, 0.0f); }

namespace {

TExprPtr Node(TExprKind kind, size_t offset) {
  auto e = std::make_unique<TExpr>();
  e->Kind = kind;
  e->Offset = offset;
  return e;
}

TExprPtr Binary(TExprKind kind, uint8_t op, TExprPtr l, TExprPtr r, size_t offset) {
  TExprPtr e = Node(kind, offset);
  e->Op = op;
  e->Adopt(std::move(l));
  e->Adopt(std::move(r));
  return e;
}

// The 0-or-1 value of a condition: a comparison, a logical operation, or "x != 0".
TExprPtr ToBool(TExprPtr e) {
  // Comparisons and logical nodes already yield 0 or 1 and pass through unchanged.
  if (IsBoolean(*e)) return e;
  if (e->Kind == ExprNumber) return MakeNumber(Truth(e->Number) ? 1.0f : 0.0f, e->Offset);
  size_t offset = e->Offset;
  return Binary(ExprCompare, StepJumpIfNotEqual, std::move(e), MakeNumber(0.0f, offset), offset);
}

}  // namespace

bool IsBoolean(const TExpr& e) {
  return e.Kind == ExprCompare || e.Kind == ExprAnd || e.Kind == ExprOr || e.Kind == ExprNot;
}

// Children are cloned recursively and attached with `Adopt`; every scalar field of `TExpr` is
// copied by name here.
TExprPtr CloneExpr(const TExpr& e) {
  auto copy = std::make_unique<TExpr>();
  copy->Kind = e.Kind;
  copy->Number = e.Number;
  copy->Path = e.Path;
  copy->Target = e.Target;
  copy->Bound = e.Bound;
  copy->Name = e.Name;
  copy->Op = e.Op;
  copy->Offset = e.Offset;
  for (const TExprPtr& a : e.Args) copy->Adopt(CloneExpr(*a));
  return copy;
}

TExprPtr MakeNumber(float value, size_t offset) {
  TExprPtr e = Node(ExprNumber, offset);
  e->Number = value;
  return e;
}

TExprPtr MakeArith(uint8_t op, TExprPtr l, TExprPtr r, size_t offset) {
  // Folding uses float arithmetic, so a literal divided by zero becomes an infinity or NaN
  // literal; the printer writes those back as "(1 / 0)" and the like. The default case covers
  // division.
  if (l->Kind == ExprNumber && r->Kind == ExprNumber) {
    float a = l->Number, b = r->Number, v;
    switch (op) {
      case StepAdd: v = a + b; break;
      case StepSub: v = a - b; break;
      case StepMul: v = a * b; break;
      default: v = a / b; break;
    }
    return MakeNumber(v, offset);
  }
  return Binary(ExprArith, op, std::move(l), std::move(r), offset);
}

TExprPtr MakeCompare(uint8_t kind, TExprPtr l, TExprPtr r, size_t offset) {
  // Example: "2 < 3" folds to 1 and "3 < 2" to 0.
  if (l->Kind == ExprNumber && r->Kind == ExprNumber)
    return MakeNumber(JumpTaken(kind, l->Number, r->Number) ? 1.0f : 0.0f, offset);
  return Binary(ExprCompare, kind, std::move(l), std::move(r), offset);
}

TExprPtr MakeNeg(TExprPtr a, size_t offset) {
  if (a->Kind == ExprNumber) return MakeNumber(-a->Number, offset);
  TExprPtr e = Node(ExprNeg, offset);
  e->Adopt(std::move(a));
  return e;
}

TExprPtr MakeNot(TExprPtr a, size_t offset) {
  // Example: "!0" folds to 1, "!5" to 0, and "!NaN" to 1 because NaN is false.
  if (a->Kind == ExprNumber) return MakeNumber(Truth(a->Number) ? 0.0f : 1.0f, offset);
  TExprPtr e = Node(ExprNot, offset);
  e->Adopt(std::move(a));
  return e;
}

// A constant on the left decides or drops the logical operation; one on the right stays, since
// the left side must still run (it may draw random numbers).
TExprPtr MakeAnd(TExprPtr l, TExprPtr r, size_t offset) {
  // Example: "0 && x" folds to 0, and "1 && x" becomes "x != 0", so the result is still 0 or 1.
  if (l->Kind == ExprNumber) return Truth(l->Number) ? ToBool(std::move(r)) : MakeNumber(0.0f, offset);
  return Binary(ExprAnd, 0, std::move(l), std::move(r), offset);
}

TExprPtr MakeOr(TExprPtr l, TExprPtr r, size_t offset) {
  if (l->Kind == ExprNumber) return Truth(l->Number) ? MakeNumber(1.0f, offset) : ToBool(std::move(r));
  return Binary(ExprOr, 0, std::move(l), std::move(r), offset);
}

TExprPtr MakeSelect(TExprPtr condition, TExprPtr yes, TExprPtr no, size_t offset) {
  // A constant condition keeps only the chosen branch; the other is discarded unevaluated.
  if (condition->Kind == ExprNumber) return Truth(condition->Number) ? std::move(yes) : std::move(no);
  TExprPtr e = Node(ExprSelect, offset);
  e->Adopt(std::move(condition));
  e->Adopt(std::move(yes));
  e->Adopt(std::move(no));
  return e;
}

// ---- printing

std::string FloatText(float value) {
  // `to_chars` without a precision writes the shortest text that reads back to the same float.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

namespace {

// Levels run from the loosest binding (select) to the tightest (primary).
enum : int { PrecSelect = 1, PrecOr, PrecAnd, PrecEquality, PrecRelation, PrecAdd, PrecMul, PrecUnary, PrecPrimary };

int Precedence(const TExpr& e) {
  switch (e.Kind) {
    case ExprSelect: return PrecSelect;
    case ExprOr: return PrecOr;
    case ExprAnd: return PrecAnd;
    case ExprCompare:
      return e.Op == StepJumpIfEqual || e.Op == StepJumpIfNotEqual ? PrecEquality : PrecRelation;
    case ExprArith: return e.Op == StepAdd || e.Op == StepSub ? PrecAdd : PrecMul;
    case ExprNeg:
    case ExprNot: return PrecUnary;
    // A negative literal prints with a leading '-', so it ranks as unary; -0 counts as negative,
    // while NaN is excluded because its forms bring their own parentheses.
    case ExprNumber: return std::signbit(e.Number) && !std::isnan(e.Number) ? PrecUnary : PrecPrimary;
    default: return PrecPrimary;
  }
}

const char* CompareText(uint8_t kind) {
  switch (kind) {
    case StepJumpIfLess: return "<";
    case StepJumpIfGreater: return ">";
    case StepJumpIfLessOrEqual: return "<=";
    case StepJumpIfGreaterOrEqual: return ">=";
    case StepJumpIfNotEqual: return "!=";
    default: return "==";
  }
}

class TPrinter {
 public:
  const TNameScope& Scope;
  TAuthNode* Context;
  bool Failed = false;

  std::string Number(float value) {
    if (std::isfinite(value)) return FloatText(value);
    // Infinities and NaNs have no literal; constant expressions make them, and the compiler
    // folds them back to the same bits.
    static const char* const forms[] = {"(1 / 0)", "(-1 / 0)", "(0 / 0)", "-(0 / 0)"};
    static const float values[] = {1.0f, -1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
      // `volatile` forces the division to happen at run time, yielding this machine's infinity and
      // NaN bits. Comparing the bits also tells the NaN signs apart, and a NaN matching none of
      // the four forms fails the print.
      volatile float numerator = values[i], zero = 0.0f;
      float made = numerator / zero;
      if (i == 3) made = -made;
      if (std::memcmp(&made, &value, 4) == 0) return forms[i];
    }
    Failed = true;
    return "0";
  }

  std::string Expr(const TExpr& e, int minimum) {
    std::string text;
    std::string builtIn;
    std::vector<const TExpr*> args;
    // When `MatchBuiltInCall` recognises the tree, it prints as a call with the name and arguments
    // it reports, ahead of every other case.
    if (MatchBuiltInCall(e, &builtIn, &args)) {
      text = builtIn + "(";
      for (size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + Expr(*args[i], PrecOr);
      return text + ")";
    }
    int prec = Precedence(e);
    switch (e.Kind) {
      case ExprNumber: text = Number(e.Number); break;
      case ExprRef:
        text = PathText(Scope, Context, e.Target);
        if (text.empty()) Failed = true;
        break;
      case ExprNeg:
      case ExprNot: {
        std::string operand = Expr(*e.Args[0], PrecUnary);
        // The space keeps "-" before a negative operand from printing as "--".
        text = std::string(e.Kind == ExprNeg ? "-" : "!") + (operand[0] == '-' ? " " : "") + operand;
        break;
      }
      case ExprArith: {
        static const char* const ops[] = {" + ", " - ", " * ", " / "};
        // The left side is printed at the node's own level and the right side one higher, giving
        // left associativity. "(a - b) - c" prints without parentheses, while "a - (b - c)" keeps
        // them.
        text = Expr(*e.Args[0], prec) + ops[e.Op & 3] + Expr(*e.Args[1], prec + 1);
        break;
      }
      case ExprCompare: text = Expr(*e.Args[0], prec) + " " + CompareText(e.Op) + " " + Expr(*e.Args[1], prec + 1); break;
      case ExprAnd: text = Expr(*e.Args[0], prec) + " && " + Expr(*e.Args[1], prec + 1); break;
      case ExprOr: text = Expr(*e.Args[0], prec) + " || " + Expr(*e.Args[1], prec + 1); break;
      case ExprSelect:
        // The condition is printed at `PrecOr`, so a select inside it is parenthesised; the
        // branches are printed at `PrecSelect`, so a nested select in a branch needs none.
        text = Expr(*e.Args[0], PrecOr) + " ? " + Expr(*e.Args[1], PrecSelect) + " : " + Expr(*e.Args[2], PrecSelect);
        break;
      case ExprParam:  // replaced before code is made
        Failed = true;
        break;
      case ExprCall: {
        if (e.Op >= FunctionCount) {
          Failed = true;
          break;
        }
        text = std::string(Functions[e.Op % FunctionCount].Name) + "(";
        for (size_t i = 0; i < e.Args.size(); ++i) text += (i ? ", " : "") + Expr(*e.Args[i], PrecOr);
        text += ")";
        break;
      }
    }
    // Parentheses are added only when this node binds more loosely than its position requires.
    return prec < minimum ? "(" + text + ")" : text;
  }

  void Statements(const std::vector<TStmt>& list, int depth, std::string* out) {
    for (const TStmt& s : list) Statement(s, depth, out);
  }

  void Block(const std::vector<TStmt>& list, int depth, std::string* out) {
    *out += "{\n";
    Statements(list, depth + 1, out);
    *out += std::string(2 * depth, ' ') + "}";
  }

  void Statement(const TStmt& s, int depth, std::string* out) {
    std::string indent(2 * depth, ' ');
    *out += indent;
    switch (s.Kind) {
      case StmtAssign: {
        static const char* const ops[] = {" += ", " -= ", " *= ", " /= ", " = "};
        std::string target = PathText(Scope, Context, s.Target);
        if (target.empty()) Failed = true;
        *out += target + ops[s.Op <= StepAssign ? s.Op : static_cast<uint8_t>(StepAssign)] + Expr(*s.Value, PrecOr) + ";\n";
        break;
      }
      case StmtReturn: *out += "return " + Expr(*s.Value, PrecOr) + ";\n"; break;
      case StmtWhile:
        *out += "while (" + Expr(*s.Value, PrecOr) + ") ";
        Block(s.Body, depth, out);
        *out += "\n";
        break;
      case StmtIf: {
        const TStmt* current = &s;
        while (true) {
          *out += "if (" + Expr(*current->Value, PrecOr) + ") ";
          Block(current->Body, depth, out);
          if (current->Else.empty()) break;
          *out += " else ";
          // An else holding just one if prints as "else if", keeping chains flat instead of
          // nesting blocks.
          if (current->Else.size() == 1 && current->Else[0].Kind == StmtIf) {
            current = &current->Else[0];
            continue;
          }
          Block(current->Else, depth, out);
          break;
        }
        *out += "\n";
        break;
      }
    }
  }
};

}  // namespace

std::string PrintProgram(const TProgram& program, const TNameScope& scope, TAuthNode* context) {
  TPrinter printer{scope, context};
  std::string text;
  if (program.IsExpression) text = printer.Expr(*program.Expression, PrecOr);
  else printer.Statements(program.Statements, 0, &text);
  // Any failure anywhere discards the whole text, so callers never get a partial program.
  return printer.Failed ? "" : text;
}
