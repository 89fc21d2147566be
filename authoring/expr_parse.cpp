/*
 * Turns source text into a TProgram in two passes: Lex cuts the whole text into tokens ending with
 * one TokEnd token, then TParser walks them by recursive descent, with one method per precedence
 * level from the conditional down to primaries. All parser methods share Pos, Failed, Error and
 * FailPos. The first Fail of a statement sticks, and later steps see Failed and return early with
 * a placeholder. Text with no ';', '{' or keyword is parsed as a single expression. Otherwise it
 * is parsed as statements, and Recover skips a failed statement so that several errors can be
 * collected.
 */
#include "authoring/expr_parse.h"

#include "authoring/diagnostics.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {


// Counted by TDepthGuard in Statement, Expression, Or and Unary, the methods through which any
// nesting recurses.
constexpr int MaxNesting = 200;  // deeper code is surely a mistake, and the parser recurses

enum TTokenKind : uint8_t { TokEnd, TokNumber, TokName, TokPunct };

struct TToken {
  TTokenKind Kind = TokEnd;
  std::string Text;
  size_t Offset = 0;
  float Number = 0;
};

// Lex takes the first entry that matches, so two-character operators must come before their
// one-character prefixes; with "=" before "==", "a == b" would lex as two '='.
const char* const Puncts[] = {"+=", "-=", "*=", "/=", "<=", ">=", "==", "!=", "&&", "||", "(", ")", "{", "}",
                              "[", "]", ";", ",", ".", "=", "+", "-", "*", "/", "<", ">", "!", "?", ":"};

