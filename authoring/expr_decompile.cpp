// Step lists back to source. The decompiler recognises the shapes the code generator makes
// (straight-line values, conditions as chains of comparison jumps, choices of values, if/else,
// while, return) and then proves its result: the text must compile back to exactly the same
// steps.
#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "authoring/expr_ast.h"
#include "authoring/expr_steps.h"
#include "authoring/expression.h"

namespace {

constexpr int MaxAtomsPerCondition = 40;
constexpr long WorkBudget = 2000000;
constexpr int MaxNesting = 200;

struct TItem {
  TExprPtr E;
  int64_t First;  // index of the step where this value's code starts
};

struct TAtom {
  TExprPtr L, R;  // none for an unconditional jump
  uint8_t Kind = 0;
  int64_t Target = 0, Start = 0, End = 0;
};

bool IsFloat(float value, uint32_t bits) {
  uint32_t actual;
  std::memcpy(&actual, &value, 4);
  return actual == bits;
}

class TDecompiler {
 public:
  explicit TDecompiler(std::vector<TStep> steps) : S(std::move(steps)), N(static_cast<int64_t>(S.size())) {
    NextCond.assign(static_cast<size_t>(N + 2), N);
    for (int64_t i = N - 1; i >= 0; --i) NextCond[i] = IsCondJump(i) ? i : NextCond[i + 1];
    for (int64_t i = 0; i < N; ++i) {
      if (IsJump(i, StepJumpAlways) && Target(i) <= i) BackJumps[Target(i)].push_back(i);
      if (i + 2 < N && IsConstant(i, 0x3F800000) && IsJump(i + 1, StepJumpAlways) && Target(i + 1) == i + 3 &&
          IsConstant(i + 2, 0))
        BoolPatterns.push_back(i);
    }
  }

  bool Program(TProgram* program) {
    std::vector<TStmt> statements;
    if (!Statements(0, N, &statements)) return false;
    if (statements.size() == 1 && statements[0].Kind == StmtReturn && IsJump(N - 1, StepJumpReturn) &&
        S[N - 1].Destination == 0) {
      program->IsExpression = true;
      program->Expression = std::move(statements[0].Value);
    } else {
      program->Statements = std::move(statements);
    }
    return true;
  }

 private:
  std::vector<TStep> S;
  int64_t N;
  std::map<int64_t, std::vector<int64_t>> BackJumps;  // loop start -> backward jumps to it
  std::vector<int64_t> BoolPatterns;                  // starts of "1, jump over, 0"
  std::vector<int64_t> NextCond;                      // by index: the first comparison jump there or after (N: none)
  long Work = 0;
  int Nesting = 0;

  int64_t Target(int64_t i) const { return i + static_cast<int64_t>(S[i].Destination) + 1; }
  bool IsJump(int64_t i, int kind) const {
    return i >= 0 && i < N && S[i].ClassId == ClassIdExpJump && (kind < 0 || S[i].Kind == kind);
  }
  bool IsCondJump(int64_t i) const { return IsJump(i, -1) && S[i].Kind >= StepJumpIfLess && S[i].Kind <= StepJumpIfEqual; }
  bool IsConstant(int64_t i, uint32_t bits) const {
    return S[i].ClassId == ClassIdExpConstant && IsFloat(S[i].Constant, bits);
  }
  bool Spend() { return ++Work < WorkBudget; }

