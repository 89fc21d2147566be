// The tool chain's compiler: image layout, values, references, expressions, error reporting.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/compiler.h"
#include "authoring/expr_steps.h"
#include "authoring/image_parser.h"

namespace {

// Compiles with default options and records every diagnostic as a failure; after errors the image
// is empty.
std::vector<uint8_t> Compile(const std::string& xml) {
  TCompileResult result = CompileProject(xml, {});
  for (const TDiagnostic& error : result.Errors) ADD_FAILURE() << FormatDiagnostic(error);
  return result.Image;
}

// Appends value as four bytes, least significant first.
void PutInt(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}
// Appends the float's bit pattern as a little-endian word.
void PutFloat(std::vector<uint8_t>* out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutInt(out, bits);
}

// Assembles an image from its main stream and the value streams by type.
std::vector<uint8_t> Image(std::vector<uint8_t> main, const std::vector<std::vector<uint8_t>>& streams) {
  // The layout is the main stream, then the value streams in type order, then each stream's byte
  // size as a word in the same order, and last a word holding the length of everything before it:
  // a 12-byte main stream with 20 bytes of values ends in the word 12 + 20 + 4 * streams.size().
  std::vector<uint8_t> image = std::move(main);
  for (const auto& stream : streams) image.insert(image.end(), stream.begin(), stream.end());
  for (const auto& stream : streams) PutInt(&image, static_cast<uint32_t>(stream.size()));
  PutInt(&image, static_cast<uint32_t>(image.size()));
  return image;
}

TEST(CompilerImage, WritesTreeShapePresenceBitsAndTypeStreams) {
  std::vector<uint8_t> image = Compile(R"(
    <LogicalGroup>
      <Children>
        <BitmapRect Color="1 0 0.5 1" Rect="0 0 1 0.5"/>
        <KeyPress Keys="AB" RepeatDelay="0.25"/>
        <SpawnModel UseSpawnerPosition="true" Model="M"/>
        <Model Name="M" Position="1 2 3"/>
      </Children>
    </LogicalGroup>)");
  // LogicalGroup: Children present. BitmapRect: Color, Rect. KeyPress: Keys, RepeatDelay.
  // SpawnModel: Model and UseSpawnerPosition (bits 1 and 4). Model: 16 stored properties, so two
  // presence bytes: RefId (bit 0 of the first) and Position (bit 0 of the second).
  std::vector<uint8_t> main = {0, 0x02, 4, 2, 0x06, 40, 0x06, 9, 0x12, 7, 0x01, 0x01};
  std::vector<std::vector<uint8_t>> streams(PropTypeCount);
  PutFloat(&streams[PropFloat], 0.25f);
  for (float f : {0.0f, 0.0f, 1.0f, 0.5f}) PutFloat(&streams[PropRect], f);
  streams[PropColor] = {255, 0, 128, 255};
  streams[PropString] = {2, 'A', 'B'};
  // The SpawnModel's reference holds RefId 1, the same number written as the Model's own RefId in
  // the integer stream.
  PutInt(&streams[PropComponentRef], 1);
  PutInt(&streams[PropInteger], 1);
  for (float f : {1.0f, 2.0f, 3.0f}) PutFloat(&streams[PropVector3], f);
  // UseSpawnerPosition true is the single byte 255.
  streams[PropBoolean] = {255};
  EXPECT_EQ(image, Image(main, streams));
}

// Below 255 a count is one byte; 255 marks a 16-bit little-endian count that follows, so 254 takes
// one byte while 300 is written 255, 44, 1.
TEST(CompilerImage, ChildCountsOf255AndMoreUseASixteenBitCount) {
  for (int count : {254, 255, 300}) {
    std::string xml = "<LogicalGroup><Children>";
    for (int i = 0; i < count; ++i) xml += "<LogicalGroup/>";
    std::vector<uint8_t> image = Compile(xml + "</Children></LogicalGroup>");
    ASSERT_GT(image.size(), 5u);
    if (count < 255) {
      EXPECT_EQ(image[2], count);
      EXPECT_EQ(image[3], 0);  // the first child's class id
    } else {
      EXPECT_EQ(image[2], 255);
      EXPECT_EQ(image[3] | image[4] << 8, count);
    }
  }
}

// Each value as the image stores it, through the tool chain's own image parser.
TEST(CompilerImage, ValuesKeepTheirEncoding) {
  TAuthProject project;
  std::vector<uint8_t> image = Compile(R"(
    <LogicalGroup><Children>
      <Sound Volume="0.5" Length="-1.5e3" Osc2Active="false" Osc1Waveform="255"/>
      <BitmapRect Color="0.2 0.4 0.6"/>
      <KeyPress Keys=""/>
      <AnimatorSimple Target="" RepeatCount="-2147483648"/>
      <BitmapFromFile><PixelData>AAEC/w==</PixelData></BitmapFromFile>
      <BitmapFromFile><PixelData/></BitmapFromFile>
    </Children></LogicalGroup>)");
  std::string error;
  // The tool chain's own parser reads the bytes back into the authoring model, so every value is
  // seen as the image encodes it.
  ASSERT_TRUE(ParseImage(image.data(), image.size(), &project, &error)) << error;
  // The root's Values[1] is its Children list.
  const std::vector<TAuthNode*>& c = project.Root->Values[1].Children;
  ASSERT_EQ(c.size(), 6u);
  auto value = [](TAuthNode* node, const char* name) -> const TAuthValue& {
    return node->Values[node->Entry->FindProperty(name)];
  };
  // 0.5 * 255 = 127.5 rounds to 128.
  EXPECT_EQ(value(c[0], "Volume").Bytes[0], 128);
  EXPECT_EQ(value(c[0], "Length").Floats[0], -1500.0f);
  EXPECT_TRUE(value(c[0], "Osc2Active").Present);
  EXPECT_EQ(value(c[0], "Osc2Active").Bytes[0], 0);
  EXPECT_EQ(value(c[0], "Osc1Waveform").Bytes[0], 255);
  // 0.2, 0.4 and 0.6 times 255 give 51, 102 and 153.
  const uint8_t color[4] = {51, 102, 153, 255};  // three numbers give an opaque colour
  EXPECT_EQ(std::memcmp(value(c[1], "Color").Bytes, color, 4), 0);
  EXPECT_TRUE(value(c[2], "Keys").Present);
  EXPECT_EQ(value(c[2], "Keys").Text, "");
  EXPECT_TRUE(value(c[3], "Target").Present);
  // An empty Target is stored as present, but it refers to nothing.
  EXPECT_EQ(value(c[3], "Target").Target, nullptr);
  EXPECT_EQ(value(c[3], "RepeatCount").Integer, INT32_MIN);
  EXPECT_EQ(value(c[4], "PixelData").Binary, (std::vector<uint8_t>{0, 1, 2, 255}));
  EXPECT_TRUE(value(c[5], "PixelData").Present);
  // An empty PixelData is present with no bytes, which is not the same as leaving it out.
  EXPECT_TRUE(value(c[5], "PixelData").Binary.empty());
  EXPECT_FALSE(value(c[0], "Pan").Present);  // only what the text sets
}

TEST(CompilerImage, RefIdsGoToReferencedComponentsOnlyInTreeOrder) {
  TAuthProject project;
  std::vector<TDiagnostic> errors;
  ASSERT_TRUE(CompileProjectModel(R"(
    <LogicalGroup><Children>
      <StartAnimator Animator="Second"/>
      <AnimatorSimple Name="Unused"/>
      <AnimatorSimple Name="First" Target="First.FromValue"/>
      <AnimatorGroup Name="Second"/>
    </Children></LogicalGroup>)",
                                  {}, &project, &errors));
  const std::vector<TAuthNode*>& c = project.Root->Values[1].Children;
  // Only Second (named by StartAnimator) and First (named by its own Target) get RefIds, numbered
  // 1 and 2 in tree order; Unused keeps 0 with no RefId value stored, and the root gets none.
  EXPECT_EQ(project.Root->RefId, 0);
  EXPECT_EQ(c[1]->RefId, 0);
  EXPECT_FALSE(c[1]->Values[0].Present);
  EXPECT_EQ(c[2]->RefId, 1);
  EXPECT_EQ(c[3]->RefId, 2);
  EXPECT_EQ(c[3]->Values[0].Integer, 2);
}

