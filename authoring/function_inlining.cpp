// Inlining of functions. The machine has no local cells and no way to copy a value on its
// stack, so an argument cannot be computed once and read several times: it takes the place of
// each use of its parameter. Code reads the same values however often it runs, except that
// rnd() and random() draw anew, so an argument that draws must be used exactly once. A body
// only computes a value (no assignments, no loops), so it cannot change what its arguments
// read before it reads them.
#include "authoring/function_inlining.h"

#include <cstring>

#include "authoring/diagnostics.h"
#include "authoring/expr_parse.h"

namespace {

// Expression nodes that the calls in one piece of code may make: a function that uses its
// parameter twice, called with itself as argument 20 deep, would otherwise double 20 times.
constexpr size_t MaxInlinedNodes = 100000;
// Nodes that the calls of a whole project may make: what a tiny project can make the compiler
// hold stays near what its <Use> copies can.
constexpr size_t MaxProjectInlined = 400000;
// Nodes that the bodies of all the project's functions may hold once read.
constexpr size_t MaxHeldNodes = 500000;

// The built-in functions, each written in the language over the machine's functions. Each is
// chosen so that its value matches the C++ function it is named after bit for bit, NaN and
// infinities included (tests/unit/expr_builtins_test.cpp runs them through the machine).
struct TBuiltIn {
  const char* Name;
  const char* Parameters;
  const char* Body;
};
const TBuiltIn BuiltIns[] = {
    // std::min: B when B < A, else A (a NaN A stays; a NaN B gives A). ClampF answers its low
    // bound for a NaN, so the low bound is -inf, or A itself when A is a NaN.
    {"min", "A, B", "clamp(A, -1 / 0 - A * A, B)"},
    {"max", "A, B", "-clamp(-A, -1 / 0 - A * A, -B)"},
    // frac is exact on a float; clamping first keeps infinities out of it (beyond 2^24 every
    // float is whole) and sends a NaN to a whole number, so that X - 0 passes the NaN on.
    {"floor", "X", "X - frac(clamp(X, -16777216, 16777216)) - (frac(clamp(X, -16777216, 16777216)) < 0)"},
    {"ceil", "X", "-floor(-X)"},
    // 1, -1, or X itself for a zero or a NaN: the low bound is -1, or X's NaN.
    {"sign", "X", "clamp(X * 1e38 * 1e38, -1 - exp(-(X * X)) * 0, 1)"},
    // std::round: halves away from zero, the sign (and a zero's sign) from X.
    {"round", "X",
     "(X * sign(X) - frac(clamp(X * sign(X), 0, 16777216)) + (frac(clamp(X * sign(X), 0, 16777216)) >= 0.5)) * sign(X)"},
    {"mix", "A, B, T", "A + (B - A) * T"},
};

std::vector<std::string> SplitParameters(const char* text) {
  std::vector<std::string> names;
  std::string current;
  for (const char* p = text;; ++p) {
    if (*p == ',' || *p == 0) {
      names.push_back(current);
      current.clear();
      if (*p == 0) break;
    } else if (*p != ' ') {
      current += *p;
    }
  }
  return names;
}

void CountNodes(const TExpr& e, size_t* count) {
  ++*count;
  for (const TExprPtr& a : e.Args) CountNodes(*a, count);
}

// Where the text of `e` starts: an operation's offset is its operator's.
size_t StartOffset(const TExpr& e) {
  const TExpr* at = &e;
  while (!at->Args.empty() && (at->Kind == ExprArith || at->Kind == ExprCompare || at->Kind == ExprAnd || at->Kind == ExprOr))
    at = at->Args[0].get();
  return at->Offset;
}

bool Draws(const TExpr& e) {
  static const int rnd = FindFunction("rnd"), random = FindFunction("random");
  if (e.Kind == ExprCall && (e.Op == rnd || e.Op == random)) return true;
  for (const TExprPtr& a : e.Args)
    if (Draws(*a)) return true;
  return false;
}

void CountParameters(const TExpr& e, std::vector<int>* uses) {
  if (e.Kind == ExprParam) ++(*uses)[e.Op];
  for (const TExprPtr& a : e.Args) CountParameters(*a, uses);
}

// `shape` made again over `parts`, by the builders that fold constants.
TExprPtr Rebuild(const TExpr& shape, std::vector<TExprPtr> parts, size_t offset) {
  switch (shape.Kind) {
    case ExprNeg: return MakeNeg(std::move(parts[0]), offset);
    case ExprNot: return MakeNot(std::move(parts[0]), offset);
    case ExprArith: return MakeArith(shape.Op, std::move(parts[0]), std::move(parts[1]), offset);
    case ExprCompare: return MakeCompare(shape.Op, std::move(parts[0]), std::move(parts[1]), offset);
    case ExprAnd: return MakeAnd(std::move(parts[0]), std::move(parts[1]), offset);
    case ExprOr: return MakeOr(std::move(parts[0]), std::move(parts[1]), offset);
    case ExprSelect: return MakeSelect(std::move(parts[0]), std::move(parts[1]), std::move(parts[2]), offset);
    default: {
      TExprPtr copy = std::make_unique<TExpr>();
      copy->Kind = shape.Kind;
      copy->Number = shape.Number;
      copy->Path = shape.Path;
      copy->Target = shape.Target;
      copy->Bound = shape.Bound;
      copy->Name = shape.Name;
      copy->Op = shape.Op;
      copy->Offset = offset;
      for (TExprPtr& part : parts) copy->Adopt(std::move(part));
      return copy;
    }
  }
}

// A copy of `body` with the arguments in place of the parameters, folded again (arguments that
// are numbers fold with the body's), every node at the call's offset.
TExprPtr Substitute(const TExpr& body, const std::vector<TExprPtr>& args, size_t offset) {
  if (body.Kind == ExprParam) return CloneExpr(*args[body.Op]);
  std::vector<TExprPtr> parts;
  for (const TExprPtr& a : body.Args) parts.push_back(Substitute(*a, args, offset));
  return Rebuild(body, std::move(parts), offset);
}

// Expands the calls in trees of one piece of code (or of one function's body), reporting
// through `fail` at offsets of that code.
class TInliner {
 public:
  TInliner(TFunctionTable* table, std::function<void(size_t, std::string)> fail) : Table(table), Fail(std::move(fail)) {}

