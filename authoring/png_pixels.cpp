/*
 * Turns PNG bytes held in raw-pixel bitmap producers into stored pixel rows using libpng's
 * simplified reading interface. DecodePngPixelData walks the tree and works only on producers
 * whose PixelData starts with the PNG signature. It reads the enclosing Bitmap's width and height
 * codes through SideOf and calls DecodePngRows. A decoded result replaces the PNG bytes; each
 * refusal is appended to the problems list with the producer's offset.
 */
#include "authoring/png_pixels.h"

#include <png.h>

#include "authoring/model.h"

namespace {

constexpr int32_t ClassIdBitmap = 1;
constexpr int32_t ClassIdBitmapFromFile = 5;
constexpr int32_t PropPixelData = 1;
constexpr int32_t PropWidthCode = 2;
constexpr int32_t PropHeightCode = 3;
constexpr int32_t DefaultSizeCode = 2;
constexpr int32_t MaxSizeCode = 6;  // the engine's largest side, 1024 pixels

int32_t SideOf(const TAuthNode* bitmap, int32_t propId) {
  const TAuthValue& value = bitmap->Values[size_t(propId)];
  int32_t code = value.Present ? value.Bytes[0] : DefaultSizeCode;
  // A code absent from the Bitmap counts as 2, and larger codes are clamped to 6. The side is 16
  // << code, so code 2 gives 64 pixels and code 6 gives 1024.
  return 16 << (code > MaxSizeCode ? MaxSizeCode : code);
}

}  // namespace

bool IsPngData(const std::vector<uint8_t>& bytes) {
  // Data shorter than the 8-byte signature is never taken for a PNG.
  return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

bool DecodePngRows(const std::vector<uint8_t>& png, int32_t width, int32_t height, std::vector<uint8_t>* rgb,
                   std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    *error = std::string("the PNG cannot be read: ") + image.message;
    return false;
  }
  // The size is checked before decoding, and the image is freed on this early exit.
  if (image.width != png_uint_32(width) || image.height != png_uint_32(height)) {
    *error = "the PNG is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
             " pixels; its bitmap is " + std::to_string(width) + " x " + std::to_string(height);
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGB;  // alpha, if any, is composited onto black
  // The buffer holds 3 bytes per pixel; a 64 x 64 bitmap gives 12288 bytes.
  rgb->assign(size_t(width) * size_t(height) * 3, 0);
  // A negative row stride stores the image's last row first: bottom-up, as bitmaps keep rows.
  if (!png_image_finish_read(&image, nullptr, rgb->data(), -(width * 3), nullptr)) {
    *error = std::string("the PNG cannot be decoded: ") + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

void DecodePngPixelData(TAuthNode* root, std::vector<TPngProblem>* problems) {
  if (!root) return;
  VisitTree(root, [&](TAuthNode* node) {
    if (node->ClassId() != ClassIdBitmapFromFile) return;
    TAuthValue& data = node->Values[PropPixelData];
    // Absent or non-PNG data is left as it is.
    if (!data.Present || !IsPngData(data.Binary)) return;
    const TAuthNode* bitmap = node->Parent;
    // The size comes only from a direct parent of class Bitmap.
    if (!bitmap || bitmap->ClassId() != ClassIdBitmap) {
      problems->push_back({node->Offset, "a PNG PixelData takes its size from the Bitmap that holds the producer; "
                                         "this producer is not in a Bitmap's Producers"});
      return;
    }
    std::vector<uint8_t> rgb;
    std::string error;
    if (!DecodePngRows(data.Binary, SideOf(bitmap, PropWidthCode), SideOf(bitmap, PropHeightCode), &rgb, &error)) {
      problems->push_back({node->Offset, "PixelData: " + error});
      return;
    }
    // The data is replaced only on success, so a failed decode keeps the PNG bytes alongside its
    // reported problem.
    data.Binary = std::move(rgb);
  });
}