// ---- expressions

struct TStepsOf {
  // Owns the nodes that Steps and Variable point into, so it must outlive them.
  TAuthProject Project;
  std::vector<TStep> Steps;
  TAuthNode* Variable[3] = {};
};

// Compiles `code` as the statements of an expression command beside variables a, b and c.
void CompileCode(const std::string& code, TStepsOf* out) {
  std::vector<TDiagnostic> errors;
  std::string xml = R"(<LogicalGroup><Children>
      <DefineVariable Name="a"/><DefineVariable Name="b"/><DefineVariable Name="c"/>
      <Expression><![CDATA[)" + code + "]]></Expression></Children></LogicalGroup>";
  // Variables are children 0..2 and the expression command is child 3; the step nodes in its
  // Values[1] list are converted to TStep one by one, in order.
  ASSERT_TRUE(CompileProjectModel(xml, {}, &out->Project, &errors)) << FormatDiagnostic(errors.at(0));
  const std::vector<TAuthNode*>& children = out->Project.Root->Values[1].Children;
  for (int i = 0; i < 3; ++i) out->Variable[i] = children[i];
  for (TAuthNode* node : children[3]->Values[1].Children) {
    TStep step;
    ASSERT_TRUE(NodeToStep(node, &step));
    out->Steps.push_back(step);
  }
}