  void Expand(TExprPtr& e) {
    for (TExprPtr& a : e->Args) Expand(a);
    if (e->Kind != ExprCall || e->Op != NamedCall) {
      // Built again, so that a call that became a number folds with what is around it, and
      // the depth counts the inlined children.
      std::vector<TExprPtr> parts = std::move(e->Args);
      e = Rebuild(*e, std::move(parts), e->Offset);
      return;
    }
    TFunctionDef* def = Find(e->Name);
    if (!def) {
      Unknown(*e);
      return;
    }
    if (!Prepare(def, e->Offset)) return;
    if (e->Args.size() != def->Parameters.size()) {
      Fail(e->Offset, "'" + e->Name + "' takes " + std::to_string(def->Parameters.size()) +
                          (def->Parameters.size() == 1 ? " argument, not " : " arguments, not ") +
                          std::to_string(e->Args.size()));
      return;
    }
    for (size_t i = 0; i < e->Args.size(); ++i)
      if (def->Uses[i] != 1 && Draws(*e->Args[i])) {
        Fail(StartOffset(*e->Args[i]), "this argument draws a random number, and '" + e->Name + "' reads its parameter '" +
                                     def->Parameters[i] + "' " + std::to_string(def->Uses[i]) +
                                     " times, which would draw as many; store the number in a variable first");
        return;
      }
    // The size is known before anything is copied, so that a bound too far is refused at once.
    size_t size = def->Size;
    for (size_t i = 0; i < e->Args.size(); ++i) {
      size_t argument = 0;
      CountNodes(*e->Args[i], &argument);
      size += static_cast<size_t>(def->Uses[i]) * argument;
    }
    Made += size;
    if (Made > MaxInlinedNodes) {
      // Said once for a piece of code: the calls around this one are refused silently.
      Fail(e->Offset, Made - size > MaxInlinedNodes ? "" : "the calls of this code make it larger than " +
                                                          std::to_string(MaxInlinedNodes) +
                                                          " operations when their functions are written out in it");
      return;
    }
    if (Table) {
      Table->Inlined += size;
      if (Table->Inlined > MaxProjectInlined) {
        Fail(e->Offset, Table->InlinedTooMuch ? "" : "the calls of this project make more than " +
                                                        std::to_string(MaxProjectInlined) +
                                                        " operations in all when their functions are written out");
        Table->InlinedTooMuch = true;
        return;
      }
    }
    TExprPtr inlined = Substitute(*def->Tree, e->Args, e->Offset);
    if (inlined->Depth > MaxExprDepth) {
      Fail(e->Offset, "the call of '" + e->Name + "' nests this code more than " + std::to_string(MaxExprDepth) + " deep");
      return;
    }
    e = std::move(inlined);
  }

