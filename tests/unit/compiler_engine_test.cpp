// The tool chain against the engine itself: images the compiler writes are read by the engine's
// reader, and compiled code runs on the expression machine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/catalog.h"
#include "authoring/compiler.h"
#include "core/reader.h"
#include "expr/expression.h"
#include "math/random.h"

namespace {

// Reads a whole compiled image back through the engine's reader, giving no class for the root
// (FixturesAndDemosLoad passes the Application class there). The caller owns the returned tree and
// must Destroy it.
TNuComponent* Load(const std::vector<uint8_t>& image) {
  TNuInputStream stream(image.data(), static_cast<int32_t>(image.size()), false);
  return ReadProject(&stream, nullptr, "compiled image");
}

// Looks up the named property on the component's class and reads the list pointer kept in that
// field, so the name must be a component-list property of that class.
TNuComponentList* ListOf(TNuComponent* component, const char* name) {
  const TNuProperty* property = FindPropertyByName(GetProperties(component), name);
  return *PropertyField<TNuComponentList*>(component, property);
}

// ---- every class through the whole chain

// A concrete registered class that a reference or list member of `refClass` may be.
const TClassEntry* ConcreteClass(const TNuClass* refClass) {
  // Scans ids upward and answers the first registered entry that is refClass or derives from it.
  // Ids with no entry are skipped, a null refClass accepts the first entry found, and null comes
  // back when nothing matches.
  for (int32_t id = 0; id < CatalogSize(); ++id) {
    const TClassEntry* entry = FindClassById(id);
    if (entry && (!refClass || ClassIsA(entry->Class, refClass))) return entry;
  }
  return nullptr;
}

// Maps a default in 0..1 to the byte the image keeps for it, rounding to nearest: 0.5 gives
// lround(127.5) = 128.
uint8_t DefaultByte(float value) { return static_cast<uint8_t>(std::lround(value * 255.0f) & 0xFF); }

// Nine significant digits are enough for any float to read back exactly. The read-back checks pass
// the same sum through Parsed, so both sides compare the float this text stands for.
std::string Number(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}
// The float the text of Number(value) stands for.
float Parsed(double value) { return std::strtof(Number(value).c_str(), nullptr); }

TEST(CompilerEngine, EveryStoredPropertyOfEveryClassReadsBackAsWritten) {
  // Other tests in this program may register classes of their own past the engine's 70.
  ASSERT_GE(CatalogSize(), 70);
  // Named targets for references come first; then one component per class, every stored
  // property set to something other than its default.
  std::string targets, tested, applicationXml;
  // One entry per concrete class that some reference points at, in first-use order; an entry's
  // index is the suffix of its target's name, so a class always maps to the same Rn.
  std::vector<const TClassEntry*> targetClasses;
  // Answers the target name for a reference member and adds one <Class Name="Rn"/> to targets the
  // first time its class is needed: the first reference adds and answers R0, and a later reference
  // to the same class answers R0 again.
  auto targetFor = [&](const TNuClass* refClass) {
    const TClassEntry* entry = ConcreteClass(refClass);
    for (size_t i = 0; i < targetClasses.size(); ++i)
      if (targetClasses[i] == entry) return "R" + std::to_string(i);
    targetClasses.push_back(entry);
    targets += "<" + entry->ElementName + " Name=\"R" + std::to_string(targetClasses.size() - 1) + "\"/>";
    return "R" + std::to_string(targetClasses.size() - 1);
  };
  // Only the first 70 ids are tested, so classes that other tests register later are left out.
  for (int32_t id = 0; id < 70; ++id) {
    const TClassEntry* entry = FindClassById(id);
    ASSERT_NE(entry, nullptr) << "class id " << id;
    std::string attributes, elements;
    // Starts at 1, skipping property 0, the RefId, which the compiler assigns and which project
    // text may not set.
    for (int32_t p = 1; p < entry->PropertyCount(); ++p) {
      const TNuProperty* property = entry->Property(p);
      // NotStored properties never reach the image, so they are neither written here nor checked
      // below.
      if (property->NotStored) continue;
      const TPropertyValue& d = property->Default;
      std::string name = property->Name, value;
      switch (property->PropType) {
        case PropFloat: value = Number(d.Floats[0] + 1.25); break;
        // Worked: a default of 0 gives byte 0, then (0 + 100) % 256 = 100, written as 100/255; a
        // default of 1 gives 255, then 355 % 256 = 99. Each value lands on a whole byte, so it
        // survives the byte encoding and still differs from the default.
        case PropScalar: value = Number(((DefaultByte(d.Floats[0]) + 100) % 256) / 255.0); break;
        case PropRect:
          // Each element gets a different offset (1.5, 2.5, 3.5, 4.5), so elements stored in the
          // wrong order would also fail the check.
          for (int i = 0; i < 4; ++i) value += Number(d.Floats[i] + i + 1.5) + " ";
          break;
        case PropVector3:
          for (int i = 0; i < 3; ++i) value += Number(d.Floats[i] + 0.5 * (i + 1)) + " ";
          break;
        case PropColor:
          // The per-channel offset 50 + 20 * i wraps modulo 256, so every channel moves to a byte
          // other than its default, with a different shift in each channel.
          for (int i = 0; i < 4; ++i) value += Number(((DefaultByte(d.Floats[i]) + 50 + 20 * i) % 256) / 255.0) + " ";
          break;
        case PropString: value = "Text" + std::to_string(id); break;
        // The sum is made in 64 bits so the addition itself cannot overflow.
        case PropInteger: value = std::to_string(static_cast<int64_t>(d.Integer) + 7); break;
        case PropByte: value = std::to_string((d.Byte + 1) % 256); break;
        // Writes the opposite of the default, so a property that is dropped reads back as its
        // default and fails.
        case PropBoolean: value = d.Byte ? "false" : "true"; break;
        case PropComponentRef: value = targetFor(property->RefClass); break;
        // Names the Z element of model P's Position, which the read-back check expects as element
        // index 2.
        case PropPropertyRef: value = "P.Position.Z"; break;
        // Binary, expression and list members are written as child elements, not attributes, so
        // each skips the attribute append with continue; AQID is the base64 text of the bytes 1,
        // 2, 3.
        case PropBinary: elements += "<" + name + ">AQID</" + name + ">"; continue;
        // "V = 1;" compiles to three steps (pointer to V, constant 1, assignment), the count
        // checked at read-back.
        case PropExpression: elements += "<" + name + ">V = 1;</" + name + ">"; continue;
        case PropComponentList: {
          const TClassEntry* member = ConcreteClass(property->RefClass);
          ASSERT_NE(member, nullptr) << entry->ElementName << "." << name;
          // One empty child of the first concrete class the list accepts.
          elements += "<" + name + "><" + member->ElementName + "/></" + name + ">";
          continue;
        }
        // A property type with no case here fails the test, so a new type must be added to both
        // switches.
        default: ADD_FAILURE() << entry->ElementName << "." << name << " has type " << int(property->PropType); continue;
      }
      attributes += " " + name + "=\"" + value + "\"";
    }
    const std::string element =
        "<" + entry->ElementName + attributes + ">" + elements + "</" + entry->ElementName + ">\n";
    // Only the root may be the application: it is tested as a project of its own.
    if (id == ClassIdApplication) applicationXml = element;
    else tested += element;
  }
  // The root's Children: V at 0, model P at 1, the group of Rn targets at 2, then the tested
  // components from index 3 in class-id order.
  std::string xml = "<LogicalGroup><Children><DefineVariable Name=\"V\"/><Model Name=\"P\"/>"
                    "<LogicalGroup><Children>" + targets + "</Children></LogicalGroup>\n" + tested +
                    "</Children></LogicalGroup>";
  TCompileResult built = CompileProject(xml, {});
  // Every error is reported before the assertion stops the test, so one run shows all the broken
  // properties.
  for (const TDiagnostic& error : built.Errors) ADD_FAILURE() << FormatDiagnostic(error);
  ASSERT_TRUE(built.Ok());

  // The application is compiled as a project of its own, because only a root may be an
  // Application.
  TCompileResult builtApplication = CompileProject(applicationXml, {});
  for (const TDiagnostic& error : builtApplication.Errors) ADD_FAILURE() << FormatDiagnostic(error);
  ASSERT_TRUE(builtApplication.Ok());

  TNuComponent* root = Load(built.Image);
  TNuComponent* application = Load(builtApplication.Image);
  TNuComponentList* children = ListOf(root, "Children");
  // Three fixed children plus the 69 classes other than the application.
  ASSERT_EQ(children->Count, 3 + 69);
  TNuComponent* model = children->At(1);
  TNuComponentList* targetList = ListOf(children->At(2), "Children");
  ASSERT_EQ(targetList->Count, static_cast<int32_t>(targetClasses.size()));
  for (int32_t id = 0; id < 70; ++id) {
    const TClassEntry* entry = FindClassById(id);
    // Components whose id follows the application's sit one slot earlier, because the application
    // is not among the children: with ClassIdApplication = k, id k + 1 is at child 3 + k.
    TNuComponent* c = id == ClassIdApplication ? application : children->At(3 + id - (id > ClassIdApplication));
    SCOPED_TRACE(entry->ElementName);
    ASSERT_EQ(c->GetClass(), entry->Class);
    // No tested component is referenced by name, and only referenced components receive RefIds, so
    // each must read back 0.
    EXPECT_EQ(c->RefId, 0);
    TNuPropertyList* properties = GetProperties(c);
    for (int32_t p = 1; p < entry->PropertyCount(); ++p) {
      const TNuProperty* property = properties->At(p);
      if (property->NotStored) continue;
      SCOPED_TRACE(property->Name);
      const TPropertyValue& d = property->Default;
      TPropertyValue v;
      GetProperty(c, property, &v);
      switch (property->PropType) {
        // Exact equality: the compiler must turn the written text into the same float that strtof
        // gives.
        case PropFloat: EXPECT_EQ(v.Floats[0], Parsed(d.Floats[0] + 1.25)); break;
        // A near match, because the byte divided by 255 is compared as a float against a double.
        case PropScalar: EXPECT_NEAR(v.Floats[0], ((DefaultByte(d.Floats[0]) + 100) % 256) / 255.0, 1e-6); break;
        case PropRect:
          for (int i = 0; i < 4; ++i) EXPECT_EQ(v.Floats[i], Parsed(d.Floats[i] + i + 1.5));
          break;
        case PropVector3:
          for (int i = 0; i < 3; ++i) EXPECT_EQ(v.Floats[i], Parsed(d.Floats[i] + 0.5 * (i + 1)));
          break;
        case PropColor:
          for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(v.Floats[i], ((DefaultByte(d.Floats[i]) + 50 + 20 * i) % 256) / 255.0, 1e-6);
          break;
        case PropString: EXPECT_STREQ(v.String, ("Text" + std::to_string(id)).c_str()); break;
        // The expected value goes through the same 64-bit sum and is then narrowed to the 32-bit
        // integer the engine keeps.
        case PropInteger: EXPECT_EQ(v.Integer, static_cast<int32_t>(static_cast<int64_t>(d.Integer) + 7)); break;
        case PropByte: EXPECT_EQ(v.Byte, (d.Byte + 1) % 256); break;
        // The engine keeps a boolean as a byte: 255 for true, 0 for false.
        case PropBoolean: EXPECT_EQ(v.Byte, d.Byte ? 0 : 255); break;
        case PropComponentRef: {
          const TClassEntry* target = ConcreteClass(property->RefClass);
          ASSERT_NE(v.Component, nullptr);
          EXPECT_EQ(v.Component->GetClass(), target->Class);
          // The reference must land on a member of the target group, not merely on a component of
          // the right class.
          EXPECT_EQ(targetList->IndexOf(v.Component) >= 0, true);
          break;
        }
        case PropPropertyRef:
          // "P.Position.Z" must resolve to model P, its Position property and element 2.
          EXPECT_EQ(v.Ref.Component, model);
          EXPECT_EQ(v.Ref.Property, FindPropertyByName(GetProperties(model), "Position"));
          EXPECT_EQ(v.Ref.Index, 2);
          break;
        case PropBinary:
          ASSERT_EQ(v.Binary.Size, 3);
          EXPECT_EQ(std::memcmp(v.Binary.Data, "\x01\x02\x03", 3), 0);
          break;
        // The three steps of "V = 1;" written above.
        case PropExpression: ASSERT_EQ(v.List->Count, 3); break;
        case PropComponentList:
          ASSERT_EQ(v.List->Count, 1);
          EXPECT_EQ(v.List->At(0)->GetClass(), ConcreteClass(property->RefClass)->Class);
          break;
        default: break;
      }
    }
  }
  // Both trees come from Load and are owned here.
  root->Destroy();
  application->Destroy();
}

TEST(CompilerEngine, FixturesAndDemosLoad) {
  for (const char* path : {ORVA_FIXTURES "/all_classes.xml", ORVA_FIXTURES "/compiler_code.xml",
                           ORVA_FIXTURES "/../../demos/default.xml"}) {
    SCOPED_TRACE(path);
    // Each file is compiled from disk as an application, and then read with the Application class
    // required for the root; a failed compile is reported and its reading skipped.
    TCompileResult built = CompileProjectFile(path, true);
    for (const TDiagnostic& error : built.Errors) ADD_FAILURE() << FormatDiagnostic(error);
    if (!built.Ok()) continue;
    TNuInputStream stream(built.Image.data(), static_cast<int32_t>(built.Image.size()), false);
    TNuComponent* root = ReadProject(&stream, FindClassById(ClassIdApplication)->Class, path);
    ASSERT_NE(root, nullptr);
    root->Destroy();
  }
}

// ---- compiled code on the expression machine

// Runs `code` as the statements of an expression command beside variables a, b, c (set first
// by `setup`), and answers the variables afterwards and ExpressionResult.
struct TRun {
  // A, B and C are the Value fields of variables a, b and c after both expressions ran, and Result
  // is ExpressionResult at that point.
  float A, B, C, Result;
};

TRun RunCode(const std::string& setup, const std::string& code) {
  // Variables a, b and c are children 0..2 and the setup and code expressions are children 3 and
  // 4; the CDATA sections let code hold < and & unescaped.
  std::string xml = R"(<LogicalGroup><Children>
      <DefineVariable Name="a"/><DefineVariable Name="b"/><DefineVariable Name="c"/>
      <Expression><![CDATA[)" + setup + "]]></Expression><Expression><![CDATA[" + code +
                    "]]></Expression></Children></LogicalGroup>";
  TCompileResult built = CompileProject(xml, {});
  EXPECT_TRUE(built.Ok()) << code << ": " << (built.Ok() ? "" : FormatDiagnostic(built.Errors[0]));
  // After a compile failure has been recorded, a zero-filled TRun is answered.
  if (!built.Ok()) return {};
  TNuComponent* root = Load(built.Image);
  TNuComponentList* children = ListOf(root, "Children");
  // Reset before running, so a result left by an earlier run cannot pass for this one.
  ExpressionResult = -12345.0f;
  // The stack depth before running: both expressions together must leave it unchanged, so code
  // that pushes more than it pops fails the check below.
  int32_t depth = ExpressionStack->Count;
  // Setup runs before code, in child order, on the same variables.
  for (int i = 3; i < 5; ++i) RunExpression(ListOf(children->At(i), "Expression"));
  EXPECT_EQ(ExpressionStack->Count, depth) << code << ": the code left cells on the stack";
  // Reads variable child i's Value field straight from the component.
  auto value = [&](int i) { return *PropertyField<float>(children->At(i), FindPropertyByName(GetProperties(children->At(i)), "Value")); };
  TRun run{value(0), value(1), value(2), ExpressionResult};
  root->Destroy();
  return run;
}

TEST(CompilerEngine, StatementsComputeWhatTheyMean) {
  struct TCase {
    const char* Setup;
    const char* Code;
    float A, B, C;
  };
  // Worked: 2 + 3 * 2 - 1 / 4 = 7.75; a goes 2, 5, 10, 9, 4.5; the loop sums 1..10 = 55; clamp(4,
  // 0, 1) + abs(-4) + frac(4.25) + pow(4, 0.5) + sqrt(4) = 1 + 4 + 0.25 + 2 + 2 = 9.25; the return
  // at a = 7 skips c = 1; a > 1 picks 10, and b = -2 picks 1000.
  const TCase cases[] = {
      {"a = 2; b = 3;", "c = a + b * a - 1 / 4;", 2, 3, 7.75f},
      {"a = 2;", "a += 3; a *= 2; a -= 1; a /= 2;", 4.5f, 0, 0},
      {"a = 5;", "b = -a; c = -(a - 8) * 2;", 5, -5, 6},
      {"a = 0;", "while (a < 10) { a += 1; b += a; }", 10, 55, 0},
      {"a = 3;", "if (a > 5) b = 1; else if (a > 2) b = 2; else b = 3;", 3, 2, 0},
      {"a = 1; b = 2;", "c = a < b && b < 3 || a == 5;", 1, 2, 1},
      {"a = 1; b = 2;", "c = !(a < b) || b != 2;", 1, 2, 0},
      {"a = 2;", "c = (a >= 2) + (a <= 1) * 10 + (a == 2) * 100;", 2, 0, 101},
      {"a = 4;", "while (1) { if (a > 6) { b = a; return 9; } a += 1; } c = 1;", 7, 7, 0},
      {"a = 4;", "c = clamp(a, 0, 1) + abs(-a) + frac(a + 0.25) + pow(a, 0.5) + sqrt(a);", 4, 0, 9.25f},
      {"", "a = sin(0) + cos(0) + exp(0) + tan(0) + atan2(0, 1);", 2, 0, 0},
      {"", "a = random(5, 0); b = noise2(0.3, 0.7) - noise3(0.3, 0.7, 0);", 5, 0, 0},
      {"a = 3; b = -2;", "c = (a > 1 ? 10 : 20) + (b > 0 ? 100 : b < -1 ? 1000 : 0);", 3, -2, 1010},
      {"a = 0 / 0;", "b = a == a ? 3 : 4; a = a ? 1 : 2;", 2, 3, 0},  // a NaN is false; == holds on it
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    // Each case builds a fresh project, so variables do not carry over from one case to the next.
    TRun run = RunCode(c.Setup, c.Code);
    EXPECT_FLOAT_EQ(run.A, c.A);
    EXPECT_FLOAT_EQ(run.B, c.B);
    EXPECT_FLOAT_EQ(run.C, c.C);
  }
}

// A comparison folded by the compiler and the same comparison made by the machine agree for
// every operator and every ordering, NaN included; so do conditions on a NaN value.
TEST(CompilerEngine, FoldedAndRunComparisonsAgree) {
  // 6 operators against every ordered pair of the 3 values gives 54 combinations, each run four
  // ways.
  const char* ops[] = {"<", ">", "<=", ">=", "==", "!="};
  const char* values[] = {"1", "2", "(0 / 0)"};
  for (const char* op : ops)
    for (const char* l : values)
      for (const char* r : values) {
        std::string folded = std::string(l) + " " + op + " " + r;
        SCOPED_TRACE(folded);
        // With constants on both sides the compiler folds the comparison; with the same values in
        // a and b the machine compares them at run time.
        TRun constant = RunCode("", folded);
        TRun machine = RunCode(std::string("a = ") + l + "; b = " + r + ";", std::string("a ") + op + " b");
        EXPECT_EQ(constant.Result, machine.Result);
        TRun branch = RunCode(std::string("a = ") + l + "; b = " + r + ";", std::string("if (a ") + op + " b) c = 1;");
        // The branch sets c to 1 only when the condition holds, so c must equal the comparison's 0
        // or 1 value.
        EXPECT_EQ(branch.C, machine.Result);
        TRun negated = RunCode(std::string("a = ") + l + "; b = " + r + ";", std::string("!(a ") + op + " b)");
        // Negation must give the opposite 0 or 1 for every pair, NaN operands included.
        EXPECT_EQ(negated.Result, 1 - machine.Result);
      }
  // Two runs are compared because a NaN is unequal to itself; any ordinary number would make this
  // != false.
  EXPECT_EQ(RunCode("a = 0 / 0;", "a").Result != RunCode("a = 0 / 0;", "a").Result, true);  // NaN is returned as it is
  // A NaN condition must not take the first branch.
  EXPECT_EQ(RunCode("a = 0 / 0;", "if (a) b = 1; if (!a) c = 1;").B, 0);
  EXPECT_EQ(RunCode("a = 0 / 0;", "a && 1").Result, 0);
  EXPECT_EQ(RunCode("a = 0 / 0;", "a || 0").Result, 0);
}

// The right side of && and || runs only when it decides; a left-hand constant decides at
// compile time, a right-hand one is kept so that the left side still runs.
TEST(CompilerEngine, ShortCircuitSkipsTheRightSide) {
  struct TCase {
    const char* Code;
    int Draws;  // random numbers drawn
  };
  // Worked, with a = 0: "a != 0 && ..." is decided false by its left side and draws nothing, while
  // "rnd() < 2 && 0" keeps the left call and draws once, even though the whole is 0.
  const TCase cases[] = {
      {"c = a != 0 && rnd() < 2;", 0}, {"c = a == 0 && rnd() < 2;", 1}, {"c = a == 0 || rnd() < 2;", 0},
      {"c = a != 0 || rnd() < 2;", 1}, {"c = 0 && rnd() < 2;", 0},     {"c = rnd() < 2 && 0;", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    // The seed starts at 77 in every case, so the final seed counts the rnd() calls that actually
    // ran.
    RandomSeed.store(77);
    RunCode("a = 0;", c.Code);
    uint32_t expected = 77;
    // Advances the expected seed once per draw by the step x * 134775813 + 1, modulo 2^32 through
    // uint32_t wrap-around.
    for (int i = 0; i < c.Draws; ++i) expected = expected * 134775813u + 1u;
    EXPECT_EQ(RandomSeed.load(), expected);
  }
}

}  // namespace