struct TExpected {
  int32_t ClassId;
  int Kind = 0;  // operator, jump or function code; variable index for references
  float Number = 0;  // constant; jump distance
};

// Matches step by step: constants by value, variable references by node and property 1, jumps by
// kind and distance, and any other step by its kind alone.
void ExpectSteps(const TStepsOf& compiled, const std::vector<TExpected>& expected) {
  ASSERT_EQ(compiled.Steps.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const TStep& s = compiled.Steps[i];
    const TExpected& e = expected[i];
    ASSERT_EQ(s.ClassId, e.ClassId);
    switch (e.ClassId) {
      case ClassIdExpConstant: EXPECT_EQ(s.Constant, e.Number); break;
      case ClassIdExpPropValue:
      case ClassIdExpPropPtr:
        EXPECT_EQ(s.Ref.Node, compiled.Variable[e.Kind]);
        EXPECT_EQ(s.Ref.PropId, 1);
        break;
      case ClassIdExpJump:
        EXPECT_EQ(s.Kind, e.Kind);
        EXPECT_EQ(s.Destination, static_cast<int32_t>(e.Number));
        break;
      default: EXPECT_EQ(s.Kind, e.Kind);
    }
  }
}

// Indexes into TStepsOf::Variable for a, b and c.
enum { A = 0, B = 1, C = 2 };
constexpr int32_t Ptr = ClassIdExpPropPtr, Val = ClassIdExpPropValue, Op = ClassIdExpOpBinary,
                  Jmp = ClassIdExpJump, Const = ClassIdExpConstant, Call = ClassIdExpFuncCall;

TEST(CompilerExpression, AssignmentOfASumIsFiveSteps) {
  TStepsOf compiled;
  CompileCode("a = b + c;", &compiled);
  // Pointer to a, the values of b and c, add (kind 0), then assign (kind 4).
  ExpectSteps(compiled, {{Ptr, A}, {Val, B}, {Val, C}, {Op, 0}, {Op, 4}});
}

TEST(CompilerExpression, ConditionValueIsSevenSteps) {
  TStepsOf compiled;
  CompileCode("a < b", &compiled);
  // Trace: jump kind 4 skips 2 steps when a < b fails, landing on Const 0; otherwise Const 1 runs
  // and Jmp 0 skips 1 step over Const 0. Distances count from the step after the jump, and Jmp 7
  // ends the code with the value.
  ExpectSteps(compiled, {{Val, A}, {Val, B}, {Jmp, 4, 2}, {Const, 0, 1}, {Jmp, 0, 1}, {Const, 0, 0}, {Jmp, 7, 0}});
}