  // Runs value steps from *pos, building their expressions on `stack`, and stops at the first
  // step that is not part of a value (an assignment, a pointer, a jump that ends a condition).
  bool Eval(int64_t* pos, int64_t limit, std::vector<TItem>* stack) {
    while (*pos < limit) {
      if (!Spend() || (!stack->empty() && stack->back().E->Depth > MaxExprDepth)) return false;
      int64_t i = *pos;
      const TStep& s = S[i];
      switch (s.ClassId) {
        case ClassIdExpConstant:
          stack->push_back({MakeNumber(s.Constant, 0), i});
          ++*pos;
          break;
        case ClassIdExpPropValue: {
          if (!s.Ref.Node) return false;
          auto e = std::make_unique<TExpr>();
          e->Kind = ExprRef;
          e->Target = s.Ref;
          stack->push_back({std::move(e), i});
          ++*pos;
          break;
        }
        case ClassIdExpFuncCall: {
          if (s.Kind >= FunctionCount) return false;
          size_t arity = static_cast<size_t>(Functions[s.Kind].Arity);
          if (stack->size() < arity) return false;
          auto e = std::make_unique<TExpr>();
          e->Kind = ExprCall;
          e->Op = s.Kind;
          int64_t first = arity ? (*stack)[stack->size() - arity].First : i;
          for (size_t k = stack->size() - arity; k < stack->size(); ++k) e->Adopt(std::move((*stack)[k].E));
          stack->resize(stack->size() - arity);
          stack->push_back({std::move(e), first});
          ++*pos;
          break;
        }
        case ClassIdExpOpBinary: {
          if (s.Kind == StepAssign) return true;
          if (s.Kind > StepDiv || stack->size() < 2) return false;
          TItem r = std::move(stack->back());
          stack->pop_back();
          TItem l = std::move(stack->back());
          stack->pop_back();
          auto e = std::make_unique<TExpr>();
          if (s.Kind == StepMul && r.E->Kind == ExprNumber && IsFloat(r.E->Number, 0xBF800000) && l.E->Kind != ExprNumber) {
            e->Kind = ExprNeg;
            e->Adopt(std::move(l.E));
          } else {
            e->Kind = ExprArith;
            e->Op = s.Kind;
            e->Adopt(std::move(l.E));
            e->Adopt(std::move(r.E));
          }
          stack->push_back({std::move(e), l.First});
          ++*pos;
          break;
        }
        case ClassIdExpJump: {
          if (!IsCondJump(i) || stack->size() < 2) return true;
          // A condition used as a value: its jumps lead to "1, jump over, 0".
          int64_t start = (*stack)[stack->size() - 2].First;
          bool found = false;
          for (auto it = std::upper_bound(BoolPatterns.begin(), BoolPatterns.end(), i); it != BoolPatterns.end(); ++it) {
            int64_t q = *it;
            if (q + 2 >= limit || !Spend()) break;
            if (!Closed(start, q, q + 2)) continue;
            TExprPtr condition;
            if (!ConditionRegion(start, q, q, q + 2, &condition)) continue;
            stack->resize(stack->size() - 2);
            stack->push_back({std::move(condition), start});
            *pos = q + 3;
            found = true;
            break;
          }
          if (!found) found = Select(i, start, limit, stack, pos);
          if (!found) return true;
          break;
        }
        default: return true;
      }
    }
    return true;
  }

  // A choice of values whose condition starts at `start` and has a comparison jump at i: the
  // condition's false exits lead past "a, jump over", to "b", and each of a and b is one value.
  // The place of b is the target of one of the condition's jumps, and the condition ends after
  // one of them: a few of each are tried, hopping from comparison jump to comparison jump.
  bool Select(int64_t i, int64_t start, int64_t limit, std::vector<TItem>* stack, int64_t* pos) {
    int tried = 0;
    for (int64_t k = i; k < limit && tried++ <= MaxAtomsPerCondition; k = NextCond[k + 1]) {
      int64_t no = Target(k), j = no - 1;
      if (j <= k || j >= limit || !IsJump(j, StepJumpAlways) || Target(j) <= no || Target(j) > limit) continue;
      int64_t end = Target(j);
      int ends = 0;
      for (int64_t c = i + 1; c <= j && ends++ <= MaxAtomsPerCondition; c = NextCond[c] + 1) {
        if (!Spend()) return false;
        if (!Closed(start, c, no)) continue;
        TExprPtr condition;
        if (!ConditionRegion(start, c, c, no, &condition)) continue;
        std::vector<TItem> yes, other;
        int64_t p = c, q = no;
        if (!Eval(&p, j, &yes) || p != j || yes.size() != 1) continue;
        if (!Eval(&q, end, &other) || q != end || other.size() != 1) continue;
        auto e = std::make_unique<TExpr>();
        e->Kind = ExprSelect;
        e->Adopt(std::move(condition));
        e->Adopt(std::move(yes[0].E));
        e->Adopt(std::move(other[0].E));
        stack->resize(stack->size() - 2);
        stack->push_back({std::move(e), start});
        *pos = end;
        return true;
      }
    }
    return false;
  }

  // Every jump in [start, end) lands inside (start, exit].
  bool Closed(int64_t start, int64_t end, int64_t exit) {
    Work += end - start;
    if (Work >= WorkBudget) return false;
    for (int64_t k = start; k < end; ++k)
      if (IsJump(k, -1) && (Target(k) <= start || Target(k) > exit)) return false;
    return true;
  }

  // Splits [start, limit) into atoms from the front, as far as they go.
  bool Atoms(int64_t start, int64_t limit, std::vector<TAtom>* atoms, bool whole) {
    int64_t p = start;
    while (p < limit) {
      if (atoms->size() > static_cast<size_t>(MaxAtomsPerCondition)) return false;
      if (IsJump(p, StepJumpAlways) && Target(p) > p) {
        TAtom atom;
        atom.Kind = StepJumpAlways;
        atom.Target = Target(p);
        atom.Start = p;
        atom.End = p + 1;
        atoms->push_back(std::move(atom));
        ++p;
        continue;
      }
      std::vector<TItem> stack;
      int64_t q = p;
      if (!Eval(&q, limit, &stack) || q >= limit || !IsCondJump(q) || stack.size() != 2) return !whole && !atoms->empty();
      TAtom atom;
      atom.R = std::move(stack[1].E);
      atom.L = std::move(stack[0].E);
      atom.Kind = S[q].Kind;
      atom.Target = Target(q);
      atom.Start = p;
      atom.End = q + 1;
      atoms->push_back(std::move(atom));
      p = q + 1;
    }
    return !atoms->empty();
  }

