#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "authoring/expr_ast.h"
#include "authoring/expr_steps.h"
#include "authoring/expression.h"

namespace {

constexpr int MaxNesting = 200;  // deeper code is surely a mistake, and the parser recurses

enum TTokenKind : uint8_t { TokEnd, TokNumber, TokName, TokPunct };

struct TToken {
  TTokenKind Kind = TokEnd;
  std::string Text;
  size_t Offset = 0;
  float Number = 0;
};

struct TSyntaxError {
  size_t Offset;
  std::string Message;
};

const char* const Puncts[] = {"+=", "-=", "*=", "/=", "<=", ">=", "==", "!=", "&&", "||", "(", ")", "{", "}",
                              "[", "]", ";", ",", ".", "=", "+", "-", "*", "/", "<", ">", "!"};

bool Lex(std::string_view src, std::vector<TToken>* tokens, TSyntaxError* error) {
  size_t i = 0;
  while (true) {
    while (i < src.size()) {
      if (std::isspace(static_cast<unsigned char>(src[i]))) {
        ++i;
      } else if (src.substr(i, 2) == "//") {
        while (i < src.size() && src[i] != '\n') ++i;
      } else if (src.substr(i, 2) == "/*") {
        size_t end = src.find("*/", i + 2);
        if (end == std::string_view::npos) {
          *error = {i, "the comment is not closed with '*/'"};
          return false;
        }
        i = end + 2;
      } else {
        break;
      }
    }
    TToken token;
    token.Offset = i;
    if (i >= src.size()) {
      tokens->push_back(token);
      return true;
    }
    char c = src[i];
    bool afterOperand = !tokens->empty() && (tokens->back().Kind == TokName || tokens->back().Kind == TokNumber ||
                                             tokens->back().Text == ")" || tokens->back().Text == "]");
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && !afterOperand && i + 1 < src.size() && std::isdigit(static_cast<unsigned char>(src[i + 1])))) {
      size_t start = i;
      while (i < src.size() && std::isdigit(static_cast<unsigned char>(src[i]))) ++i;
      if (i < src.size() && src[i] == '.') {
        ++i;
        while (i < src.size() && std::isdigit(static_cast<unsigned char>(src[i]))) ++i;
      }
      if (i < src.size() && (src[i] == 'e' || src[i] == 'E')) {
        size_t mark = i++;
        if (i < src.size() && (src[i] == '+' || src[i] == '-')) ++i;
        if (i < src.size() && std::isdigit(static_cast<unsigned char>(src[i]))) {
          while (i < src.size() && std::isdigit(static_cast<unsigned char>(src[i]))) ++i;
        } else {
          i = mark;
        }
      }
      if (i < src.size() && (std::isalpha(static_cast<unsigned char>(src[i])) || src[i] == '_')) {
        *error = {start, "malformed number '" + std::string(src.substr(start, i + 1 - start)) + "'"};
        return false;
      }
      token.Kind = TokNumber;
      token.Text = std::string(src.substr(start, i - start));
      errno = 0;
      token.Number = std::strtof(token.Text.c_str(), nullptr);
      if (errno == ERANGE && std::isinf(token.Number)) {
        *error = {start, "the number " + token.Text + " is too large for a float"};
        return false;
      }
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = i;
      while (i < src.size() && (std::isalnum(static_cast<unsigned char>(src[i])) || src[i] == '_')) ++i;
      token.Kind = TokName;
      token.Text = std::string(src.substr(start, i - start));
    } else {
      for (const char* p : Puncts) {
        size_t n = std::strlen(p);
        if (src.substr(i, n) == p) {
          token.Kind = TokPunct;
          token.Text = p;
          i += n;
          break;
        }
      }
      if (token.Kind != TokPunct) {
        unsigned char u = static_cast<unsigned char>(c);
        std::string shown = u >= 32 && u < 127 ? std::string(1, c) : "\\x" + std::string(1, "0123456789abcdef"[u >> 4]) + "0123456789abcdef"[u & 15];
        *error = {i, "unexpected character '" + shown + "'"};
        return false;
      }
    }
    tokens->push_back(token);
  }
}

bool IsKeyword(const std::string& text) { return text == "if" || text == "else" || text == "while" || text == "return"; }