TEST(CompilerExpression, ControlFlowAndOperators) {
  struct TCase {
    const char* Code;
    std::vector<TExpected> Steps;
  };
  // Worked: -b compiles as b * -1; (1 + 2) * -4 / 8 folds to -1.5; the loop's back jump is step 8
  // with distance -9, landing on 8 + 1 - 9 = 0; if (1 < 2) keeps only its body, while if (0) keeps
  // its body behind an unconditional jump of 3.
  const TCase cases[] = {
      {"a -= 2;", {{Ptr, A}, {Val, A}, {Const, 0, 2}, {Op, 1}, {Op, 4}}},
      {"a = -b * 3;", {{Ptr, A}, {Val, B}, {Const, 0, -1}, {Op, 2}, {Const, 0, 3}, {Op, 2}, {Op, 4}}},
      {"a = (1 + 2) * -4 / 8;", {{Ptr, A}, {Const, 0, -1.5f}, {Op, 4}}},
      {"a = clamp(b, 0, rnd());", {{Ptr, A}, {Val, B}, {Const, 0, 0}, {Call, 4}, {Call, 11}, {Op, 4}}},
      {"if (a >= b) a = 1;", {{Val, A}, {Val, B}, {Jmp, 1, 3}, {Ptr, A}, {Const, 0, 1}, {Op, 4}}},
      {"if (a == b) { a = 1; } else { a = 2; }",
       {{Val, A}, {Val, B}, {Jmp, 5, 4}, {Ptr, A}, {Const, 0, 1}, {Op, 4}, {Jmp, 0, 3}, {Ptr, A}, {Const, 0, 2}, {Op, 4}}},
      {"while (a < 10) a += 1;",
       {{Val, A}, {Const, 0, 10}, {Jmp, 4, 6}, {Ptr, A}, {Val, A}, {Const, 0, 1}, {Op, 0}, {Op, 4}, {Jmp, 0, -9}}},
      // a || b: a true jumps over b's test to the body; b false skips the body.
      {"if (a || b != c) a = 0;",
       {{Val, A}, {Const, 0, 0}, {Jmp, 5, 3}, {Val, B}, {Val, C}, {Jmp, 6, 3}, {Ptr, A}, {Const, 0, 0}, {Op, 4}}},
      {"if (!(a > b) && c) return 1;",
       {{Val, A}, {Val, B}, {Jmp, 2, 5}, {Val, C}, {Const, 0, 0}, {Jmp, 6, 2}, {Const, 0, 1}, {Jmp, 7, 0}}},
      {"return a; a = 1;", {{Val, A}, {Jmp, 7, 3}, {Ptr, A}, {Const, 0, 1}, {Op, 4}}},
      {"if (1 < 2) a = 1; if (0) b = 1;", {{Ptr, A}, {Const, 0, 1}, {Op, 4}, {Jmp, 0, 3}, {Ptr, B}, {Const, 0, 1}, {Op, 4}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    TStepsOf compiled;
    CompileCode(c.Code, &compiled);
    ExpectSteps(compiled, c.Steps);
  }
}

TEST(CompilerExpression, NamesResolveToOwnPropertiesThenEnclosingThenNamed) {
  TAuthProject project;
  std::vector<TDiagnostic> errors;
  ASSERT_TRUE(CompileProjectModel(R"(
    <LogicalGroup><Children>
      <Model Name="Ship" Position="0 0 0">
        <OnUpdate><Expression>Position.Y = Velocity.Z + Other.Position.X + Speed + App2.Duration;</Expression></OnUpdate>
      </Model>
      <Model Name="Other"/>
      <DefineConstant Name="Speed" Value="2"/>
      <AnimatorGroup Name="App2"/>
      <MeshExpression>Vertex.X = Vertex.Y;</MeshExpression>
    </Children></LogicalGroup>)",
                                  {}, &project, &errors))
      << FormatDiagnostic(errors.at(0));
  const std::vector<TAuthNode*>& c = project.Root->Values[1].Children;
  TAuthNode* ship = c[0];
  TAuthNode* code = ship->Values[ship->Entry->FindProperty("OnUpdate")].Children[0];
  std::vector<TStep> steps;
  for (TAuthNode* node : code->Values[1].Children) {
    steps.emplace_back();
    ASSERT_TRUE(NodeToStep(node, &steps.back()));
  }
  // Nine steps: a pointer to Position.Y, the values of Velocity.Z, Other.Position.X, Speed and
  // App2.Duration, and the operators between them, so steps 0, 1, 2, 4 and 6 are the references.
  // Index is the vector element, or 0 for a plain number.
  ASSERT_EQ(steps.size(), 9u);
  auto expect = [&](size_t i, TAuthNode* node, const char* property, int index) {
    SCOPED_TRACE(i);
    EXPECT_EQ(steps[i].Ref.Node, node);
    EXPECT_EQ(steps[i].Ref.PropId, node->Entry->FindProperty(property));
    EXPECT_EQ(steps[i].Ref.Index, index);
  };
  expect(0, ship, "Position", 1);
  expect(1, ship, "Velocity", 2);
  expect(2, c[1], "Position", 0);
  expect(4, c[2], "Value", 0);
  expect(6, c[3], "Duration", 0);
  TAuthNode* mesh = c[4];
  // Inside a MeshExpression, Vertex resolves to the mesh node itself, and its X is element index
  // 0.
  std::vector<TAuthNode*>& own = mesh->Values[mesh->Entry->FindProperty("Expression")].Children;
  ASSERT_EQ(own.size(), 3u);
  TStep target;
  ASSERT_TRUE(NodeToStep(own[0], &target));
  EXPECT_EQ(target.Ref.Node, mesh);
  EXPECT_EQ(target.Ref.Index, 0);
}

// ---- errors

struct TErrorCase {
  const char* Xml;
  int Line, Column;
  const char* Message;  // a part of the message
};

TEST(CompilerErrors, ReportFileLineAndColumn) {
  const TErrorCase cases[] = {
      {"<Bogus/>", 1, 1, "unknown component class 'Bogus'"},
      {"<LogicalGroup>\n  <Children>\n    <Timer Intervall=\"1\"/></Children></LogicalGroup>", 3, 12, "has no property 'Intervall'"},
      {"<LogicalGroup><Children>\n<Timer Interval=\"1 2\"/></Children></LogicalGroup>", 2, 18, "needs a number"},
      {"<LogicalGroup><Children>\n<Timer Interval=\"x\"/></Children></LogicalGroup>", 2, 18, "'x' is not a number"},
      {"<Sound Volume=\"1.5\"/>", 1, 16, "out of range"},
      {"<BitmapRect Color=\"0 0 2 1\"/>", 1, 24, "out of range"},
      {"<Sound Osc1Waveform=\"256\"/>", 1, 22, "out of range"},
      {"<AnimatorSimple RepeatCount=\"2147483648\"/>", 1, 30, "needs a whole number"},
      {"<AnimatorSimple Smooth=\"yes\"/>", 1, 25, "needs true or false"},
      {"<LogicalGroup><Children><Model Name=\"A\"/>\n  <Model Name=\"A\"/></Children></LogicalGroup>", 2, 16,
       "duplicate name 'A' (first given at line 1)"},
      {"<Model Name=\"2x\"/>", 1, 14, "not an identifier"},
      {"<Model Name=\"App\"/>", 1, 14, "reserved"},
      {"<SpawnModel Model=\"Nobody\"/>", 1, 20, "unknown name 'Nobody'"},
      {"<LogicalGroup><Children><SpawnModel Model=\"T\"/><Timer Name=\"T\"/></Children></LogicalGroup>", 1, 44,
       "'Model' must name a Model, not a Timer"},
      {"<Model><States>\n  <Timer/></States></Model>", 2, 3, "'States' holds ModelState components, not a Timer"},
      {"<LogicalGroup><Children><Model Name=\"S\"/>\n<AnimatorSimple Target=\"S.Positio.X\"/></Children></LogicalGroup>", 2,
       27, "'S' (a Model) has no property 'Positio'"},
      {"<LogicalGroup><Children><Model Name=\"S\"/>\n<AnimatorSimple Target=\"S.Position\"/></Children></LogicalGroup>", 2,
       27, "'Position' has 3 elements"},
      {"<LogicalGroup><Children><Model Name=\"S\"/>\n<AnimatorSimple Target=\"S.Position.W\"/></Children></LogicalGroup>",
       2, 36, "no element 'W'"},
      {"<LogicalGroup><Children><Model Name=\"S\"/>\n<AnimatorSimple Target=\"S.Category\"/></Children></LogicalGroup>", 2,
       27, "not a number"},
      {"<Model RefId=\"3\"/>", 1, 8, "RefId is assigned by the compiler"},
      {"<Repeat Iteration=\"3\"/>", 1, 9, "run-time property"},
      {"<Timer Interval=\"1\" Interval=\"2\"/>", 1, 21, "'Interval' is given twice"},
      {"<Timer Interval=\"1\"><Interval>2</Interval></Timer>", 1, 21, "'Interval' is given twice"},
      {"<Timer><OnTimer>text</OnTimer></Timer>", 1, 17, "text is not allowed"},
      {"<Timer>code</Timer>", 1, 8, "text is not allowed in a Timer"},
      {"<Model Position=1/>", 1, 17, "malformed XML"},
      {"<Model/><Model/>", 1, 9, "single root"},
      {"<Application><OnBegin>\n  <Application/></OnBegin></Application>", 2, 3, "only the root component may be an Application"},
      {"<BitmapFromFile><PixelData>AA*A</PixelData></BitmapFromFile>", 1, 30, "malformed base64"},
      {"<BitmapFromFile><PixelData File=\"x.raw\"/></BitmapFromFile>", 1, 34, "needs a project file on disk"},
      {"<KeyPress><Keys>\n\n  x</Keys><Foo/></KeyPress>", 3, 11, "has no property 'Foo'"},
      // Code: the offending token, mapped through entities and CDATA back to the source.
      {"<LogicalGroup><Children><DefineVariable Name=\"v\"/>\n<Expression>v = 1 +;</Expression></Children></LogicalGroup>",
       2, 20, "expected a value but found ';'"},
      {"<Condition>v &lt; 1 )</Condition>", 1, 21, "expected an operator but found ')'"},
      {"<Condition><![CDATA[\n  1 <\n  2 # 3]]></Condition>", 3, 5, "unexpected character '#'"},
      {"<Condition>1 ? 2</Condition>", 1, 17, "expected ':'"},
      {"<Repeat WhileExp=\"Iteration &lt; 3 &amp;&amp; Foo\"/>", 1, 47, "unknown name 'Foo'"},
      {"<Expression>x = 1</Expression>", 1, 18, "expected ';'"},
      {"<Expression>if (1) { a = 1; </Expression>", 1, 29, "expected '}' but found the end of the text"},
      {"<Expression>sin(1);</Expression>", 1, 13, "is not used"},
      {"<Condition>pow(1)</Condition>", 1, 12, "'pow' takes 2 arguments, not 1"},
      {"<Condition>foo(1)</Condition>", 1, 12, "unknown function 'foo'"},
      {"<Condition>1e39</Condition>", 1, 12, "too large"},
      {"<Condition>App.Time</Condition>", 1, 12, "'App' names the application, and the root is not one"},
      {"<Model><OnUpdate><Expression>Position = 1;</Expression></OnUpdate></Model>", 1, 30, "'Position' has 3 elements"},
      {"<Model><OnUpdate><Expression>Position.X.Y = 1;</Expression></OnUpdate></Model>", 1, 41, "unexpected '.Y'"},
      {"<Model><OnUpdate><Expression>Scale[3] = 1;</Expression></OnUpdate></Model>", 1, 35, "index 3 is out of range"},
      // A raw '<' in code: where it stands, and what to write instead.
      {"<Condition>1 < 2</Condition>", 1, 14, "a '<' in code is written &lt; (and '&' &amp;), or put the code in a CDATA section"},
      {"<LogicalGroup><Children>\n<Condition>1 <x</Condition></LogicalGroup>", 2, 14, "a '<' in code is written &lt;"},
      // Functions: errors at the call, or in the definition once however often it is called.
      {"<LogicalGroup><Children><Function Name=\"F\" Parameters=\"X\">\n  X * F(X)</Function>"
       "<Condition>F(1)</Condition></Children></LogicalGroup>",
       2, 7, "'F' calls itself (directly or through other functions)"},
      {"<LogicalGroup><Children><Function Name=\"F\" Parameters=\"X\">G(X)</Function>\n"
       "<Function Name=\"G\" Parameters=\"X\">1 + F(X)</Function></Children></LogicalGroup>",
       2, 39, "'F' calls itself (directly or through other functions)"},
      {"<LogicalGroup><Children><Function Name=\"Blend\" Parameters=\"A, B\">A + B</Function>\n"
       "<Condition>Blend(1)</Condition></Children></LogicalGroup>",
       2, 12, "'Blend' takes 2 arguments, not 1"},
      {"<LogicalGroup><Children><Function Name=\"Blend\" Parameters=\"A\">A</Function>\n"
       "<Condition>Blnd(1)</Condition></Children></LogicalGroup>",
       2, 12, "unknown function 'Blnd'; did you mean 'Blend'?"},
      {"<Condition>mn(1, 2)</Condition>", 1, 12, "unknown function 'mn'; did you mean 'min'?"},
      {"<LogicalGroup><Children><DefineVariable Name=\"Speed\"/>\n<Function Name=\"F\" Parameters=\"A, Speed\">A</Function>"
       "</Children></LogicalGroup>",
       2, 35, "the parameter 'Speed' of 'F' has the name of a component"},
      {"<LogicalGroup><Children><Function Name=\"Sq\" Parameters=\"X\">X * X</Function>\n"
       "<Condition>Sq(1 + rnd())</Condition></Children></LogicalGroup>",
       2, 15, "this argument draws a random number, and 'Sq' reads its parameter 'X' 2 times"},
      {"<LogicalGroup><Children><DefineVariable Name=\"V\"/><Function Name=\"F\" Parameters=\"X\">\nV = X; return X;</Function>"
       "</Children></LogicalGroup>",
       2, 1, "its body holds 'if', 'else' and 'return', not assignments or loops"},
      {"<LogicalGroup><Children><Function Name=\"F\" Parameters=\"X\">\nif (X > 0) return 1;</Function>"
       "</Children></LogicalGroup>",
       2, 1, "'F' can end without returning a value"},
      {"<LogicalGroup><Children><Function Name=\"F\" Parameters=\"X\">X + Nope</Function></Children></LogicalGroup>", 1,
       63, "unknown name 'Nope'"},
      {"<LogicalGroup><Children><Function Name=\"min\" Parameters=\"X\">X</Function></Children></LogicalGroup>", 1, 41,
       "'min' is a built-in function"},
      {"<LogicalGroup><Children><Timer Name=\"T\"/>\n<Function Name=\"T\">1</Function></Children></LogicalGroup>", 2, 17,
       "duplicate name 'T' (first given at line 1)"},
      {"<LogicalGroup><Children><Timer Name=\"T\"/>\n<Condition>T(1)</Condition></Children></LogicalGroup>", 2, 12,
       "'T' is a component, not a function"},
  };
  // Each case compiles under the name game.xml and checks the first error only: no image, then its
  // file, its 1-based line and column, and that its message contains the given text.
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.Xml);
    TCompileOptions options;
    options.FileName = "game.xml";
    TCompileResult result = CompileProject(c.Xml, options);
    EXPECT_TRUE(result.Image.empty());
    ASSERT_FALSE(result.Errors.empty());
    const TDiagnostic& error = result.Errors[0];
    EXPECT_EQ(error.File, "game.xml");
    EXPECT_EQ(error.Line, c.Line);
    EXPECT_EQ(error.Column, c.Column);
    EXPECT_NE(error.Message.find(c.Message), std::string::npos) << error.Message;
  }
}