  // A built-in, read if it was not yet.
  static TFunctionDef* BuiltIn(std::string_view name) {
    auto found = BuiltInDefs().find(name);
    if (found == BuiltInDefs().end()) return nullptr;
    TInliner reader(nullptr, [](size_t, std::string) {});
    return reader.Prepare(&found->second, 0) ? &found->second : nullptr;
  }

  void Statements(std::vector<TStmt>& list) {
    for (TStmt& s : list) {
      if (s.Value) Expand(s.Value);
      Statements(s.Body);
      Statements(s.Else);
    }
  }

 private:
  TFunctionTable* Table;
  std::function<void(size_t, std::string)> Fail;
  size_t Made = 0;

  static std::map<std::string, TFunctionDef, std::less<>>& BuiltInDefs() {
    static std::map<std::string, TFunctionDef, std::less<>> defs = [] {
      std::map<std::string, TFunctionDef, std::less<>> made;
      for (const TBuiltIn& b : BuiltIns) {
        TFunctionDef& def = made[b.Name];
        def.Name = b.Name;
        def.Parameters = SplitParameters(b.Parameters);
        def.ParameterOffsets.assign(def.Parameters.size(), 0);
        def.Body = b.Body;
        def.Locate = [](size_t) { return size_t{0}; };
      }
      return made;
    }();
    return defs;
  }

  TFunctionDef* Find(std::string_view name) {
    if (Table) {
      auto found = Table->Defs.find(name);
      if (found != Table->Defs.end()) return &found->second;
    }
    auto found = BuiltInDefs().find(name);
    return found != BuiltInDefs().end() ? &found->second : nullptr;
  }

  void Unknown(const TExpr& e) {
    if (Table && Table->Scope && Table->Scope->Find(e.Name)) {
      Fail(e.Offset, "'" + e.Name + "' is a component, not a function");
      return;
    }
    std::vector<std::string> known;
    for (const TFunctionInfo& info : Functions) known.push_back(info.Name);
    for (const TBuiltIn& b : BuiltIns) known.push_back(b.Name);
    if (Table)
      for (const auto& [name, def] : Table->Defs) known.push_back(name);
    Fail(e.Offset, "unknown function '" + e.Name + "'" + DidYouMean(e.Name, known));
  }


 public:
  // Reads a definition the first time it is needed; a definition met again while it is being
  // read calls itself, through the calls on the way.
  bool Prepare(TFunctionDef* def, size_t callOffset);
};

// The body as one value: "return v;" is v, "if (c) { ...A } else { ...B } ...rest" is
// c ? (A, rest) : (B, rest).
class TBodyFolder {
 public:
  TBodyFolder(const TFunctionDef& def, std::function<void(size_t, std::string)> fail) : Def(def), Fail(std::move(fail)) {}

