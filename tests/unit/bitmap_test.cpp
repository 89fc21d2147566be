#include <gtest/gtest.h>

#include "bitmaps/bitmap.h"
#include "models/mesh.h"
#include "app/startup.h"

namespace {

class Bitmaps : public ::testing::Test {
 public:
  static void SetUpTestSuite() { StartEngine(false); }
  TNuComponentList Holder;
  TNuBitmap* Make(uint8_t widthCode, uint8_t heightCode) {
    auto* b = static_cast<TNuBitmap*>(CreateComponent(&TNuBitmap::Class, &Holder));
    b->WidthCode = widthCode;
    b->HeightCode = heightCode;
    return b;
  }
};

// Sizes are 16 << code; codes past the largest size give the largest size, never a shift out
// of range.
TEST_F(Bitmaps, SizeCodes) {
  const struct {
    uint8_t Code;
    int32_t Pixels;
  } cases[] = {{0, 16}, {1, 32}, {2, 64}, {3, 128}, {4, 256}, {5, 512}, {6, 1024}, {7, 1024}, {31, 1024}, {255, 1024}};
  for (const auto& c : cases) {
    TNuBitmap* b = Make(c.Code, 0);
    EXPECT_EQ(BitmapWidth(b), c.Pixels) << int(c.Code);
    EXPECT_EQ(BitmapHeight(b), 16);
  }
  TNuBitmap* defaults = static_cast<TNuBitmap*>(CreateComponent(&TNuBitmap::Class, &Holder));
  EXPECT_EQ(BitmapWidth(defaults), 64);
  EXPECT_EQ(BitmapHeight(defaults), 64);
}

TEST_F(Bitmaps, TemplateCopiesTheSizeOnly) {
  TNuBitmap* target = Make(3, 1);
  static const uint8_t pixels[4] = {};
  SetPendingPixels(target, pixels, 0x1908, 0x1401);
  TNuBitmap* made = CreateFromTemplate(target);
  EXPECT_EQ(made->ParentList, nullptr);
  EXPECT_EQ(BitmapWidth(made), 128);
  EXPECT_EQ(BitmapHeight(made), 32);
  EXPECT_EQ(made->PendingPixels, nullptr);
  EXPECT_FALSE(made->TextureCreated);
  made->Destroy();
}

// Adopting takes the size and pending pixels of the produced bitmap; anything that is not a
// bitmap is dropped and the bitmap keeps what it had.
TEST_F(Bitmaps, AdoptData) {
  TNuBitmap* target = Make(2, 2);
  TNuBitmap* produced = Make(4, 5);
  RemoveComponent(&Holder, produced);  // a producer's result belongs to no list
  static const uint8_t pixels[4] = {};
  SetPendingPixels(produced, pixels, 0x1907, 0x1401);
  target->AdoptData(produced);
  EXPECT_EQ(BitmapWidth(target), 256);
  EXPECT_EQ(BitmapHeight(target), 512);
  EXPECT_EQ(target->PendingPixels, pixels);
  EXPECT_EQ(target->PendingFormat, 0x1907u);

  target->AdoptData(NewMesh());
  EXPECT_EQ(BitmapWidth(target), 256);
  EXPECT_EQ(target->PendingPixels, pixels);
}

}  // namespace