class TParser {
 public:
  explicit TParser(std::vector<TToken> tokens) : Tokens(std::move(tokens)) {}

  bool Program(TProgram* program, TSyntaxError* error) {
    bool statements = false;
    for (const TToken& t : Tokens)
      if (t.Text == ";" || t.Text == "{" || (t.Kind == TokName && IsKeyword(t.Text))) statements = true;
    if (Tokens.size() == 1) return true;  // nothing but the end
    if (!statements) {
      program->IsExpression = true;
      program->Expression = Expression();
      if (Failed) return Report(error);
      if (Peek().Text == "=" || Peek().Text == "+=" || Peek().Text == "-=" || Peek().Text == "*=" || Peek().Text == "/=")
        return Report(error, Tokens.back().Offset, "expected ';' at the end of the statement");
      if (Peek().Kind != TokEnd) Unexpected("an operator");
      return !Failed || Report(error);
    }
    while (Peek().Kind != TokEnd && !Failed) Statement(&program->Statements);
    return !Failed || Report(error);
  }

 private:
  std::vector<TToken> Tokens;
  size_t Pos = 0;
  int Depth = 0;
  bool Failed = false;
  TSyntaxError Error{0, ""};

  const TToken& Peek() const { return Tokens[Pos]; }
  const TToken& Next() { return Tokens[Pos < Tokens.size() - 1 ? Pos++ : Pos]; }
  bool Accept(const char* punct) {
    if (Peek().Kind == TokPunct && Peek().Text == punct) {
      ++Pos;
      return true;
    }
    return false;
  }

  static std::string Describe(const TToken& t) { return t.Kind == TokEnd ? "the end of the text" : "'" + t.Text + "'"; }

  void Fail(size_t offset, std::string message) {
    if (Failed) return;
    Failed = true;
    Error = {offset, std::move(message)};
  }
  void Unexpected(const std::string& wanted) { Fail(Peek().Offset, "expected " + wanted + " but found " + Describe(Peek())); }
  void Expect(const char* punct) {
    if (!Accept(punct)) Unexpected(std::string("'") + punct + "'");
  }
  TExprPtr Limit(TExprPtr e, size_t offset) {
    if (e->Depth > MaxExprDepth)
      Fail(offset, "the expression is too long: more than " + std::to_string(MaxExprDepth) + " operations deep");
    return e;
  }
  bool Report(TSyntaxError* error, size_t offset, std::string message) {
    *error = {offset, std::move(message)};
    return false;
  }
  bool Report(TSyntaxError* error) {
    *error = Error;
    return false;
  }

  struct TDepthGuard {
    TParser* P;
    explicit TDepthGuard(TParser* p) : P(p) {
      if (++P->Depth > MaxNesting) P->Fail(P->Peek().Offset, "the code is nested too deeply");
    }
    ~TDepthGuard() { --P->Depth; }
  };

  TPath Path() {
    TPath path;
    path.Segments.push_back({Peek().Text, Peek().Offset});
    Next();
    while (Peek().Text == ".") {
      Next();
      if (Peek().Kind != TokName) {
        Unexpected("a property name after '.'");
        return path;
      }
      path.Segments.push_back({Peek().Text, Peek().Offset});
      Next();
    }
    if (Peek().Text == "[") {
      path.IndexOffset = Peek().Offset;
      Next();
      const TToken& index = Peek();
      if (index.Kind != TokNumber || index.Text.find_first_not_of("0123456789") != std::string::npos || index.Number > 255) {
        Unexpected("an element index from 0 to 255");
        return path;
      }
      path.Index = static_cast<int32_t>(index.Number);
      Next();
      Expect("]");
    }
    return path;
  }

