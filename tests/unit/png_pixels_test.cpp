// PNG files as the raw pixels of a bitmap producer, decoded by the tool chain.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "authoring/compiler.h"

namespace {

class PngPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orva-png-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  // A w x h RGB image whose pixel (x, y), y counted from the top, is (x, y, 200); the top-left
  // pixel is red so that the row order shows.
  void WritePng(const std::string& name, int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 200;
      }
    rgb[0] = 255, rgb[1] = 0, rgb[2] = 0;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, (dir + "/" + name).c_str(), 0, rgb.data(), 0, nullptr));
  }

  TCompileResult Compile(const std::string& xml, TAuthProject* project) {
    TCompileOptions options;
    options.FileName = dir + "/game.xml";
    options.BaseDir = dir;
    TCompileResult result;
    CompileProjectModel(xml, options, project, &result.Errors);
    return result;
  }

  std::string dir;
};

std::string BitmapWith(const std::string& codes, const std::string& file) {
  return "<Bitmap " + codes + "><Producers><BitmapFromFile><PixelData File=\"" + file +
         "\"/></BitmapFromFile></Producers></Bitmap>";
}

TEST_F(PngPixels, DecodesIntoBottomUpRowsOfTheBitmapsSize) {
  WritePng("wide.png", 32, 16);
  TAuthProject project;
  TCompileResult result = Compile(BitmapWith("WidthCode=\"1\" HeightCode=\"0\"", "wide.png"), &project);
  ASSERT_TRUE(result.Errors.empty()) << FormatDiagnostic(result.Errors[0]);
  const std::vector<uint8_t>& data = project.Root->Values[1].Children[0]->Values[1].Binary;
  ASSERT_EQ(data.size(), 32u * 16 * 3);
  // Stored row 0 is the image's bottom row (y = 15 from the top); the last row holds the red.
  EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 6), (std::vector<uint8_t>{0, 15, 200, 1, 15, 200}));
  size_t top = size_t(15) * 32 * 3;
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + top, data.begin() + top + 6), (std::vector<uint8_t>{255, 0, 0, 1, 0, 200}));
}

TEST_F(PngPixels, WrongSizesAndMisplacedProducersAreCompileErrors) {
  WritePng("p16.png", 16, 16);
  struct Case {
    std::string xml;
    std::string message;
  } cases[] = {
      // The default size is 64 x 64.
      {BitmapWith("", "p16.png"), "the PNG is 16 x 16 pixels; its bitmap is 64 x 64"},
      {BitmapWith("WidthCode=\"0\" HeightCode=\"1\"", "p16.png"), "its bitmap is 16 x 32"},
      {"<BitmapFromFile><PixelData File=\"p16.png\"/></BitmapFromFile>", "not in a Bitmap's Producers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    TAuthProject project;
    TCompileResult result = Compile(c.xml, &project);
    ASSERT_EQ(result.Errors.size(), 1u);
    EXPECT_NE(result.Errors[0].Message.find(c.message), std::string::npos) << result.Errors[0].Message;
    EXPECT_EQ(result.Errors[0].Line, 1);
  }
}

TEST_F(PngPixels, OtherFilesStayRawBytes) {
  WritePng("p16.png", 16, 16);
  // A truncated PNG is still a PNG: an error, not raw bytes.
  std::system(("head -c 60 '" + dir + "/p16.png' > '" + dir + "/cut.png'").c_str());
  std::system(("printf 'abcdef' > '" + dir + "/raw.bin'").c_str());
  TAuthProject project;
  TCompileResult raw = Compile(BitmapWith("WidthCode=\"0\" HeightCode=\"0\"", "raw.bin"), &project);
  ASSERT_TRUE(raw.Errors.empty());
  EXPECT_EQ(project.Root->Values[1].Children[0]->Values[1].Binary, (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}));
  TAuthProject cutProject;
  TCompileResult cut = Compile(BitmapWith("WidthCode=\"0\" HeightCode=\"0\"", "cut.png"), &cutProject);
  ASSERT_EQ(cut.Errors.size(), 1u);
  EXPECT_NE(cut.Errors[0].Message.find("PNG"), std::string::npos) << cut.Errors[0].Message;
}

}  // namespace