TEST(CompilerErrors, SeveralPerRunInSourceOrderAndFormattedForEditors) {
  TCompileOptions options;
  options.FileName = "g.xml";
  TCompileResult result = CompileProject(
      "<LogicalGroup><Children>\n<Bogus/>\n<Timer Interval=\"q\"/>\n<SpawnModel Model=\"Nope\"/>\n"
      "<Expression>1 +</Expression></Children></LogicalGroup>",
      options);
  ASSERT_EQ(result.Errors.size(), 4u);
  EXPECT_EQ(FormatDiagnostic(result.Errors[0]), "g.xml:2:1: error: unknown component class 'Bogus'");
  EXPECT_EQ(result.Errors[1].Line, 3);
  EXPECT_EQ(result.Errors[2].Line, 4);
  EXPECT_EQ(result.Errors[3].Line, 5);
}

TEST(CompilerErrors, ColumnsCountCharactersNotBytes) {
  // Worked: each é is two bytes in UTF-8, so Bad starts at byte 23 but at character 21.
  TCompileResult result = CompileProject("<KeyPress Keys=\"\xC3\xA9\xC3\xA9\" Bad=\"1\"/>", {});
  ASSERT_EQ(result.Errors.size(), 1u);
  EXPECT_EQ(result.Errors[0].Column, 21);
}