  // What each region turned out to be. A condition used as a value inside another one is met
  // again every time an enclosing region is read; without this the work doubles per level.
  std::map<std::tuple<int64_t, int64_t, int64_t, int64_t>, TExprPtr> Regions;  // none: not a condition

  bool ConditionRegion(int64_t start, int64_t end, int64_t onTrue, int64_t onFalse, TExprPtr* out) {
    auto key = std::make_tuple(start, end, onTrue, onFalse);
    auto known = Regions.find(key);
    if (known != Regions.end()) {
      if (!known->second) return false;
      Work += known->second->Depth;
      *out = CloneExpr(*known->second);
      return true;
    }
    std::vector<TAtom> atoms;
    bool found = Atoms(start, end, &atoms, true) && Tree(atoms, 0, atoms.size(), onTrue, onFalse, out);
    Regions[key] = found && (*out)->Depth <= MaxExprDepth ? CloneExpr(**out) : nullptr;
    return found;
  }

  static TExprPtr Compare(uint8_t kind, TAtom& atom) {
    auto e = std::make_unique<TExpr>();
    e->Kind = ExprCompare;
    e->Op = kind;
    e->Adopt(std::move(atom.L));
    e->Adopt(std::move(atom.R));
    return e;
  }

  // The condition of atoms [a, b): falling off the end or jumping to onTrue means true,
  // jumping to onFalse false. Atoms are consumed only on success.
  bool Tree(std::vector<TAtom>& atoms, size_t a, size_t b, int64_t onTrue, int64_t onFalse, TExprPtr* out) {
    if (!Spend()) return false;
    if (b - a == 1) {
      TAtom& atom = atoms[a];
      if (atom.Target != onTrue && atom.Target != onFalse) return false;
      bool jumpMeansTrue = atom.Target == onTrue;
      if (atom.Kind == StepJumpAlways) *out = MakeNumber(jumpMeansTrue ? 1.0f : 0.0f, 0);
      else *out = Compare(jumpMeansTrue ? atom.Kind : ComplementJump(atom.Kind), atom);
      return true;
    }
    for (size_t p = a + 1; p < b; ++p) {
      int64_t split = atoms[p].Start;
      bool toTrue = false, toFalse = false, other = false;
      for (size_t k = a; k < p; ++k) {
        int64_t t = atoms[k].Target;
        if ((t > atoms[a].Start && t < split) || t == split) continue;
        if (t == onTrue) toTrue = true;
        else if (t == onFalse) toFalse = true;
        else other = true;
      }
      if (other || toTrue == toFalse) continue;
      // The first split whose exits fit is the one the compiler made; the operands are moved
      // out as the trees are built, so a failure below gives up on the whole condition.
      TExprPtr left, right;
      if (toFalse) {
        if (!Tree(atoms, a, p, split, onFalse, &left) || !Tree(atoms, p, b, onTrue, onFalse, &right)) return false;
        auto e = std::make_unique<TExpr>();
        e->Kind = ExprAnd;
        e->Adopt(std::move(left));
        e->Adopt(std::move(right));
        *out = std::move(e);
      } else {
        if (!Tree(atoms, a, p, onTrue, split, &left) || !Tree(atoms, p, b, onTrue, onFalse, &right)) return false;
        auto e = std::make_unique<TExpr>();
        e->Kind = ExprOr;
        e->Adopt(std::move(left));
        e->Adopt(std::move(right));
        *out = std::move(e);
      }
      return true;
    }
    return false;
  }

  bool Statements(int64_t start, int64_t end, std::vector<TStmt>* out) {
    // Blocks nested deeper than the compiler accepts cannot be written as code.
    if (++Nesting > MaxNesting) return false;
    int64_t i = start;
    while (i < end) {
      if (!Spend() || !Statement(i, end, &i, out)) return false;
    }
    --Nesting;
    return i == end;
  }

