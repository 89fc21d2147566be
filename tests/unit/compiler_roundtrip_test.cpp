// Images back to text: every fixture and demo survives build, dump and build byte for byte,
// the dump reads like a project, and no malformed image can make the dumper misbehave.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "authoring/compiler.h"
#include "core/reader.h"

namespace {

namespace fs = std::filesystem;

// Collects every .xml file under the fixtures folder and under the demos folder two levels up,
// recursing into subfolders; a folder that does not exist is skipped.
std::vector<fs::path> Projects() {
  std::vector<fs::path> paths;
  for (const fs::path& folder : {fs::path(ORVA_FIXTURES), fs::path(ORVA_FIXTURES) / "../../demos"}) {
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.path().extension() == ".xml") paths.push_back(entry.path());
  }
  return paths;
}

TEST(CompilerRoundTrip, EveryFixtureAndDemoBuildsDumpsAndRebuildsIdentically) {
  std::vector<fs::path> projects = Projects();
  // An empty list would pass every loop below without testing anything.
  ASSERT_FALSE(projects.empty());
  for (const fs::path& path : projects) {
    SCOPED_TRACE(path.string());
    TCompileResult first = CompileProjectFile(path.string(), true);
    for (const TDiagnostic& error : first.Errors) ADD_FAILURE() << FormatDiagnostic(error);
    if (!first.Ok()) continue;
    // The image goes back to project text, which must compile, as an application, to exactly the
    // first image.
    TDumpResult dump = DumpImage(first.Image.data(), first.Image.size());
    ASSERT_TRUE(dump.Ok) << dump.Error;
    TCompileOptions options;
    // The name only labels the diagnostics of the second build.
    options.FileName = path.filename().string() + " (dumped)";
    options.RequireApplication = true;
    TCompileResult second = CompileProject(dump.Text, options);
    for (const TDiagnostic& error : second.Errors) ADD_FAILURE() << FormatDiagnostic(error) << "\n" << dump.Text;
    EXPECT_TRUE(first.Image == second.Image) << dump.Text;
    // Code the compiler made decompiles to code, never to explicit steps.
    EXPECT_EQ(dump.Text.find("<ExpJump"), std::string::npos) << dump.Text;
    EXPECT_EQ(dump.Text.find("<ExpPropValue"), std::string::npos) << dump.Text;
  }
}

TEST(CompilerRoundTrip, DumpReadsLikeAProject) {
  TCompileResult built = CompileProject(R"(
    <Application Caption="A &quot;test&quot;&#10;two lines">
      <Declarations>
        <DefineVariable Name="Score"/>
      </Declarations>
      <OnUpdate>
        <Expression>Score += App.DeltaTime; if (Score &gt; 10) { Score = 0; }</Expression>
        <SpawnModel Model="Ship" Position="0.5 -1 1e-07"/>
        <Repeat><WhileExp>Iteration &lt; 3</WhileExp></Repeat>
      </OnUpdate>
      <Content>
        <Bitmap Name="Unreferenced" WidthCode="1">
          <Producers><BitmapRect Color="1 0.5 0 0.2"/><BitmapFromFile><PixelData>AQID</PixelData></BitmapFromFile></Producers>
        </Bitmap>
      </Content>
      <OnBegin><Model Name="Ship"><OnUpdate><Expression>Position.X = Position.X * 2;</Expression></OnUpdate></Model></OnBegin>
    </Application>)",
                                        {});
  ASSERT_TRUE(built.Ok()) << FormatDiagnostic(built.Errors.at(0));
  TDumpResult dump = DumpImage(built.Image.data(), built.Image.size());
  ASSERT_TRUE(dump.Ok) << dump.Error;
  // The expected dump shows what text cannot keep and what it normalises: names become Variable1
  // and Model1, the unreferenced Bitmap loses its name, App.DeltaTime reads DeltaTime, x = x * 2
  // becomes *=, WidthCode 1 reads Size32, OnBegin comes before OnUpdate, and the Repeat condition
  // is written as CDATA.
  EXPECT_EQ(dump.Text, R"(<Application Caption="A &quot;test&quot;&#10;two lines">
  <Declarations>
    <DefineVariable Name="Variable1"/>
  </Declarations>
  <OnBegin>
    <Model Name="Model1">
      <OnUpdate>
        <Expression>Position.X *= 2;</Expression>
      </OnUpdate>
    </Model>
  </OnBegin>
  <OnUpdate>
    <Expression>
      Variable1 += DeltaTime;
      if (Variable1 > 10) {
        Variable1 = 0;
      }
    </Expression>
    <SpawnModel Model="Model1" Position="0.5 -1 1e-07"/>
    <Repeat><![CDATA[Iteration < 3]]></Repeat>
  </OnUpdate>
  <Content>
    <Bitmap WidthCode="Size32">
      <Producers>
        <BitmapRect Color="1 0.5 0 0.2"/>
        <BitmapFromFile>
          <PixelData>
            AQID
          </PixelData>
        </BitmapFromFile>
      </Producers>
    </Bitmap>
  </Content>
</Application>
)");
}