TEST(CompilerErrors, DeepNestingIsAnErrorNotACrash) {
  // 5000 nested parentheses, a 3000-term sum and 3000 nested XML elements must each end in an
  // error instead of exhausting the stack.
  std::string code = "a = " + std::string(5000, '(') + "1" + std::string(5000, ')') + ";";
  TCompileResult deepCode = CompileProject("<Expression>" + code + "</Expression>", {});
  ASSERT_FALSE(deepCode.Errors.empty());
  EXPECT_NE(deepCode.Errors[0].Message.find("nested too deeply"), std::string::npos);
  std::string chain = "<Condition>1";
  for (int i = 0; i < 3000; ++i) chain += " + App.Time";
  TCompileResult longCode = CompileProject("<Application><OnUpdate>" + chain + "</Condition></OnUpdate></Application>", {});
  ASSERT_FALSE(longCode.Errors.empty());
  EXPECT_NE(longCode.Errors[0].Message.find("too long"), std::string::npos);
  std::string xml;
  for (int i = 0; i < 3000; ++i) xml += "<LogicalGroup><Children>";
  TCompileResult deepXml = CompileProject(xml + "</Children></LogicalGroup>", {});
  ASSERT_FALSE(deepXml.Errors.empty());
}

// ---- binary data from files

class CompilerFiles : public ::testing::Test {
 protected:
  std::string Dir;
  // A fresh directory under /tmp for each test, holding pixels.raw, plus a second file in its
  // parent directory that the project must not be able to read.
  void SetUp() override {
    char pattern[] = "/tmp/orva_compiler_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Dir = pattern;
    std::ofstream(Dir + "/pixels.raw", std::ios::binary).write("\x01\x02\x03", 3);
    std::ofstream(Dir + "/../orva_outside.raw", std::ios::binary).write("secret", 6);
  }
  // Removes the test directory and the file written into its parent.
  void TearDown() override { std::system(("rm -rf '" + Dir + "' /tmp/orva_outside.raw").c_str()); }
  // Writes a one-element project into the directory and compiles it from disk, so File paths
  // resolve against that directory.
  TCompileResult Build(const std::string& file) {
    std::ofstream(Dir + "/game.xml") << "<BitmapFromFile><PixelData File=\"" << file << "\"/></BitmapFromFile>";
    return CompileProjectFile(Dir + "/game.xml", false);
  }
};