  bool Statement(int64_t i, int64_t end, int64_t* next, std::vector<TStmt>* out) {
    TStmt s;
    // A loop: some later jump within this range goes back to here.
    auto loop = BackJumps.find(i);
    if (loop != BackJumps.end()) {
      int64_t q = -1;
      for (int64_t j : loop->second)
        if (j < end) q = std::max(q, j);
      if (q >= 0) {
        s.Kind = StmtWhile;
        std::vector<TAtom> atoms;
        int64_t bodyStart = i;
        if (Atoms(i, q, &atoms, false)) {
          for (size_t k = atoms.size(); k >= 1 && !s.Value; --k) {
            int64_t c = atoms[k - 1].End;
            if (!ExitsTo(atoms, k, i, c, q + 1)) continue;
            std::vector<TAtom> prefix;
            if (!Atoms(i, c, &prefix, true) || !Tree(prefix, 0, prefix.size(), c, q + 1, &s.Value)) return false;
            bodyStart = c;
          }
        }
        if (!s.Value) s.Value = MakeNumber(1.0f, 0);
        if (!Statements(bodyStart, q, &s.Body)) return false;
        out->push_back(std::move(s));
        *next = q + 1;
        return true;
      }
    }
    // An if: a condition, then the body up to where its false jumps land.
    {
      std::vector<TAtom> atoms;
      if (!(S[i].ClassId == ClassIdExpPropPtr) && Atoms(i, end, &atoms, false)) {
        for (size_t k = atoms.size(); k >= 1; --k) {
          int64_t c = atoms[k - 1].End;
          int64_t f = -1;
          bool ok = true;
          for (size_t a = 0; a < k && ok; ++a) {
            int64_t t = atoms[a].Target;
            if (t > i && t <= c) continue;
            if (f < 0) f = t;
            ok = t == f;
          }
          if (!ok || f < 0 || f <= c || f > end) continue;
          std::vector<TAtom> prefix;
          if (!Atoms(i, c, &prefix, true) || !Tree(prefix, 0, prefix.size(), c, f, &s.Value)) continue;
          s.Kind = StmtIf;
          if (f - 1 >= c && IsJump(f - 1, StepJumpAlways) && Target(f - 1) >= f && Target(f - 1) <= end) {
            int64_t done = Target(f - 1);
            if (!Statements(c, f - 1, &s.Body) || !Statements(f, done, &s.Else)) return false;
            *next = done;
          } else {
            if (!Statements(c, f, &s.Body)) return false;
            *next = f;
          }
          out->push_back(std::move(s));
          return true;
        }
      }
    }
    if (S[i].ClassId == ClassIdExpPropPtr) {
      if (!S[i].Ref.Node) return false;
      std::vector<TItem> stack;
      int64_t q = i + 1;
      if (!Eval(&q, end, &stack) || q >= end || S[q].ClassId != ClassIdExpOpBinary || S[q].Kind != StepAssign ||
          stack.size() != 1)
        return false;
      s.Kind = StmtAssign;
      s.Target = S[i].Ref;
      TExprPtr value = std::move(stack[0].E);
      if (value->Kind == ExprArith && value->Args[0]->Kind == ExprRef && value->Args[0]->Target == s.Target &&
          stack[0].First == i + 1) {
        s.Op = value->Op;
        s.Value = std::move(value->Args[1]);
      } else {
        s.Value = std::move(value);
      }
      out->push_back(std::move(s));
      *next = q + 1;
      return true;
    }
    std::vector<TItem> stack;
    int64_t q = i;
    if (!Eval(&q, end, &stack) || q >= end || !IsJump(q, StepJumpReturn) || stack.size() != 1 || Target(q) < N)
      return false;
    s.Kind = StmtReturn;
    s.Value = std::move(stack[0].E);
    out->push_back(std::move(s));
    *next = q + 1;
    return true;
  }

  // Atoms [0, k) leave their region (start, c] only towards `exit`, and at least one does.
  static bool ExitsTo(const std::vector<TAtom>& atoms, size_t k, int64_t start, int64_t c, int64_t exit) {
    bool any = false;
    for (size_t a = 0; a < k; ++a) {
      int64_t t = atoms[a].Target;
      if (t > start && t <= c) continue;
      if (t != exit) return false;
      any = true;
    }
    return any;
  }
};

}  // namespace

bool DecompileExpression(const std::vector<TAuthNode*>& steps, const TExprContext& context, std::string* source) {
  if (steps.empty()) {
    source->clear();
    return true;
  }
  std::vector<TStep> records;
  for (const TAuthNode* node : steps) {
    TStep step;
    if (!NodeToStep(node, &step)) return false;
    records.push_back(step);
  }
  TProgram program;
  if (!TDecompiler(std::move(records)).Program(&program)) return false;
  std::string text = PrintProgram(program, *context.Scope, context.Owner);
  if (text.empty()) return false;
  // The proof: the text must give back the very same steps.
  std::vector<TAuthNode*> again;
  std::vector<TExprError> errors;
  if (!CompileExpression(text, context, &again, &errors) || again.size() != steps.size()) return false;
  for (size_t i = 0; i < steps.size(); ++i)
    if (!NodesEqual(steps[i], again[i])) return false;
  *source = std::move(text);
  return true;
}