  void Statement(std::vector<TStmt>* out) {
    TDepthGuard guard(this);
    if (Failed) return;
    const TToken& t = Peek();
    TStmt s;
    s.Offset = t.Offset;
    if (t.Kind == TokName && t.Text == "if") {
      Next();
      s.Kind = StmtIf;
      Expect("(");
      s.Value = Expression();
      Expect(")");
      Body(&s.Body);
      if (Peek().Kind == TokName && Peek().Text == "else") {
        Next();
        Body(&s.Else);
      }
    } else if (t.Kind == TokName && t.Text == "while") {
      Next();
      s.Kind = StmtWhile;
      Expect("(");
      s.Value = Expression();
      Expect(")");
      Body(&s.Body);
    } else if (t.Kind == TokName && t.Text == "return") {
      Next();
      s.Kind = StmtReturn;
      s.Value = Expression();
      Expect(";");
    } else if (t.Kind == TokName && t.Text == "else") {
      Fail(t.Offset, "'else' without an 'if'");
      return;
    } else if (Accept("{")) {
      while (!Failed && Peek().Kind != TokEnd && Peek().Text != "}") Statement(out);
      Expect("}");
      return;
    } else if (Accept(";")) {
      return;
    } else if (t.Kind == TokName) {
      if (Tokens[Pos + 1].Text == "(") {
        Fail(t.Offset, "the value of '" + t.Text + "(...)' is not used; assign it or return it");
        return;
      }
      s.Kind = StmtAssign;
      s.Path = Path();
      if (Failed) return;
      static const char* const ops[] = {"+=", "-=", "*=", "/=", "="};
      bool found = false;
      for (uint8_t op = 0; op <= StepAssign && !found; ++op)
        if (Accept(ops[op])) {
          s.Op = op;
          found = true;
        }
      if (!found) {
        Unexpected("'=' or a compound assignment");
        return;
      }
      s.Value = Expression();
      Expect(";");
    } else {
      Unexpected("a statement");
      return;
    }
    if (!Failed) out->push_back(std::move(s));
  }

  void Body(std::vector<TStmt>* out) {
    if (Accept("{")) {
      while (!Failed && Peek().Kind != TokEnd && Peek().Text != "}") Statement(out);
      Expect("}");
    } else {
      Statement(out);
    }
  }

  TExprPtr Expression() { return Or(); }

  TExprPtr Or() {
    TDepthGuard guard(this);
    TExprPtr e = And();
    while (!Failed && Peek().Text == "||") {
      size_t offset = Next().Offset;
      e = Limit(MakeOr(std::move(e), And(), offset), offset);
    }
    return e;
  }
  TExprPtr And() {
    TExprPtr e = Equality();
    while (!Failed && Peek().Text == "&&") {
      size_t offset = Next().Offset;
      e = Limit(MakeAnd(std::move(e), Equality(), offset), offset);
    }
    return e;
  }
  TExprPtr Equality() {
    TExprPtr e = Relation();
    while (!Failed && (Peek().Text == "==" || Peek().Text == "!=")) {
      const TToken& t = Next();
      e = Limit(MakeCompare(t.Text == "==" ? StepJumpIfEqual : StepJumpIfNotEqual, std::move(e), Relation(), t.Offset), t.Offset);
    }
    return e;
  }
  TExprPtr Relation() {
    TExprPtr e = Additive();
    while (!Failed && Peek().Kind == TokPunct &&
           (Peek().Text == "<" || Peek().Text == ">" || Peek().Text == "<=" || Peek().Text == ">=")) {
      const TToken& t = Next();
      uint8_t kind = t.Text == "<"    ? StepJumpIfLess
                     : t.Text == ">"  ? StepJumpIfGreater
                     : t.Text == "<=" ? StepJumpIfLessOrEqual
                                      : StepJumpIfGreaterOrEqual;
      e = Limit(MakeCompare(kind, std::move(e), Additive(), t.Offset), t.Offset);
    }
    return e;
  }
  TExprPtr Additive() {
    TExprPtr e = Multiplicative();
    while (!Failed && Peek().Kind == TokPunct && (Peek().Text == "+" || Peek().Text == "-")) {
      const TToken& t = Next();
      e = Limit(MakeArith(t.Text == "+" ? StepAdd : StepSub, std::move(e), Multiplicative(), t.Offset), t.Offset);
    }
    return e;
  }
  TExprPtr Multiplicative() {
    TExprPtr e = Unary();
    while (!Failed && Peek().Kind == TokPunct && (Peek().Text == "*" || Peek().Text == "/")) {
      const TToken& t = Next();
      e = Limit(MakeArith(t.Text == "*" ? StepMul : StepDiv, std::move(e), Unary(), t.Offset), t.Offset);
    }
    return e;
  }
  TExprPtr Unary() {
    TDepthGuard guard(this);
    size_t offset = Peek().Offset;
    if (Failed) return MakeNumber(0, offset);
    if (Accept("-")) return MakeNeg(Unary(), offset);
    if (Accept("+")) return Unary();
    if (Accept("!")) return MakeNot(Unary(), offset);
    return Primary();
  }
  TExprPtr Primary() {
    const TToken& t = Peek();
    if (t.Kind == TokNumber) {
      Next();
      return MakeNumber(t.Number, t.Offset);
    }
    if (Accept("(")) {
      TExprPtr e = Expression();
      Expect(")");
      return e;
    }
    if (t.Kind == TokName && !IsKeyword(t.Text)) {
      if (Tokens[Pos + 1].Text == "(") {
        int function = FindFunction(t.Text);
        if (function < 0) {
          Fail(t.Offset, "unknown function '" + t.Text + "'");
          return MakeNumber(0, t.Offset);
        }
        size_t offset = t.Offset;
        Next();
        Next();
        auto call = std::make_unique<TExpr>();
        call->Kind = ExprCall;
        call->Op = static_cast<uint8_t>(function);
        call->Offset = offset;
        if (!Accept(")")) {
          do call->Adopt(Expression());
          while (!Failed && Accept(","));
          Expect(")");
        }
        if (!Failed && static_cast<int>(call->Args.size()) != Functions[function].Arity)
          Fail(offset, std::string("'") + Functions[function].Name + "' takes " + std::to_string(Functions[function].Arity) +
                           (Functions[function].Arity == 1 ? " argument, not " : " arguments, not ") +
                           std::to_string(call->Args.size()));
        return call;
      }
      auto ref = std::make_unique<TExpr>();
      ref->Kind = ExprRef;
      ref->Offset = t.Offset;
      ref->Path = Path();
      return ref;
    }
    Unexpected("a value");
    return MakeNumber(0, t.Offset);
  }
};