TEST_F(CompilerFiles, BinaryDataComesFromAFileBesideTheProject) {
  TCompileResult result = Build("pixels.raw");
  ASSERT_TRUE(result.Ok()) << FormatDiagnostic(result.Errors.at(0));
  // Binary stream: int32 size 3, then the bytes.
  std::vector<uint8_t> tail(result.Image.end() - 64 - 7, result.Image.end() - 64);
  EXPECT_EQ(tail, (std::vector<uint8_t>{3, 0, 0, 0, 1, 2, 3}));
}

TEST_F(CompilerFiles, FilesOutsideTheProjectFolderAreRefused) {
  // A path leading out of the folder, an absolute path and a missing file each give exactly one
  // error at column 34, where the File value starts.
  for (const char* file : {"../orva_outside.raw", "/etc/passwd", "missing.raw"}) {
    SCOPED_TRACE(file);
    TCompileResult result = Build(file);
    ASSERT_EQ(result.Errors.size(), 1u);
    EXPECT_EQ(result.Errors[0].Column, 34);
  }
  // A symbolic link inside the folder that points outside it is refused too.
  ASSERT_EQ(symlink("/etc/passwd", (Dir + "/link.raw").c_str()), 0);
  EXPECT_FALSE(Build("link.raw").Ok());
}

}  // namespace

