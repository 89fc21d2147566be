// The one table of property types: what the engine's property references reach and what the
// tool chain accepts as a reference agree for every type.
#include <gtest/gtest.h>

#include <string>

#include "app/startup.h"
#include "authoring/compiler.h"
#include "core/prop_types.h"

namespace {

struct TTypeCase {
  TPropType Type;
  const char* Name;
  int32_t FloatCount;
  const char* Elements;  // element names joined by spaces, "" when by index only
};

const TTypeCase TypeCases[] = {
    {PropFloat, "PropFloat", 1, ""},
    {PropScalar, "PropScalar", 1, ""},
    {PropRect, "PropRect", 4, ""},
    {PropColor, "PropColor", 4, "R G B A"},
    {PropString, "PropString", 0, ""},
    {PropComponentRef, "PropComponentRef", 0, ""},
    {PropInteger, "PropInteger", 0, ""},
    {PropPropertyRef, "PropPropertyRef", 0, ""},
    {PropVector3, "PropVector3", 3, "X Y Z"},
    {PropComponentList, "PropComponentList", 0, ""},
    {PropByte, "PropByte", 0, ""},
    {PropComponent, "PropComponent", 0, ""},
    {PropBoolean, "PropBoolean", 0, ""},
    {PropExpression, "PropExpression", 0, ""},
    {PropBinary, "PropBinary", 0, ""},
};

TEST(PropTypes, EveryTypeHasItsRowInCodeOrder) {
  ASSERT_EQ(std::size(TypeCases), static_cast<size_t>(PropTypeCount));
  for (const TTypeCase& c : TypeCases) {
    const TPropTypeInfo& info = PropTypes[c.Type];
    EXPECT_STREQ(info.Name, c.Name);
    EXPECT_EQ(info.FloatCount, c.FloatCount) << c.Name;
    std::string elements;
    for (int32_t i = 0; i < 4 && info.ElementNames[i]; ++i) elements += (i ? " " : "") + std::string(info.ElementNames[i]);
    EXPECT_EQ(elements, c.Elements) << c.Name;
    for (int32_t i = 0; i < 4 && info.ElementNames[i]; ++i)
      EXPECT_EQ(ElementByName(c.Type, info.ElementNames[i]), i) << c.Name;
  }
}

// A reference reaches real storage exactly for the elements the table gives; everything else
// lands in the scratch cell. Every property of every class, so every type the engine uses.
TEST(PropTypes, EngineReferencesReachExactlyTheTablesElements) {
  StartEngine(false);
  for (int32_t classId = 0; classId < 70; ++classId) {
    const TNuComponentInfo* info = GetInfoById(classId);
    ASSERT_TRUE(info && info->ComponentClass) << classId;
    TNuComponent* component = CreateComponent(info->ComponentClass, nullptr);
    TNuPropertyList* properties = GetProperties(component);
    for (int32_t id = 0; id < properties->Count; ++id) {
      const TNuProperty* property = properties->At(id);
      char* storage = static_cast<char*>(PropertyStorage(component, property));
      for (int32_t index = 0; index < 5; ++index) {
        float* cell = ResolvePropertyRef({component, const_cast<TNuProperty*>(property), index});
        const char* where = property->Name;
        if (index < PropTypes[property->PropType].FloatCount)
          EXPECT_EQ(reinterpret_cast<char*>(cell), storage + 4 * index) << where << "[" << index << "]";
        else
          EXPECT_EQ(cell, PropertyScratchCell()) << where << "[" << index << "]";
      }
    }
    component->Destroy();
  }
}

// The tool chain takes a reference to each float element and refuses types without any (an
// integer among them, which the engine would also never reach).
TEST(PropTypes, CompilerAcceptsReferencesExactlyWhereTheEngineDoes) {
  StartEngine(false);
  struct TCase {
    const char* Path;
    bool Accepted;
  } cases[] = {
      {"T.Rotate.Z", true},        {"T.Scale.X", true},           {"Color.Color.A", true},
      {"Box.Rect[3]", true},       {"Font.CharPixelWidth", false}, {"Box.Rect[4]", false},
      {"T.Rotate.W", false},       {"Color.Color.X", false},       {"App.Caption", false},
  };
  for (const TCase& c : cases) {
    const std::string xml = std::string(R"(<Application><Content>
        <Font Name="Font"/><RenderTransform Name="T"/><RenderSetColor Name="Color"/>
        <BitmapRect Name="Box"/></Content>
      <OnUpdate><Expression>)") + c.Path + " = 1;</Expression></OnUpdate></Application>";
    TCompileResult result = CompileProject(xml, {});
    EXPECT_EQ(result.Errors.empty(), c.Accepted) << c.Path;
  }
}

}  // namespace
