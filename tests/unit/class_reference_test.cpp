// The class reference that `orva classes` prints, made from the property tables.
#include <gtest/gtest.h>

#include "authoring/class_reference.h"

namespace {

TEST(ClassReference, MaterialReadsAsItsTable) {
  EXPECT_EQ(ClassReference(FindClassByElement("Material")),
            "Material (class 8): how what follows is drawn: colour, texture, lighting, blending\n"
            "  Texture            name of a Bitmap\n"
            "  TextureScale       number; default 1\n"
            "  TextureOffsetX     number\n"
            "  TextureOffsetY     number\n"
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

}  // namespace
