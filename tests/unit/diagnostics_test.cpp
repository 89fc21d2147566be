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
      {"<Sound Osc1Waveform=\"WaveSqare\"/>", 1, 22,
       "'Osc1Waveform' takes one of WaveSquare, WaveSawtooth, WaveNoise or a number from 0 to 255, not 'WaveSqare'; did you "
       "mean 'WaveSquare'?"},
      // Nothing near enough: no guess.
      {"<Condition>frobnicate(1)</Condition>", 1, 12, "unknown function 'frobnicate'"},
      {"<Model Wibble=\"1\"/>", 1, 8, "a Model has no property 'Wibble'"},
  };
  for (const TMessageCase& c : cases) {
    SCOPED_TRACE(c.Xml);
    ExpectFirst(Compile(c.Xml).Errors, c);
  }
}

TEST(CompilerWarnings, LikelyMistakesWarnButStillBuild) {
  const TMessageCase cases[] = {
      {"<Sound\n  Osc1Waveform=\"9\"/>", 2, 17,
       "'Osc1Waveform' 9 has no name; the named values are WaveSquare (0), WaveSawtooth (1), WaveNoise (2)"},
      {"<DefineCollision Action=\"7\"/>", 1, 26,
       "'Action' 7 has no name; the named values are CollisionNotifyBoth (0), CollisionStopFirst (1), CollisionTestOnly (2)"},
      {"<KeyPress Keys=\"Left\"/>", 1, 17, "Keys is a string of characters, one for each key: did you mean '<'?"},
      {"<KeyPress Keys=\"Space\"/>", 1, 17, "Keys is a string of characters, one for each key: did you mean ' '?"},
      {"<KeyPress>\n<Keys> left, RIGHT </Keys></KeyPress>", 2, 8,
       "Keys is a string of characters, one for each key: did you mean '<>'?"},
      {"<KeyPress Keys=\"Escape\"/>", 1, 17, "Keys is a string of characters, one for each key: did you mean '&#27;'?"},
      {"<Application><OnBegin><DefineCollision Category1=\"1\"\n Category2=\"99\"/></OnBegin>"
       "<Content><Model Category=\"1\"/><Model Category=\"2\"/></Content></Application>",
       2, 13, "no model has Category 99, so 'Category2' never finds one (the models' categories: 1, 2)"},
  };
  for (const TMessageCase& c : cases) {
    SCOPED_TRACE(c.Xml);
    TCompileResult result = Compile(c.Xml);
    EXPECT_TRUE(result.Ok());
    EXPECT_FALSE(result.Image.empty());
    ExpectFirst(result.Warnings, c);
    if (!result.Warnings.empty()) {
      EXPECT_TRUE(result.Warnings[0].Warning);
    }
    // --Werror: the same message, now an error, and no image.
    TCompileResult strict = Compile(c.Xml, true);
    EXPECT_TRUE(strict.Image.empty());
    EXPECT_TRUE(strict.Warnings.empty());
    ASSERT_EQ(strict.Errors.size(), 1u);
    EXPECT_FALSE(strict.Errors[0].Warning);
    EXPECT_EQ(strict.Errors[0].Message, std::string(c.Message) + " [--Werror]");
    EXPECT_EQ(FormatDiagnostic(result.Warnings.at(0)),
              "game.xml:" + std::to_string(c.Line) + ":" + std::to_string(c.Column) + ": warning: " + c.Message);
  }
  // Names, named numbers and key characters give no warning; neither do words that are not keys.
  for (const char* xml : {"<Sound Osc1Waveform=\"2\" Volume=\"1\"/>", "<Sound Osc1Waveform=\"WaveNoise\" Volume=\"0.8\"/>", "<KeyPress Keys=\"&lt;&gt; \"/>",
                          "<KeyPress Keys=\"WASD\"/>", "<KeyPress Keys=\"L\"/>", "<Timer Interval=\"7\"/>",
                          "<Application><OnBegin><DefineCollision Category2=\"3\"/></OnBegin><Content><Model/>"
                          "<Model><Category>3</Category></Model></Content></Application>"}) {
    SCOPED_TRACE(xml);
    TCompileResult result = Compile(xml);
    EXPECT_TRUE(result.Ok());
    EXPECT_TRUE(result.Warnings.empty()) << FormatDiagnostic(result.Warnings.at(0));
  }
}