namespace {

// Calls are written out in place: a project with functions builds the very image of the same
// project with every call replaced by its body by hand, wherever the function stands and
// whichever code calls it (model code, BitmapExpression, mesh and implicit code, conditions).
TEST(CompilerFunctions, CallsBuildTheImageOfTheirBodiesWrittenOut) {
  // Functions are declared in Declarations, in a Producers list and inside the very code that
  // calls them; Ground calls Blend, and Above and Low take no parameters.
  const std::string withFunctions = R"(<Application>
  <Declarations>
    <DefineVariable Name="V"/>
    <Function Name="Blend" Parameters="A, B, T">return A + (B - A) * T;</Function>
    <Function Name="Ground" Parameters="X">Blend(0.2, 0.6, X) + 0.1 * sin(X * 6)</Function>
  </Declarations>
  <Content>
    <Bitmap Name="Tex"><Producers>
      <Function Name="Shade" Parameters="K">K * K + 1</Function>
      <BitmapExpression>
        <Function Name="Above">Y > Ground(X)</Function>
        <Expression>Pixel.R = Above(); Pixel.G = Shade(Y);</Expression>
      </BitmapExpression>
    </Producers></Bitmap>
    <Mesh Name="M"><Producers><MeshSphere/>
      <MeshExpression><Expression>Vertex.Y = Ground(Vertex.X);</Expression></MeshExpression>
      <MeshImplicit><Functions><ImplicitExpression>
        <Expression>return Blend(X, Y, Z) - 1;</Expression>
      </ImplicitExpression></Functions></MeshImplicit>
    </Producers></Mesh>
    <Model Name="Ship"><OnUpdate>
      <Function Name="Low">Position.Y &lt; Ground(Position.X)</Function>
      <Condition>Low() || V == Ground(2)</Condition>
      <Expression>V = max(V, Ground(Position.X)); Position.Y = Blend(Position.Y, Ground(V), 0.5);</Expression>
    </OnUpdate></Model>
  </Content>
</Application>)";
  // Each call is replaced in place by its body with the arguments put in, so Ground(Vertex.X)
  // becomes 0.2 + (0.6 - 0.2) * Vertex.X + 0.1 * sin(Vertex.X * 6); max(V, ...) is spelled as this
  // clamp form, because the images must match byte for byte.
  const std::string writtenOut = R"(<Application>
  <Declarations>
    <DefineVariable Name="V"/>
  </Declarations>
  <Content>
    <Bitmap Name="Tex"><Producers>
      <BitmapExpression>
        <Expression>Pixel.R = Y > 0.2 + (0.6 - 0.2) * X + 0.1 * sin(X * 6); Pixel.G = Y * Y + 1;</Expression>
      </BitmapExpression>
    </Producers></Bitmap>
    <Mesh Name="M"><Producers><MeshSphere/>
      <MeshExpression><Expression>Vertex.Y = 0.2 + (0.6 - 0.2) * Vertex.X + 0.1 * sin(Vertex.X * 6);</Expression></MeshExpression>
      <MeshImplicit><Functions><ImplicitExpression>
        <Expression>return X + (Y - X) * Z - 1;</Expression>
      </ImplicitExpression></Functions></MeshImplicit>
    </Producers></Mesh>
    <Model Name="Ship"><OnUpdate>
      <Condition>Position.Y &lt; 0.2 + (0.6 - 0.2) * Position.X + 0.1 * sin(Position.X * 6) || V == 0.2 + (0.6 - 0.2) * 2 + 0.1 * sin(2 * 6)</Condition>
      <Expression>
        V = -clamp(-V, -1 / 0 - V * V, -(0.2 + (0.6 - 0.2) * Position.X + 0.1 * sin(Position.X * 6)));
        Position.Y = Position.Y + (0.2 + (0.6 - 0.2) * V + 0.1 * sin(V * 6) - Position.Y) * 0.5;
      </Expression>
    </OnUpdate></Model>
  </Content>
</Application>)";
  std::vector<uint8_t> built = Compile(withFunctions);
  ASSERT_FALSE(built.empty());
  EXPECT_TRUE(built == Compile(writtenOut));
}

// A body of if/else and return is a value chosen by its conditions, in any expression.
TEST(CompilerFunctions, IfAndReturnInABodyChooseAValue) {
  // (Code in a CDATA section needs no &lt;.)
  const std::string body = R"(<Function Name="Step" Parameters="X"><![CDATA[
      if (X < 0) return -1; else if (X == 0) return 0;
      return X * 2;]]></Function>)";
  const std::string chosen = "<LogicalGroup><Children><DefineVariable Name=\"R\"/>" + body +
                             "<Expression>R = 10 + Step(-3) + Step(0) * 100 + Step(4) * 1000;</Expression></Children></LogicalGroup>";
  // Constant arguments fold every condition away.
  const std::string folded =
      "<LogicalGroup><Children><DefineVariable Name=\"R\"/><Expression>R = 10 + -1 + 0 * 100 + 8 * 1000;</Expression>"
      "</Children></LogicalGroup>";
  // Step(-3) takes the first return, -1; Step(0) takes the second, 0; Step(4) falls through to 4 *
  // 2 = 8, which gives the folded text.
  EXPECT_TRUE(Compile(chosen) == Compile(folded));
}

}  // namespace
