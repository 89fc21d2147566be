// <Use Name="X"/>: a copy of a named command made at build time, with its errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/compiler.h"

namespace {

TCompileResult Compile(const std::string& xml) {
  TCompileOptions options;
  options.FileName = "game.xml";
  return CompileProject(xml, options);
}

std::string Group(const char* name) {
  return std::string("<LogicalGroup") + (name ? std::string(" Name=\"") + name + "\"" : "") +
         "><Children><Expression>Count = Count + Step.Value;</Expression>"
         "<Repeat Count=\"2\"><OnIteration><SpawnModel Model=\"Rock\"/></OnIteration></Repeat>"
         "</Children></LogicalGroup>";
}

std::string Game(const std::string& onBegin, const std::string& onUpdate) {
  return "<Application><Content><Model Name=\"Rock\"/></Content>"
         "<OnBegin><DefineVariable Name=\"Count\"/><DefineConstant Name=\"Step\" Value=\"2\"/>" +
         onBegin + "</OnBegin><OnUpdate>" + onUpdate + "</OnUpdate></Application>";
}

size_t Occurrences(const std::string& text, const std::string& word) {
  size_t count = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

TEST(Use, BuildsTheSameImageAsACopyWrittenOut) {
  // Copies in another list, in a nested list and inside a copy; the copies' references (the
  // variable, the constant, the model to spawn) point where the original's do.
  TCompileResult used = Compile(Game(Group("Wall"), "<Use Name=\"Wall\"/><Condition><Expression>1</Expression><OnTrue>"
                                                    "<Use Name=\"Wall\"/></OnTrue></Condition><Use Name=\"Twice\"/>") +
                                "");
  // A second group that uses the first, named after it in the file.
  TCompileResult nested = Compile(Game(Group("Wall") + "<LogicalGroup Name=\"Twice\"><Children><Use Name=\"Wall\"/>"
                                                       "<Use Name=\"Wall\"/></Children></LogicalGroup>",
                                       "<Use Name=\"Wall\"/><Use Name=\"Twice\"/>"));
  TCompileResult written = Compile(Game(Group("Wall") + "<LogicalGroup><Children>" + Group(nullptr) + Group(nullptr) +
                                            "</Children></LogicalGroup>",
                                        Group(nullptr) + "<LogicalGroup><Children>" + Group(nullptr) + Group(nullptr) +
                                            "</Children></LogicalGroup>"));
  ASSERT_TRUE(nested.Ok()) << FormatDiagnostic(nested.Errors[0]);
  ASSERT_TRUE(written.Ok()) << FormatDiagnostic(written.Errors[0]);
  EXPECT_EQ(nested.Image, written.Image);
  // The first form names Twice nowhere: one error, nothing built.
  ASSERT_FALSE(used.Ok());
  EXPECT_EQ(used.Errors.size(), 1u);

  // orva dump prints the copies as components of their own, without names.
  TDumpResult dump = DumpImage(nested.Image.data(), nested.Image.size());
  ASSERT_TRUE(dump.Ok) << dump.Error;
  EXPECT_EQ(Occurrences(dump.Text, "<LogicalGroup"), 8u) << dump.Text;
  EXPECT_EQ(Occurrences(dump.Text, "<Use"), 0u);
  EXPECT_EQ(Occurrences(dump.Text, "+= Constant1;"), 6u) << dump.Text;
}

TEST(Use, ErrorsSayWhereAndWhat) {
  struct TCase {
    std::string Xml;
    int Line, Column;
    const char* Message;
  };
  const std::string wall = Group("Wall");
  const TCase cases[] = {
      {Game(wall, "\n<Use Name=\"Wal\"/>"), 2, 12, "Use of an unknown name 'Wal'; did you mean 'Wall'?"},
      {Game("<LogicalGroup Name=\"Loop\"><Children>\n  <Use Name=\"Loop\"/></Children></LogicalGroup>", ""), 2, 14,
       "Use of 'Loop' would copy 'Loop' into itself"},
      // Indirectly: A holds a use of B, which holds a use of A.
      {Game("<LogicalGroup Name=\"A\"><Children>\n<Use Name=\"B\"/></Children></LogicalGroup>"
            "<LogicalGroup Name=\"B\"><Children><Use Name=\"A\"/></Children></LogicalGroup>",
            "<Use Name=\"A\"/>"),
       2, 12, "Use of 'B' would copy 'B' into itself"},
            // What the copy is, is checked where the Use stands.
      {Game(wall, "\n<Use Name=\"Rock\"/>"), 2, 1,
       "a Model in 'OnUpdate' does nothing there; models go in the application's Content and enter the game with SpawnModel"},
      {Game(wall, "\n<Use Name=\"Wall\" Count=\"2\"/>"), 2, 18, "a Use takes only a Name, not 'Count'"},
      {Game(wall, "\n<Use/>"), 2, 1, "a Use needs the Name of the command to copy"},
      {Game(wall, "\n<Use Name=\"Wall\"><Timer/></Use>"), 2, 18, "a Use holds nothing"},
      {"<Use Name=\"Wall\"/>", 1, 1,
       "a Use stands in a list of components (such as OnUpdate), in place of a copy of what it names"},
      {Game(wall, "\n<Use Name=\"App\"/>"), 2, 12, "Use cannot copy the root component"},
  };
  for (const TCase& c : cases) {
    TCompileResult result = Compile(c.Xml);
    ASSERT_FALSE(result.Ok()) << c.Xml;
    EXPECT_EQ(result.Errors[0].Line, c.Line) << c.Xml;
    EXPECT_EQ(result.Errors[0].Column, c.Column) << c.Xml;
    EXPECT_EQ(result.Errors[0].Message, c.Message) << c.Xml;
    EXPECT_EQ(result.Errors.size(), 1u) << c.Xml << "\n" << FormatDiagnostic(result.Errors.back());
  }
}

// A copy keeps the original's references: code in it that names the original's own parts acts
// on the original's. That builds (stored projects may mean it) but is warned of at the Use.
TEST(Use, ACopyWhoseCodeNamesTheOriginalsPartsIsWarnedOf) {
  const std::string counter =
      "<LogicalGroup Name=\"Tick\"><Children><DefineVariable Name=\"N\"/><Expression>N = N + 1;</Expression>"
      "</Children></LogicalGroup>";
  TCompileResult result = Compile(Game(counter, "\n  <Use Name=\"Tick\"/>"));
  ASSERT_TRUE(result.Ok()) << FormatDiagnostic(result.Errors[0]);
  ASSERT_EQ(result.Warnings.size(), 1u);
  EXPECT_EQ(result.Warnings[0].Line, 2);
  EXPECT_EQ(result.Warnings[0].Column, 3);
  EXPECT_NE(result.Warnings[0].Message.find("this copy of 'Tick' holds code or references that name properties of components "
                                            "inside 'Tick': the copy acts on the original's"),
            std::string::npos)
      << result.Warnings[0].Message;
  // Names of components outside the original are the same for every copy: no warning.
  EXPECT_TRUE(Compile(Game(Group("Wall"), "<Use Name=\"Wall\"/>")).Warnings.empty());
  // Code that reaches its model's properties: a copy in another model moves the first one.
  const std::string models =
      "<Application><Content><Model Name=\"A\"><OnUpdate><Expression Name=\"Right\">Position.X += 1;</Expression>"
      "<Use Name=\"Right\"/></OnUpdate></Model>\n<Model Name=\"B\"><OnUpdate><Use Name=\"Right\"/></OnUpdate></Model>"
      "</Content><OnBegin><SpawnModel Model=\"A\"/><SpawnModel Model=\"B\"/></OnBegin></Application>";
  TCompileResult moved = Compile(models);
  ASSERT_TRUE(moved.Ok());
  ASSERT_EQ(moved.Warnings.size(), 1u);  // the copy inside A itself acts on A, as meant
  EXPECT_EQ(moved.Warnings[0].Line, 2);
  EXPECT_NE(moved.Warnings[0].Message.find("properties of a Model 'A' around 'Right', which this copy is not inside"),
            std::string::npos)
      << moved.Warnings[0].Message;
}

TEST(Use, CopiesThatMultiplyEndWithAnErrorNotAllMemory) {
  // Each level doubles the one below: 2^40 copies if nothing stopped it.
  std::string groups = "<LogicalGroup Name=\"L0\"><Children><Expression>1</Expression></Children></LogicalGroup>";
  for (int level = 1; level <= 40; ++level) {
    std::string below = "<Use Name=\"L" + std::to_string(level - 1) + "\"/>";
    groups += "<LogicalGroup Name=\"L" + std::to_string(level) + "\"><Children>" + below + below + "</Children></LogicalGroup>";
  }
  TCompileResult result = Compile(Game(groups, "<Use Name=\"L40\"/>"));
  ASSERT_FALSE(result.Ok());
  EXPECT_NE(result.Errors[0].Message.find("copied components in all"), std::string::npos) << result.Errors[0].Message;
}

}  // namespace