TEST(CompilerErrors, AModelOrABitmapInACommandListIsAnError) {
  const TMessageCase cases[] = {
      {"<Application><OnUpdate>\n  <Model/></OnUpdate></Application>", 2, 3,
       "a Model in 'OnUpdate' does nothing there; models go in the application's Content and enter the game with "
       "SpawnModel"},
      {"<Model><OnRender><Bitmap/></OnRender></Model>", 1, 18,
       "a Bitmap in 'OnRender' does nothing there; bitmaps go in the application's Content"},
      {"<Timer><OnTimer><LogicalGroup><Children/></LogicalGroup><Model/></OnTimer></Timer>", 1, 57,
       "a Model in 'OnTimer' does nothing there; models go in the application's Content and enter the game with "
       "SpawnModel"},
  };
  for (const TMessageCase& c : cases) {
    SCOPED_TRACE(c.Xml);
    ExpectFirst(Compile(c.Xml).Errors, c);
  }
  // Their places: the application's Content and a group's Children; and a model that is spawned
  // or a bitmap that is drawn with is used from wherever it sits.
  for (const char* xml : {"<Application><Content><Model/><Bitmap/></Content></Application>",
                          "<LogicalGroup><Children><Model/><Bitmap/></Children></LogicalGroup>",
                          "<Application><OnBegin><Model Name=\"Ship\"/><SpawnModel Model=\"Ship\"/></OnBegin></Application>",
                          "<Application><OnBegin><Bitmap Name=\"B\"/></OnBegin><Content><Material Texture=\"B\"/></Content></Application>"}) {
    SCOPED_TRACE(xml);
    EXPECT_TRUE(Compile(xml).Ok());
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
  TCompileResult stray = Compile("<Expression>v = 1 +; } } x = ;</Expression>");
  EXPECT_EQ(stray.Errors.size(), 4u);
  // The statements read whole are still checked for names beside the broken ones.
  TCompileResult mixed = Compile("<Expression>Foo = 1; Bar = pow(1); Baz = 2;</Expression>");
  std::vector<std::string> messages;
  for (const TDiagnostic& error : mixed.Errors) messages.push_back(error.Message);
  EXPECT_EQ(messages, (std::vector<std::string>{"unknown name 'Foo'", "'pow' takes 2 arguments, not 1",
                                                "unknown name 'Baz'"}));
  // A broken loop head: one error for it, none from its body.
  TCompileResult loop = Compile("<Expression>while ( { ; } ) ;</Expression>");
  EXPECT_EQ(loop.Errors.size(), 2u);
  // Deep nesting stays one error.
  TCompileResult deep = Compile("<Expression>" + std::string(3000, '{') + std::string(3000, '}') + "</Expression>");
  EXPECT_EQ(deep.Errors.size(), 1u);
}

TEST(CompilerMessages, ControlCharactersInNamesAreShownEscaped) {
  // A name that would clear the terminal and retitle it, as a project can spell it.
  TCompileResult result = Compile("<LogicalGroup><Children><SpawnModel Model=\"&#x1b;[2J&#x1b;]0;owned&#x7;\"/>"
                                  "</Children></LogicalGroup>");
  ASSERT_FALSE(result.Errors.empty());
  std::string shown = FormatDiagnostic(result.Errors[0]);
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  EXPECT_NE(shown.find("'\\x1b[2J\\x1b]0;owned\\x07'"), std::string::npos) << shown;
  TDiagnostic file{"dir\x1b/game.xml", 1, 2, "bad", false};
  EXPECT_EQ(FormatDiagnostic(file), "dir\\x1b/game.xml:1:2: error: bad");
}

}  // namespace
