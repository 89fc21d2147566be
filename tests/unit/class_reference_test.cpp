// The class reference that `orva classes` prints, made from the property tables.
#include <gtest/gtest.h>

#include "authoring/class_reference.h"
#include "authoring/property_units.h"

namespace {

TEST(ClassReference, MaterialReadsAsItsTable) {
  EXPECT_EQ(ClassReference(FindClassByElement("Material")),
            "Material (class 8): how what follows is drawn: colour, texture, lighting, blending\n"
            "  Texture            name of a Bitmap\n"
            "  TextureScale       number; default 1\n"
            "                     factor on the texture coordinates: 0.5 shows a bitmap once across a -1..1 face; 1 twice\n"
            "  TextureOffsetX     number\n"
            "                     texture widths (1 = a whole bitmap) added across\n"
            "  TextureOffsetY     number\n"
            "                     texture heights (1 = a whole bitmap) added up\n"
            "  ShadingMode        code, by name or number\n"
            "                     ShadingSmooth 0, ShadingFlat 1, ShadingWireframe 2\n"
            "  Color              colour: 3 or 4 numbers from 0 to 1 (R G B A)\n"
            "  Lighting           true or false; default true\n"
            "  BlendMode          code, by name or number\n"
            "                     BlendNone 0, BlendAlpha 1, BlendAlphaAdd 2, BlendColor 3, BlendAlphaSaturate 4\n"
            "  TexCoordSource     code, by name or number\n"
            "                     TexCoordGenerated 0, TexCoordFromMesh 1\n"
            "  DepthBuffer        true or false; default true\n"
            "  TwoSided           true or false\n"
            "  Font               name of a Font\n");
}

// Every class has its line, and every property of its table appears in id order.
TEST(ClassReference, EveryClassListsEveryPropertyInIdOrder) {
  for (int32_t id = 0; id < 70; ++id) {
    const TClassEntry* entry = FindClassById(id);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->Info, nullptr) << entry->ElementName;
    const std::string text = ClassReference(entry);
    size_t at = 0;
    for (int32_t p = 1; p < entry->PropertyCount(); ++p) {
      const size_t found = text.find("  " + std::string(entry->Property(p)->Name) + " ", at);
      ASSERT_NE(found, std::string::npos) << entry->ElementName << "." << entry->Property(p)->Name;
      at = found;
    }
  }
}

// Every number, vector and rectangle says its unit and range (a code names its values instead);
// the families' shared lines cover each member, and a unit line is one line.
TEST(ClassReference, EveryNumericPropertyHasItsUnitAndRange) {
  std::vector<std::string> missing;
  for (int32_t id = 0; id < CatalogSize(); ++id) {
    const TClassEntry* entry = FindClassById(id);
    if (!entry || !entry->Info) continue;  // the engine's classes, not the tests' own
    for (int32_t p = 1; p < entry->PropertyCount(); ++p) {
      const TNuProperty* property = entry->Property(p);
      if (!NeedsUnit(property->PropType, property->CodeCount > 0)) continue;
      const char* unit = PropertyUnit(entry->ElementName, property->Name);
      if (!unit) missing.push_back(entry->ElementName + "." + property->Name);
      else EXPECT_EQ(std::string(unit).find('\n'), std::string::npos) << entry->ElementName << "." << property->Name;
    }
  }
  EXPECT_TRUE(missing.empty()) << "no unit for " << ::testing::PrintToString(missing);
  // Codes and lists owe none; a numbered family shares its line.
  EXPECT_FALSE(NeedsUnit(PropByte, true));
  EXPECT_FALSE(NeedsUnit(PropComponentList, false));
  EXPECT_STREQ(PropertyUnit("AudioMixer", "Channel15EchoDelay"), PropertyUnit("AudioMixer", "Channel0EchoDelay"));
  EXPECT_EQ(PropertyUnit("Sound", "Spread"), nullptr);
}

}  // namespace
