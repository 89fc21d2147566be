// Named codes: every name a property table gives a byte code compiles to its number, and the
// dumper prints the name back.
#include <gtest/gtest.h>

#include <string>

#include "authoring/catalog.h"
#include "authoring/compiler.h"
#include "authoring/image_parser.h"

namespace {

// The test walks class ids 0 to 69, and FindClassById must find an entry for each one. For every
// property from index 1 upward, it compiles one element per named code and checks that the code's
// number shows up both in the parsed image and in the dump.
TEST(NamedCodes, EveryNameCompilesToItsNumberAndDumpsAsItself) {
  int32_t named = 0;
  for (int32_t id = 0; id < 70; ++id) {
    const TClassEntry* entry = FindClassById(id);
    ASSERT_NE(entry, nullptr) << id;
    // Property 0 is never tested, because p starts at 1. The same p indexes the parsed node's
    // Values, so property and value stay paired.
    for (int32_t p = 1; p < entry->PropertyCount(); ++p) {
      const TNuProperty* property = entry->Property(p);
      for (int32_t c = 0; c < property->CodeCount; ++c) {
        const TCodeName& code = property->Codes[c];
        SCOPED_TRACE(entry->ElementName + "." + property->Name + "=" + code.Name);
        ++named;
        const std::string element = "<" + entry->ElementName + " " + property->Name + "=\"" + code.Name + "\"/>";
        // The application class compiles only as the root. Every other element is wrapped as the
        // first child of a LogicalGroup, which is why the node is later read from the group's
        // Values[1].Children.at(0).
        const bool root = id == ClassIdApplication;
        TCompileResult built =
            CompileProject(root ? element : "<LogicalGroup><Children>" + element + "</Children></LogicalGroup>", {});
        for (const TDiagnostic& error : built.Errors) ADD_FAILURE() << FormatDiagnostic(error);
        ASSERT_TRUE(built.Ok());

        TAuthProject image;
        std::string error;
        ASSERT_TRUE(ParseImage(built.Image.data(), built.Image.size(), &image, &error)) << error;
        const TAuthNode* node = root ? image.Root : image.Root->Values[1].Children.at(0);
        // A code equal to the property's default may be absent from the image. In that case the
        // default byte is compared in place of the stored first byte.
        EXPECT_TRUE(node->Values[p].Present || code.Value == property->Default.Byte);
        EXPECT_EQ(node->Values[p].Present ? node->Values[p].Bytes[0] : property->Default.Byte, code.Value);

        TDumpResult dump = DumpImage(built.Image.data(), built.Image.size());
        ASSERT_TRUE(dump.Ok) << dump.Error;
        // A value equal to the default is left out of the image, so it cannot be printed.
        if (code.Value != property->Default.Byte) {
          EXPECT_NE(dump.Text.find(std::string(property->Name) + "=\"" + code.Name + "\""), std::string::npos)
              << dump.Text;
        }
      }
    }
  }
  // This guards against a vacuous pass: if no table gave any property a code, every loop above
  // would run zero times.
  EXPECT_GT(named, 0);
}

// The number 2 and the name BlendAlphaAdd must produce byte-identical images, so a name is only
// another spelling of its number.
TEST(NamedCodes, NumbersStillWorkAndUnknownNamesListTheKnownOnes) {
  TCompileResult number = CompileProject(R"(<Material BlendMode="2"/>)", {});
  EXPECT_TRUE(number.Ok());
  TCompileResult same = CompileProject(R"(<Material BlendMode="BlendAlphaAdd"/>)", {});
  EXPECT_EQ(number.Image, same.Image);

  // An unknown name gives exactly one error. That error lists every name in table order, plus the
  // numeric range 0 to 255.
  TCompileResult wrong = CompileProject(R"(<Material BlendMode="Alpha"/>)", {});
  ASSERT_EQ(wrong.Errors.size(), 1u);
  EXPECT_EQ(wrong.Errors[0].Message,
            "'BlendMode' takes one of BlendNone, BlendAlpha, BlendAlphaAdd, BlendColor, BlendAlphaSaturate or a "
            "number from 0 to 255, not 'Alpha'");
}

}  // namespace
