// The expression language's back end: a syntax tree to the step list of the expression
// machine, with labels for jumps resolved at the end.
#include "authoring/expr_ast.h"
#include "authoring/expr_parse.h"
#include "authoring/expr_steps.h"
#include "authoring/expression.h"
#include "authoring/function_inlining.h"

namespace {

// Walks a program tree and appends its steps to Steps. Each jump is emitted against a label
// number, and Program turns labels into relative destinations once every label is placed. Name
// errors go to Errors, and code generation carries on so that later errors are still reported.
class TCodeGen {
 public:
  TCodeGen(const TExprContext& context, std::vector<TExprError>* errors) : Context(context), Errors(errors) {}

  std::vector<TStep> Steps;

  void Program(TProgram& program) {
    int end = NewLabel();
    if (program.IsExpression) {
      Value(*program.Expression);
      Jump(StepJumpReturn, end);
    } else {
      for (TStmt& s : program.Statements) Statement(s, end);
    }
    Place(end);
    // A destination counts from the step after the jump. A jump at index 4 to a label placed at 9
    // gets 9 - 4 - 1 = 4, and a return that is the last step gets 0. Non-jump steps carry label -1
    // and are skipped.
    for (size_t i = 0; i < Steps.size(); ++i)
      if (Steps[i].ClassId == ClassIdExpJump) Steps[i].Destination = Labels[JumpLabels[i]] - static_cast<int32_t>(i) - 1;
  }

 private:
  const TExprContext& Context;
  std::vector<TExprError>* Errors;
  std::vector<int32_t> Labels;
  // Emit pushes to Steps and JumpLabels together, so the two stay index for index.
  std::vector<int> JumpLabels;  // by step index

  // A label holds -1 until Place runs, and every label must be placed before Program patches the
  // jumps.
  int NewLabel() {
    Labels.push_back(-1);
    return static_cast<int>(Labels.size()) - 1;
  }
  // A label marks the index of the next step emitted, so the end label points one past the last
  // step.
  void Place(int label) { Labels[label] = static_cast<int32_t>(Steps.size()); }
  void Emit(TStep step, int label = -1) {
    Steps.push_back(step);
    JumpLabels.push_back(label);
  }
  void Constant(float value) {
    TStep s;
    s.ClassId = ClassIdExpConstant;
    s.Constant = value;
    Emit(s);
  }
  void Op(uint8_t kind) {
    TStep s;
    s.ClassId = ClassIdExpOpBinary;
    s.Kind = kind;
    Emit(s);
  }
  void Jump(uint8_t kind, int label) {
    TStep s;
    s.ClassId = ClassIdExpJump;
    s.Kind = kind;
    Emit(s, label);
  }
  void Reference(int32_t classId, const TPropertyTarget& target) {
    TStep s;
    s.ClassId = classId;
    s.Ref = target;
    Emit(s);
  }

  bool Resolve(const TPath& path, TPropertyTarget* target) {
    TNameError error;
    if (ResolvePath(*Context.Scope, Context.Owner, path, target, &error)) return true;
    Errors->push_back({error.Offset, error.Message});
    return false;
  }

  void Value(TExpr& e) {
    switch (e.Kind) {
      case ExprNumber: Constant(e.Number); break;
      case ExprRef:
        // A Bound reference was already resolved where the function's body was written, so it is
        // not resolved again here.
        if (e.Bound || Resolve(e.Path, &e.Target)) Reference(ClassIdExpPropValue, e.Target);
        break;
      // The layout is: condition jumping to `no` when false, then the first value, a jump to
      // `end`, and the second value. Either path leaves exactly one value.
      case ExprSelect: {
        int no = NewLabel(), end = NewLabel();
        JumpIfFalse(*e.Args[0], no);
        Value(*e.Args[1]);
        Jump(StepJumpAlways, end);
        Place(no);
        Value(*e.Args[2]);
        Place(end);
        break;
      }
      case ExprParam: break;  // replaced by its argument before code is made
      case ExprNeg:
        Value(*e.Args[0]);
        Constant(-1.0f);
        Op(StepMul);
        break;
      case ExprArith:
        Value(*e.Args[0]);
        Value(*e.Args[1]);
        Op(e.Op);
        break;
      case ExprCall: {
        if (e.Op == NamedCall) break;  // not inlined: its error is given
        for (TExprPtr& a : e.Args) Value(*a);
        TStep s;
        s.ClassId = ClassIdExpFuncCall;
        s.Kind = e.Op;
        Emit(s);
        break;
      }
      default: {  // a condition as a value: 1 when it holds, else 0
        int no = NewLabel(), end = NewLabel();
        JumpIfFalse(e, no);
        Constant(1.0f);
        Jump(StepJumpAlways, end);
        Place(no);
        Constant(0.0f);
        Place(end);
        break;
      }
    }
  }

