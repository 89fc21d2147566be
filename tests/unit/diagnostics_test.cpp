// The compiler's kinder messages: suggestions for misspellings, warnings, the order of messages.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "authoring/compiler.h"

namespace {

struct TMessageCase {
  const char* Xml;
  int Line, Column;
  const char* Message;  // the whole message
};

TCompileResult Compile(const std::string& xml, bool warningsAreErrors = false) {
  TCompileOptions options;
  options.FileName = "game.xml";
  options.WarningsAreErrors = warningsAreErrors;
  return CompileProject(xml, options);
}

void ExpectFirst(const std::vector<TDiagnostic>& list, const TMessageCase& c) {
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].Line, c.Line);
  EXPECT_EQ(list[0].Column, c.Column);
  EXPECT_EQ(list[0].Message, c.Message);
}

TEST(CompilerSuggestions, MisspellingsGetTheNearestKnownWord) {
  const TMessageCase cases[] = {
      {"<Modle/>", 1, 1, "unknown component class 'Modle'; did you mean 'Model'?"},
      {"<model/>", 1, 1, "unknown component class 'model'; did you mean 'Model'?"},
      {"<Model\n  Postion=\"0 0 0\"/>", 2, 3, "a Model has no property 'Postion'; did you mean 'Position'?"},
      {"<Timer><OnTimmer/></Timer>", 1, 8, "a Timer has no property 'OnTimmer'; did you mean 'OnTimer'?"},
      {"<LogicalGroup><Children><Model Name=\"Ship\"/>\n<SpawnModel Model=\"Shp\"/></Children></LogicalGroup>", 2, 20,
       "unknown name 'Shp'; did you mean 'Ship'?"},
      {"<LogicalGroup><Children><DefineVariable Name=\"Lives\"/>\n<Condition>Live &lt; 1</Condition></Children></LogicalGroup>",
       2, 12, "unknown name 'Live'; did you mean 'Lives'?"},
      {"<Model><OnUpdate><Expression>Positon.X = 1;</Expression></OnUpdate></Model>", 1, 30,
       "unknown name 'Positon'; did you mean 'Position'?"},
      {"<LogicalGroup><Children><Model Name=\"S\"/>\n<AnimatorSimple Target=\"S.Rotaton.X\"/></Children></LogicalGroup>", 2, 27,
       "'S' (a Model) has no property 'Rotaton'; did you mean 'Rotation'?"},
      {"<Condition>clmap(1, 2, 3)</Condition>", 1, 12, "unknown function 'clmap'; did you mean 'clamp'?"},
      {"<Condition>sine(1)</Condition>", 1, 12, "unknown function 'sine'; did you mean 'sin'?"},
      // Nothing near enough: no guess.
      {"<Condition>frobnicate(1)</Condition>", 1, 12, "unknown function 'frobnicate'"},
      {"<Model Wibble=\"1\"/>", 1, 8, "a Model has no property 'Wibble'"},
  };
  for (const TMessageCase& c : cases) {
    SCOPED_TRACE(c.Xml);
    ExpectFirst(Compile(c.Xml).Errors, c);
  }
}

TEST(CompilerOrder, ErrorsComeInLineAndColumnOrder) {
  // References and code are checked after the whole tree is read; their errors still sort in.
  TCompileResult result = Compile(
      "<LogicalGroup><Children>\n<SpawnModel Model=\"Nope\"/>\n<Condition>1 +</Condition>\n<Bogus/>\n"
      "<Timer Interval=\"q\"/><Timer Intervall=\"1\"/></Children></LogicalGroup>");
  std::vector<std::pair<int, int>> places;
  for (const TDiagnostic& error : result.Errors) places.emplace_back(error.Line, error.Column);
  EXPECT_EQ(places, (std::vector<std::pair<int, int>>{{2, 20}, {3, 15}, {4, 1}, {5, 18}, {5, 29}}));
}

TEST(CompilerOrder, EveryBrokenStatementOfACodeIsReported) {
  const char* xml =
      "<LogicalGroup><Children><DefineVariable Name=\"v\"/>\n<Expression>\n"
      "v = 1 +;\n"                   // line 3: a missing value
      "v = 2;\n"
      "if (v > 1) { v = ; v = 3; }\n"  // line 5: inside a block, the rest of the block is still read
      "v = )\n"                      // line 6
      "</Expression></Children></LogicalGroup>";
  TCompileResult result = Compile(xml);
  std::vector<std::pair<int, int>> places;
  for (const TDiagnostic& error : result.Errors) places.emplace_back(error.Line, error.Column);
  EXPECT_EQ(places, (std::vector<std::pair<int, int>>{{3, 8}, {5, 18}, {6, 5}}));
  // After a statement that cannot be read to its end, the text has ended: one error, not more.
  TCompileResult open = Compile("<Expression>if (1) { a = 1;</Expression>");
  ASSERT_EQ(open.Errors.size(), 1u);
  EXPECT_NE(open.Errors[0].Message.find("expected '}'"), std::string::npos);
  // A stray '}' is one error; the statements after it are still read.
  TCompileResult stray = Compile("<Expression>} x = ;</Expression>");
  EXPECT_EQ(stray.Errors.size(), 2u);
  // Deep nesting stays one error.
  TCompileResult deep = Compile("<Expression>" + std::string(3000, '{') + std::string(3000, '}') + "</Expression>");
  EXPECT_EQ(deep.Errors.size(), 1u);
}

}  // namespace