  TExprPtr Fold(const std::vector<const TStmt*>& list, size_t offset) {
    if (++Work > MaxInlinedNodes) return nullptr;
    if (list.empty()) {
      Fail(offset, "'" + Def.Name + "' can end without returning a value (every way through it needs a 'return')");
      return nullptr;
    }
    const TStmt& s = *list[0];
    switch (s.Kind) {
      case StmtReturn: return CloneExpr(*s.Value);
      case StmtIf: {
        std::vector<const TStmt*> yes, no;
        for (const TStmt& b : s.Body) yes.push_back(&b);
        for (const TStmt& b : s.Else) no.push_back(&b);
        yes.insert(yes.end(), list.begin() + 1, list.end());
        no.insert(no.end(), list.begin() + 1, list.end());
        TExprPtr a = Fold(yes, s.Offset), b = Fold(no, s.Offset);
        if (!a || !b) return nullptr;
        return MakeSelect(CloneExpr(*s.Value), std::move(a), std::move(b), s.Offset);
      }
      default:
        Fail(s.Offset, "a function computes a value from its parameters: its body holds 'if', 'else' and 'return', "
                       "not assignments or loops (assign where it is called)");
        return nullptr;
    }
  }

 private:
  const TFunctionDef& Def;
  std::function<void(size_t, std::string)> Fail;
  size_t Work = 0;
};

// Parameters become ExprParam; other names are resolved where the function stands.
bool BindNames(TExpr& e, const TFunctionDef& def, const TNameScope* scope, const std::function<void(size_t, std::string)>& fail) {
  bool ok = true;
  for (TExprPtr& a : e.Args) ok = BindNames(*a, def, scope, fail) && ok;
  if (e.Kind != ExprRef) return ok;
  if (e.Path.Segments.size() == 1 && e.Path.Index < 0)
    for (size_t i = 0; i < def.Parameters.size(); ++i)
      if (e.Path.Segments[0].Name == def.Parameters[i]) {
        e.Kind = ExprParam;
        e.Op = static_cast<uint8_t>(i);
        return ok;
      }
  TNameError error;
  static const TNameScope none;
  if (!ResolvePath(scope ? *scope : none, def.Owner, e.Path, &e.Target, &error)) {
    fail(error.Offset, error.Message);
    return false;
  }
  e.Bound = true;
  return ok;
}

bool TInliner::Prepare(TFunctionDef* def, size_t callOffset) {
  using S = TFunctionDef::TState;
  if (def->State == S::Ready) return true;
  if (def->State == S::Broken) {
    Fail(callOffset, "");  // the definition's own error says what is wrong
    return false;
  }
  if (def->State == S::Reading) {
    Fail(callOffset, "'" + def->Name + "' calls itself (directly or through other functions); a function cannot recurse");
    return false;
  }
  // The built-ins are read once for every project (they call only each other), so nothing
  // of a project's may be counted or reported with them.
  TFunctionTable* table = Table != nullptr && Table->Defs.find(def->Name) != Table->Defs.end() ? Table : nullptr;
  if (table && table->HeldTooMuch) {
    def->State = S::Broken;
    Fail(callOffset, "");
    return false;
  }
  def->State = S::Reading;
  bool ok = true;
  auto fail = [&](size_t index, std::string message) {
    ok = false;
    if (message.empty()) return;
    if (table && table->Report) table->Report(def->Locate(index), std::move(message));
  };
  TProgram program;
  std::vector<TSyntaxError> syntax;
  if (!ParseProgram(def->Body, &program, &syntax)) {
    for (TSyntaxError& error : syntax) fail(error.Offset, std::move(error.Message));
  } else {
    TExprPtr tree;
    if (program.IsExpression) {
      tree = std::move(program.Expression);
    } else {
      std::vector<const TStmt*> list;
      for (const TStmt& s : program.Statements) list.push_back(&s);
      tree = TBodyFolder(*def, fail).Fold(list, 0);
    }
    if (tree && BindNames(*tree, *def, table ? table->Scope : nullptr, fail)) {
      TInliner inner(table, fail);
      inner.Expand(tree);
      if (ok) {
        def->Uses.assign(def->Parameters.size(), 0);
        CountParameters(*tree, &def->Uses);
        CountNodes(*tree, &def->Size);
        if (table) table->Held += def->Size;
        if (table && table->Held > MaxHeldNodes) {
          // Said once: the functions after it are refused without a message of their own.
          fail(0, table->HeldTooMuch ? "" : "the project's functions hold more than " + std::to_string(MaxHeldNodes) +
                                                " operations in all once the calls in them are written out");
          table->HeldTooMuch = true;
        } else {
          def->Tree = std::move(tree);
        }
      }
    } else {
      ok = false;
    }
  }
  def->State = ok ? S::Ready : S::Broken;
  if (!ok) Fail(callOffset, "");
  return ok;
}

}  // namespace