// Steps the compiler would never make stay explicit, and still rebuild to the same bytes.
TEST(CompilerRoundTrip, UnusualStepsStayExplicit) {
  // The steps are given as explicit Exp elements inside the expression lists instead of as code
  // text.
  TCompileResult built = CompileProject(R"(
    <LogicalGroup><Children>
      <DefineVariable Name="V"/>
      <Expression><Expression>
        <ExpConstant Constant="1"/><ExpConstant Constant="2"/><ExpOpBinary Kind="0"/>
        <ExpJump Kind="9" Destination="-3"/><ExpPropValue Source="V"/><ExpFuncCall Kind="200"/>
      </Expression></Expression>
      <Condition><Expression>
        <ExpConstant Constant="1"/><ExpConstant Constant="2"/><ExpOpBinary/><ExpJump Kind="7"/>
      </Expression></Condition>
    </Children></LogicalGroup>)",
                                        {});
  ASSERT_TRUE(built.Ok()) << FormatDiagnostic(built.Errors.at(0));
  TDumpResult dump = DumpImage(built.Image.data(), built.Image.size());
  ASSERT_TRUE(dump.Ok) << dump.Error;
  EXPECT_NE(dump.Text.find("<ExpJump Kind=\"9\" Destination=\"-3\"/>"), std::string::npos) << dump.Text;
  // Present-but-default Kind and an unfolded constant sum cannot come from code either.
  EXPECT_NE(dump.Text.find("<ExpOpBinary Kind=\"OpAdd\"/>"), std::string::npos) << dump.Text;
  // The dump, explicit steps and all, must compile back to identical bytes.
  TCompileResult again = CompileProject(dump.Text, {});
  ASSERT_TRUE(again.Ok()) << FormatDiagnostic(again.Errors.at(0)) << dump.Text;
  EXPECT_TRUE(again.Image == built.Image) << dump.Text;
}

// Every scalar byte and the awkward floats print as text that reads back to the same bits.
TEST(CompilerRoundTrip, ScalarsAndFloatsSurviveAsText) {
  std::string xml = "<LogicalGroup><Children>";
  char number[32];
  // A volume of b/255 with six decimals for each byte 0..255, so every byte the scalar encoding
  // can hold appears once, in order.
  for (int b = 0; b < 256; ++b) {
    std::snprintf(number, sizeof number, "%.6f", b / 255.0);
    xml += std::string("<Sound Volume=\"") + number + "\"/>";
  }
  // Signed zero, float limits and specials of both signs, and decimals that a float cannot hold
  // exactly.
  for (const char* f : {"-0", "1e-45", "-1.17549435e-38", "3.4028235e38", "inf", "-inf", "nan", "-nan", "0.1", "16777217"})
    xml += std::string("<Timer Interval=\"") + f + "\"/>";
  TCompileResult built = CompileProject(xml + "</Children></LogicalGroup>", {});
  ASSERT_TRUE(built.Ok()) << FormatDiagnostic(built.Errors.at(0));
  // The scalar stream, after the ten floats, holds 0..255 in order.
  const std::vector<uint8_t>& image = built.Image;
  // Worked: size - 64 - 40 - 256 + 40 comes to size - 64 - 256, so the scalar bytes are the 256
  // bytes just before the 64-byte trailer.
  size_t scalars = image.size() - 64 - 40 - 256 + 40;
  for (int b = 0; b < 256; ++b) ASSERT_EQ(image[scalars + b], b);
  TDumpResult dump = DumpImage(built.Image.data(), built.Image.size());
  ASSERT_TRUE(dump.Ok) << dump.Error;
  // Rebuilding from the dumped text must restore every bit of these values.
  TCompileResult again = CompileProject(dump.Text, {});
  ASSERT_TRUE(again.Ok()) << FormatDiagnostic(again.Errors.at(0));
  EXPECT_TRUE(again.Image == built.Image) << dump.Text;
}