// ---- code generation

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
    for (size_t i = 0; i < Steps.size(); ++i)
      if (Steps[i].ClassId == ClassIdExpJump) Steps[i].Destination = Labels[JumpLabels[i]] - static_cast<int32_t>(i) - 1;
  }

 private:
  const TExprContext& Context;
  std::vector<TExprError>* Errors;
  std::vector<int32_t> Labels;
  std::vector<int> JumpLabels;  // by step index

  int NewLabel() {
    Labels.push_back(-1);
    return static_cast<int>(Labels.size()) - 1;
  }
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
        if (Resolve(e.Path, &e.Target)) Reference(ClassIdExpPropValue, e.Target);
        break;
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

  void JumpIfFalse(TExpr& e, int label) {
    switch (e.Kind) {
      case ExprCompare:
        Value(*e.Args[0]);
        Value(*e.Args[1]);
        Jump(ComplementJump(e.Op), label);
        break;
      case ExprAnd:
        JumpIfFalse(*e.Args[0], label);
        JumpIfFalse(*e.Args[1], label);
        break;
      case ExprOr: {
        int yes = NewLabel();
        JumpIfTrue(*e.Args[0], yes);
        JumpIfFalse(*e.Args[1], label);
        Place(yes);
        break;
      }
      case ExprNot: JumpIfTrue(*e.Args[0], label); break;
      case ExprNumber:
        if (!Truth(e.Number)) Jump(StepJumpAlways, label);
        break;
      default:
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

  void Statement(TStmt& s, int end) {
    switch (s.Kind) {
      case StmtAssign: {
        if (!Resolve(s.Path, &s.Target)) {
          Value(*s.Value);  // still report what is wrong in the value
          return;
        }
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
  std::vector<TToken> tokens;
  TSyntaxError syntax{0, ""};
  TProgram program;
  if (!Lex(source, &tokens, &syntax) || !TParser(std::move(tokens)).Program(&program, &syntax)) {
    errors->push_back({syntax.Offset, syntax.Message});
    return false;
  }
  size_t before = errors->size();
  TCodeGen generator(context, errors);
  generator.Program(program);
  if (errors->size() != before) return false;
  std::string problem;
  std::vector<TAuthNode*> made;
  if (!StepsToNodes(generator.Steps, context, &made, &problem)) {
    errors->push_back({0, problem});
    return false;
  }
  steps->insert(steps->end(), made.begin(), made.end());
  return true;
}