namespace {

bool SameExpr(const TExpr& a, const TExpr& b) {
  if (a.Kind != b.Kind || a.Op != b.Op || a.Args.size() != b.Args.size()) return false;
  if (a.Kind == ExprNumber && std::memcmp(&a.Number, &b.Number, sizeof a.Number) != 0) return false;
  if (a.Kind == ExprRef && !(a.Target == b.Target)) return false;
  for (size_t i = 0; i < a.Args.size(); ++i)
    if (!SameExpr(*a.Args[i], *b.Args[i])) return false;
  return true;
}

// Whether `e` is `pattern` with some expression for each parameter (the same one wherever the
// parameter appears).
bool Matches(const TExpr& pattern, const TExpr& e, std::vector<const TExpr*>* bound) {
  if (pattern.Kind == ExprParam) {
    const TExpr*& slot = (*bound)[pattern.Op];
    if (!slot) {
      slot = &e;
      return true;
    }
    return SameExpr(*slot, e);
  }
  if (pattern.Kind != e.Kind || pattern.Op != e.Op || pattern.Args.size() != e.Args.size()) return false;
  if (pattern.Kind == ExprNumber && std::memcmp(&pattern.Number, &e.Number, sizeof e.Number) != 0) return false;
  for (size_t i = 0; i < e.Args.size(); ++i)
    if (!Matches(*pattern.Args[i], *e.Args[i], bound)) return false;
  return true;
}

}  // namespace

bool MatchBuiltInCall(const TExpr& e, std::string* name, std::vector<const TExpr*>* args) {
  // The larger forms first: round holds sign, ceil holds floor.
  static const char* const order[] = {"round", "ceil", "floor", "max", "min", "sign", "mix"};
  for (const char* candidate : order) {
    TFunctionDef* def = TInliner::BuiltIn(candidate);
    if (!def || !def->Tree) continue;
    std::vector<const TExpr*> bound(def->Parameters.size(), nullptr);
    if (!Matches(*def->Tree, e, &bound)) continue;
    *name = candidate;
    *args = std::move(bound);
    return true;
  }
  return false;
}

bool IsBuiltInFunction(std::string_view name) {
  for (const TBuiltIn& b : BuiltIns)
    if (name == b.Name) return true;
  return false;
}

bool IsKnownFunctionName(std::string_view name) { return IsBuiltInFunction(name) || FindFunction(std::string(name)) >= 0; }

void CheckFunctions(TFunctionTable* table) {
  TInliner inliner(table, [](size_t, std::string) {});
  for (auto& [name, def] : table->Defs) {
    for (size_t i = 0; i < def.Parameters.size(); ++i) {
      const std::string& p = def.Parameters[i];
      std::string what = table->Scope && table->Scope->Find(p) ? "a component"
                         : table->Defs.count(p)                 ? "a function"
                         : IsKnownFunctionName(p)               ? "a built-in function"
                                                                : "";
      if (!what.empty()) {
        table->Report(def.ParameterOffsets[i], "the parameter '" + p + "' of '" + name + "' has the name of " + what +
                                                   ", which it would hide in the body; rename the parameter");
        def.State = TFunctionDef::TState::Broken;
      }
    }
    if (def.State == TFunctionDef::TState::Unread) inliner.Prepare(&def, def.Offset);
  }
}

void InlineCalls(TProgram* program, const TExprContext& context, std::vector<TExprError>* errors) {
  bool broken = false;
  TInliner inliner(context.Functions, [&](size_t offset, std::string message) {
    if (message.empty()) {
      broken = true;
      return;
    }
    errors->push_back({offset, std::move(message)});
  });
  if (program->IsExpression && program->Expression) inliner.Expand(program->Expression);
  inliner.Statements(program->Statements);
  // A call of a function whose definition is wrong adds no message of its own, but the code
  // must not build.
  if (broken && errors->empty()) errors->push_back({0, ""});
}