// Step lists too large to be code (a sum 20000 terms deep, a condition of 300 comparisons) dump
// as steps, without deep recursion.
TEST(CompilerRoundTrip, DeepStepListsStayExplicit) {
  // A left-leaning sum: constant 1, then 20000 pairs of (push 2, add), 40001 steps in all.
  std::string sum = "<Condition><Expression><ExpConstant Constant=\"1\"/>";
  for (int i = 0; i < 20000; ++i) sum += "<ExpConstant Constant=\"2\"/><ExpOpBinary/>";
  sum += "</Expression></Condition>";
  std::string nested = "<Condition><Expression>";
  for (int i = 0; i < 300; ++i)
    nested += "<ExpConstant/><ExpConstant/><ExpJump Kind=\"5\" Destination=\"" + std::to_string(3 * (299 - i)) + "\"/>";
  nested += "</Expression></Condition>";
  TCompileResult built = CompileProject("<LogicalGroup><Children>" + sum + nested + "</Children></LogicalGroup>", {});
  ASSERT_TRUE(built.Ok()) << FormatDiagnostic(built.Errors.at(0));
  TDumpResult dump = DumpImage(built.Image.data(), built.Image.size());
  ASSERT_TRUE(dump.Ok) << dump.Error;
  TCompileResult again = CompileProject(dump.Text, {});
  ASSERT_TRUE(again.Ok());
  EXPECT_TRUE(again.Image == built.Image);
}

// Conditions used as values inside conditions used as values: each level is read once, so a
// deep nest still decompiles to code instead of running out of the decompiler's budget.
TEST(CompilerRoundTrip, NestedConditionValuesDecompile) {
  std::string code = "App.Time";
  // Each round wraps the code once more, so after one round it reads -!App.Time, and after 40
  // rounds 40 pairs stand in front.
  for (int i = 0; i < 40; ++i) code = "-!" + code;
  TCompileResult built = CompileProject("<Application><OnUpdate><Condition>" + code + "</Condition></OnUpdate></Application>", {});
  ASSERT_TRUE(built.Ok()) << FormatDiagnostic(built.Errors.at(0));
  TDumpResult dump = DumpImage(built.Image.data(), built.Image.size());
  ASSERT_TRUE(dump.Ok) << dump.Error;
  // The whole nest must come back as code, with no explicit jump steps.
  EXPECT_EQ(dump.Text.find("<ExpJump"), std::string::npos) << dump.Text;
}

// Functions leave no trace in the image: the dump shows their bodies written out, built-ins by
// their names, a body of if/return as a choice of values (c ? a : b), and builds back to the
// same bytes.
TEST(CompilerRoundTrip, FunctionsDumpWrittenOutAndBuildBackTheSame) {
  const std::string project = R"(<Application><Declarations><DefineVariable Name="V"/><DefineVariable Name="W"/>
    <Function Name="Blend" Parameters="A, B, T">return A + (B - A) * T;</Function>
    <Function Name="Pick" Parameters="X">if (X &lt; 0) return 0; return X;</Function></Declarations>
    <OnUpdate><Expression>V = Blend(V, W, 0.5) * min(V, W) + max(V, W) + floor(W) + ceil(V) + round(W) + sign(V);</Expression>
    <Expression>W = Pick(V);</Expression></OnUpdate></Application>)";
  TCompileResult built = CompileProject(project, {});
  ASSERT_TRUE(built.Ok()) << FormatDiagnostic(built.Errors.at(0));
  TDumpResult dump = DumpImage(built.Image.data(), built.Image.size());
  ASSERT_TRUE(dump.Ok) << dump.Error;
  // Blend's body, written out at the call, reads back as the built-in mix, and the other built-ins
  // keep their names.
  EXPECT_NE(dump.Text.find("Variable1 = mix(Variable1, Variable2, 0.5) * min(Variable1, Variable2) + max(Variable1, Variable2) + "
                           "floor(Variable2) + ceil(Variable1) + round(Variable2) + sign(Variable1);"),
            std::string::npos)
      << dump.Text;
  // No Function declaration survives in the image, so none can appear in the dump.
  EXPECT_EQ(dump.Text.find("Function"), std::string::npos);
  // Pick's if/return body reads back as a ?: choice.
  EXPECT_NE(dump.Text.find("Variable2 = (Variable1 < 0 ? 0 : Variable1);"), std::string::npos) << dump.Text;  // Pick
  EXPECT_EQ(dump.Text.find("<ExpJump"), std::string::npos);
  TCompileResult again = CompileProject(dump.Text, {});
  ASSERT_TRUE(again.Ok()) << FormatDiagnostic(again.Errors.at(0));
  EXPECT_TRUE(again.Image == built.Image);
}