  // Falls through when e holds and jumps to `label` when it does not, leaving nothing on the value
  // stack.
  void JumpIfFalse(TExpr& e, int label) {
    switch (e.Kind) {
      case ExprCompare:
        Value(*e.Args[0]);
        Value(*e.Args[1]);
        // The complement jump also fires on NaN, so a comparison with NaN counts as false.
        Jump(ComplementJump(e.Op), label);
        break;
      case ExprAnd:
        JumpIfFalse(*e.Args[0], label);
        JumpIfFalse(*e.Args[1], label);
        break;
      // A true first operand skips the second test, so only a false second operand reaches
      // `label`.
      case ExprOr: {
        int yes = NewLabel();
        JumpIfTrue(*e.Args[0], yes);
        JumpIfFalse(*e.Args[1], label);
        Place(yes);
        break;
      }
      case ExprNot: JumpIfTrue(*e.Args[0], label); break;
      case ExprNumber:
        // A constant condition emits no test: true emits nothing, and false emits an unconditional
        // jump.
        if (!Truth(e.Number)) Jump(StepJumpAlways, label);
        break;
      default:
        // Any other value is compared with 0, and equality means false.
        Value(e);
        Constant(0.0f);
        Jump(StepJumpIfEqual, label);
        break;
    }
  }

  void JumpIfTrue(TExpr& e, int label) {
    switch (e.Kind) {
      case ExprCompare:
        Value(*e.Args[0]);
        Value(*e.Args[1]);
        Jump(e.Op, label);
        break;
      // A false first operand skips past the second test, so only "both true" reaches `label`.
      case ExprAnd: {
        int no = NewLabel();
        JumpIfFalse(*e.Args[0], no);
        JumpIfTrue(*e.Args[1], label);
        Place(no);
        break;
      }
      case ExprOr:
        JumpIfTrue(*e.Args[0], label);
        JumpIfTrue(*e.Args[1], label);
        break;
      case ExprNot: JumpIfFalse(*e.Args[0], label); break;
      case ExprNumber:
        if (Truth(e.Number)) Jump(StepJumpAlways, label);
        break;
      default:
        Value(e);
        Constant(0.0f);
        Jump(StepJumpIfNotEqual, label);
        break;
    }
  }

  // `end` is the program's end label, passed down so that a return inside nested blocks jumps
  // there.
  void Statement(TStmt& s, int end) {
    switch (s.Kind) {
      case StmtAssign: {
        if (!Resolve(s.Path, &s.Target)) {
          Value(*s.Value);  // still report what is wrong in the value
          return;
        }
        // The order is pointer, then the current value for "+=" and friends, then the new value,
        // the operator and the assignment. For example, "x += 2" gives: pointer x, value x, 2,
        // add, assign.
        Reference(ClassIdExpPropPtr, s.Target);
        if (s.Op != StepAssign) Reference(ClassIdExpPropValue, s.Target);
        Value(*s.Value);
        if (s.Op != StepAssign) Op(s.Op);
        Op(StepAssign);
        break;
      }
      case StmtReturn:
        Value(*s.Value);
        Jump(StepJumpReturn, end);
        break;
      case StmtIf: {
        int no = NewLabel();
        JumpIfFalse(*s.Value, no);
        for (TStmt& b : s.Body) Statement(b, end);
        // Without an else, the false jumps land right after the body. With an else, the body ends
        // in a jump over the else block.
        if (s.Else.empty()) {
          Place(no);
        } else {
          int done = NewLabel();
          Jump(StepJumpAlways, done);
          Place(no);
          for (TStmt& b : s.Else) Statement(b, end);
          Place(done);
        }
        break;
      }
      case StmtWhile: {
        int top = NewLabel(), done = NewLabel();
        Place(top);
        JumpIfFalse(*s.Value, done);
        for (TStmt& b : s.Body) Statement(b, end);
        Jump(StepJumpAlways, top);
        Place(done);
        break;
      }
    }
  }
};

}  // namespace

bool CompileExpression(std::string_view source, const TExprContext& context, std::vector<TAuthNode*>* steps,
                       std::vector<TExprError>* errors) {
  std::vector<TSyntaxError> syntax;
  TProgram program;
  // On a syntax error, a statement program is still inlined and generated to report name errors,
  // but no steps are returned.
  if (!ParseProgram(source, &program, &syntax)) {
    for (const TSyntaxError& error : syntax) errors->push_back({error.Offset, error.Message});
    // The statements that were read whole are still checked, for their names.
    if (!program.IsExpression) {
      InlineCalls(&program, context, errors);
      TCodeGen generator(context, errors);
      generator.Program(program);
    }
    return false;
  }
  // Only errors added by this call count, since `errors` may already hold entries from the caller.
  size_t before = errors->size();
  InlineCalls(&program, context, errors);
  if (errors->size() != before) return false;
  TCodeGen generator(context, errors);
  generator.Program(program);
  if (errors->size() != before) return false;
  std::string problem;
  std::vector<TAuthNode*> made;
  if (!StepsToNodes(generator.Steps, context, &made, &problem)) {
    errors->push_back({0, problem});
    return false;
  }
  // Steps are appended to what `steps` already holds, and only when every stage has succeeded.
  steps->insert(steps->end(), made.begin(), made.end());
  return true;
}