// On success, `tokens` ends with exactly one TokEnd whose offset is the text's length; Peek and
// Next rely on it to never index past the end. On failure, only `error` describes the first
// problem.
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
    // A '.' right after an operand is the property separator, so "x.5" lexes as x, '.', 5, while
    // ".5" at the start or after an operator is the number 0.5.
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
      // An 'e' without digits after it is given back, and the check below then refuses it: "1e"
      // gives "malformed number '1e'".
      if (i < src.size() && (src[i] == 'e' || src[i] == 'E')) {
        size_t mark = i++;
        if (i < src.size() && (src[i] == '+' || src[i] == '-')) ++i;
        if (i < src.size() && std::isdigit(static_cast<unsigned char>(src[i]))) {
          while (i < src.size() && std::isdigit(static_cast<unsigned char>(src[i]))) ++i;
        } else {
          i = mark;
        }
      }
      // The message shows the digits and the one offending character, so "12ab" is reported as
      // '12a'.
      if (i < src.size() && (std::isalpha(static_cast<unsigned char>(src[i])) || src[i] == '_')) {
        *error = {start, "malformed number '" + std::string(src.substr(start, i + 1 - start)) + "'"};
        return false;
      }
      token.Kind = TokNumber;
      token.Text = std::string(src.substr(start, i - start));
      // strtof sets ERANGE on overflow and on underflow; only an infinite result is refused, so a
      // tiny number like 1e-50 is kept as strtof rounds it.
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
        // A non-printable byte is shown as two hex digits, so byte 200 appears as "\xc8".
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

  // Makes sure a false answer always comes with an error: in the expression form, or when recovery
  // stopped without collecting errors, the single pending error is added here.
  bool Program(TProgram* program, std::vector<TSyntaxError>* errors) {
    TSyntaxError first{0, ""};
    if (!Program(program, &first, errors)) {
      if (errors->empty()) errors->push_back(first);
      return false;
    }
    return true;
  }

 private:
  bool Program(TProgram* program, TSyntaxError* error, std::vector<TSyntaxError>* errors) {
    bool statements = false;
    for (const TToken& t : Tokens)
      if (t.Text == ";" || t.Text == "{" || (t.Kind == TokName && IsKeyword(t.Text))) statements = true;
    // An empty or all-comment text gives an empty program and succeeds.
    if (Tokens.size() == 1) return true;  // nothing but the end
    if (!statements) {
      program->IsExpression = true;
      program->Expression = Expression();
      if (Failed) return Report(error);
      // An expression followed by an assignment operator is reported at the end of the text, so "x
      // = 1" gets "expected ';'" rather than "expected an operator".
      if (Peek().Text == "=" || Peek().Text == "+=" || Peek().Text == "-=" || Peek().Text == "*=" || Peek().Text == "/=")
        return Report(error, Tokens.back().Offset, "expected ';' at the end of the statement");
      // Leftover tokens after a whole expression, as in "a b", give "expected an operator but
      // found 'b'".
      if (Peek().Kind != TokEnd) Unexpected("an operator");
      return !Failed || Report(error);
    }
    while (Peek().Kind != TokEnd) {
      Statement(&program->Statements);
      if (Failed && !Recover()) break;
    }
    // The loop may stop on an error that Recover declined to keep, and it is appended last, so the
    // errors stay in text order.
    if (Failed) Recovered.push_back(Error);
    if (Recovered.empty()) return true;
    *errors = std::move(Recovered);
    return false;
  }

  std::vector<TToken> Tokens;
  // Index of the current token; Next never moves it past the final TokEnd.
  size_t Pos = 0;
  int Depth = 0;
  // Set by the first Fail and cleared only by Recover; while set, Fail ignores later errors.
  bool Failed = false;
  TSyntaxError Error{0, ""};
  std::vector<TSyntaxError> Recovered;  // errors of statements skipped to go on parsing
  size_t FailPos = 0;                   // the token at which the error was found

  // After a statement failed: keeps its error and skips to where the next statement can start
  // (past a ';' or a whole '{...}', or before the '}' that ends the enclosing block). Answers
  // false when the text has ended, where nothing more can be learned.
  bool Recover() {
    // Nothing can be skipped once the text has ended, so the error stays pending for the caller.
    if (Peek().Kind == TokEnd || Tokens[FailPos].Kind == TokEnd) return false;
    Recovered.push_back(Error);
    Failed = false;
    // From where the error was found: the failed statement may have read on past it.
    Pos = FailPos;
    // Counts braces opened after the failure point, so that a whole '{...}' met while skipping is
    // passed over.
    int depth = 0;
    while (Peek().Kind != TokEnd) {
      bool punct = Peek().Kind == TokPunct;
      const std::string& text = Peek().Text;
      if (punct && text == "{") {
        ++depth;
      } else if (punct && text == "}") {
        if (depth == 0) {
          // At the top level no Block waits for a '}', so it is consumed; inside a block it is
          // left for that Block's Expect("}").
          if (Depth == 0) Next();  // a stray '}' at the top closes nothing
          return true;
        }
        if (--depth == 0) {
          Next();
          return true;
        }
      } else if (punct && text == ";" && depth == 0) {
        Next();
        return true;
      }
      Next();
    }
    return true;
  }

  const TToken& Peek() const { return Tokens[Pos]; }
  // Returns the current token and moves on, but stays on the final TokEnd. The reference stays
  // valid because Tokens is not resized during parsing.
  const TToken& Next() { return Tokens[Pos < Tokens.size() - 1 ? Pos++ : Pos]; }
  bool Accept(const char* punct) {
    if (Peek().Kind == TokPunct && Peek().Text == punct) {
      ++Pos;
      return true;
    }
    return false;
  }

  static std::string Describe(const TToken& t) { return t.Kind == TokEnd ? "the end of the text" : "'" + t.Text + "'"; }

  // FailPos records the token position at the first error, where Recover later resumes.
  void Fail(size_t offset, std::string message) {
    if (Failed) return;
    Failed = true;
    FailPos = Pos;
    Error = {offset, std::move(message)};
  }
  void Unexpected(const std::string& wanted) { Fail(Peek().Offset, "expected " + wanted + " but found " + Describe(Peek())); }
  void Expect(const char* punct) {
    if (!Accept(punct)) Unexpected(std::string("'") + punct + "'");
  }
  // A tree deeper than MaxExprDepth is reported at the operator's offset. The tree is still
  // returned so that callers can unwind normally.
  TExprPtr Limit(TExprPtr e, size_t offset) {
    if (e->Depth > MaxExprDepth)
      Fail(offset, "the expression is too long: more than " + std::to_string(MaxExprDepth) + " operations deep");
    return e;
  }
  // Both overloads answer false so that a caller can write `return Report(...)`.
  bool Report(TSyntaxError* error, size_t offset, std::string message) {
    *error = {offset, std::move(message)};
    return false;
  }
  bool Report(TSyntaxError* error) {
    *error = Error;
    return false;
  }

  // Counts active recursion on construction and undoes it on every return. Going past MaxNesting
  // only sets Failed, and Statement and Unary check Failed to stop recursing.
  struct TDepthGuard {
    TParser* P;
    explicit TDepthGuard(TParser* p) : P(p) {
      if (++P->Depth > MaxNesting) P->Fail(P->Peek().Offset, "the code is nested too deeply");
    }
    ~TDepthGuard() { --P->Depth; }
  };

  // Expects the current token to be a name, as its callers check. It reads name(.name)* with an
  // optional [index].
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
      // Only plain digits up to 255 are accepted: "a[3]" is accepted, while "a[1.5]", "a[1e2]" and
      // "a[300]" are refused.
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
      Block(out);
      return;
    } else if (Accept(";")) {
      return;
    } else if (t.Kind == TokName) {
      // Pos + 1 is in range because a name is never the final TokEnd. A bare call statement such
      // as "f(1);" is refused because its value would be lost.
      if (Tokens[Pos + 1].Text == "(") {
        Fail(t.Offset, "the value of '" + t.Text + "(...)' is not used; assign it or return it");
        return;
      }
      s.Kind = StmtAssign;
      s.Path = Path();
      if (Failed) return;
      // s.Op is the index of the matched operator in ops, and the loop takes StepAssign as the
      // last index.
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
    // A statement with an error is dropped, so the program holds only statements that parsed
    // completely.
    if (!Failed) out->push_back(std::move(s));
  }

  // The statements after a '{', and the '}'.
  void Block(std::vector<TStmt>* out) {
    if (Failed) return;  // the statement that holds the block recovers
    while (Peek().Kind != TokEnd && Peek().Text != "}") {
      Statement(out);
      // When the text ended during recovery, the error stays pending in Failed, and the enclosing
      // statement's caller handles it.
      if (Failed && !Recover()) return;
    }
    Expect("}");
  }

  // The body of if, else or while is either a braced block or a single statement.
  void Body(std::vector<TStmt>* out) {
    if (Failed) return;
    if (Accept("{")) {
      Block(out);
    } else {
      Statement(out);
    }
  }

  // "c ? a : b", below every other operator and grouping to the right.
  TExprPtr Expression() {
    TDepthGuard guard(this);
    TExprPtr e = Or();
    if (Failed || Peek().Text != "?") return e;
    // The no-branch calls Expression again, so "a ? b : c ? d : e" groups as a ? b : (c ? d : e).
    size_t offset = Next().Offset;
    TExprPtr yes = Expression();
    Expect(":");
    TExprPtr no = Expression();
    return Limit(MakeSelect(std::move(e), std::move(yes), std::move(no), offset), offset);
  }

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
  // The binary levels loop instead of recursing, so they group to the left: "a - b - c" is (a - b)
  // - c.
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
    // Gives callers a placeholder tree once parsing has failed, so that no method ever gets a null
    // tree.
    if (Failed) return MakeNumber(0, offset);
    if (Accept("-")) return MakeNeg(Unary(), offset);
    // A unary plus adds no node: "+x" is x itself.
    if (Accept("+")) return Unary();
    if (Accept("!")) return MakeNot(Unary(), offset);
    return Primary();
  }
  TExprPtr Primary() {
    // This reference into Tokens stays valid after Next, so t.Number and t.Offset can be read
    // after moving on.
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
        // Other names are the project's functions or the built-in ones made of the machine's,
        // which the inliner expands; it says what is wrong with an unknown one.
        int function = FindFunction(t.Text);
        size_t offset = t.Offset;
        Next();
        // Skips both the name and its '('.
        Next();
        auto call = std::make_unique<TExpr>();
        call->Kind = ExprCall;
        // A name that FindFunction does not know keeps its text for the later inlining pass.
        call->Op = function < 0 ? NamedCall : static_cast<uint8_t>(function);
        if (function < 0) call->Name = t.Text;
        call->Offset = offset;
        // An immediate ')' is an empty argument list, as in "f()".
        if (!Accept(")")) {
          do call->Adopt(Expression());
          while (!Failed && Accept(","));
          Expect(")");
        }
        // Only the machine's own functions are checked here. A function of arity 2 given 3
        // arguments reports "takes 2 arguments, not 3".
        if (!Failed && function >= 0 && static_cast<int>(call->Args.size()) != Functions[function].Arity)
          Fail(offset, std::string("'") + Functions[function].Name + "' takes " + std::to_string(Functions[function].Arity) +
                           (Functions[function].Arity == 1 ? " argument, not " : " arguments, not ") +
                           std::to_string(call->Args.size()));
        return call;
      }
      auto ref = std::make_unique<TExpr>();
      ref->Kind = ExprRef;
      ref->Offset = t.Offset;
      // A keyword such as 'if' in value position skips this branch and gets "expected a value".
      ref->Path = Path();
      return ref;
    }
    Unexpected("a value");
    return MakeNumber(0, t.Offset);
  }
};

}  // namespace

// A lexing failure gives exactly one error. Otherwise the parser fills `program` and any errors.
bool ParseProgram(std::string_view source, TProgram* program, std::vector<TSyntaxError>* errors) {
  std::vector<TToken> tokens;
  TSyntaxError error{0, ""};
  if (!Lex(source, &tokens, &error)) {
    errors->push_back(error);
    return false;
  }
  return TParser(std::move(tokens)).Program(program, errors);
}