TEST(CompilerRoundTrip, PackedGamesAreDumpedFromTheirAppendedImage) {
  TCompileResult built = CompileProject("<Application Caption=\"Packed\"/>", {});
  ASSERT_TRUE(built.Ok());
  std::vector<uint8_t> game;
  for (int i = 0; i < 1000; ++i) game.push_back(0x90);  // stands in for the player
  for (uint8_t byte : built.Image) game.push_back(byte);
  // AppendMagic is written as the last four bytes, little-endian, after 1000 filler bytes of 0x90
  // and then the image; the dump must still give exactly the project.
  for (int i = 0; i < 4; ++i) game.push_back(static_cast<uint8_t>(static_cast<uint32_t>(AppendMagic) >> (8 * i)));
  TDumpResult dump = DumpImage(game.data(), game.size());
  ASSERT_TRUE(dump.Ok) << dump.Error;
  EXPECT_EQ(dump.Text, "<Application Caption=\"Packed\"/>\n");
}

TEST(CompilerRoundTrip, MalformedImagesAreErrors) {
  TCompileResult built = CompileProject(R"(
    <LogicalGroup><Children>
      <SpawnModel Model="M"/><Model Name="M" Position="1 2 3"/><KeyPress Keys="abc"/>
    </Children></LogicalGroup>)",
                                        {});
  ASSERT_TRUE(built.Ok());
  const std::vector<uint8_t> good = built.Image;
  // Writes value at `at` as a little-endian 32-bit word.
  auto setWord = [](std::vector<uint8_t>* image, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*image)[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  // Offset of stream type's size word in the 64-byte trailer, which ends with the image's length
  // word.
  auto trailer = [&](std::vector<uint8_t>* image, int type) { return image->size() - 64 + 4 * type; };
  struct TCase {
    const char* What;
    std::function<void(std::vector<uint8_t>*)> Damage;
    const char* Message;
  };
  // Byte 0 of the main stream is the root's class id and byte 2 its child count, in the layout
  // CompilerImage checks.
  const TCase cases[] = {
      {"too short", [](auto* image) { image->resize(40); }, "too short"},
      {"bad last word", [&](auto* image) { setWord(image, image->size() - 4, 7); }, "last word"},
      {"unknown class", [](auto* image) { (*image)[0] = 200; }, "unknown class id 200"},
      {"stream larger than the image", [&](auto* image) { setWord(image, trailer(image, PropString), 100000); },
       "larger than the image"},
      {"string runs past its stream", [&](auto* image) { setWord(image, trailer(image, PropString), 2); }, "ends before"},
      {"huge child count", [](auto* image) { (*image)[2] = 250; }, "children"},
      {"reference past the highest RefId",
       [&](auto* image) {
         // The component reference is the whole type-5 stream, just before the integers.
         size_t refs = image->size() - 64;
         // Walks back from the trailer over the sizes of the last stream down to the reference
         // stream, reading only the low byte of each size word, to reach the start of the
         // reference stream.
         for (int type = PropTypeCount - 1; type >= PropComponentRef; --type) refs -= (*image)[trailer(image, type)];
         setWord(image, refs, 9);
       },
       "RefId 9"},
      {"bytes after the root", [](auto* image) { image->insert(image->begin() + 3, 0); }, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Every case damages a fresh copy of the good image.
    std::vector<uint8_t> image = good;
    c.Damage(&image);
    TDumpResult dump = DumpImage(image.data(), image.size());
    EXPECT_FALSE(dump.Ok);
    EXPECT_NE(dump.Error.find(c.Message), std::string::npos) << dump.Error;
  }
}

}  // namespace
