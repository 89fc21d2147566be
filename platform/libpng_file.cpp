/*
 * Encodes an RGB frame as a PNG in memory with libpng and then writes the bytes through
 * WriteOutputFile. libpng reports an error by calling PngError, which stores the message in the
 * string given as its error pointer and longjmps back to Encode's setjmp. Warnings are dropped.
 * PngAppend adds each encoded chunk to a vector.
 */
#include "platform/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include <vector>

#include "platform/output_file.h"
#include "platform/text_format.h"

namespace {

void PngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  // Control does not come back here: setjmp in Encode returns again, this time with 1.
  std::longjmp(png_jmpbuf(png), 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngAppend(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void PngFlush(png_structp) {}

// Kept apart from WritePngFile so that no object with a destructor lives across the setjmp.
bool Encode(std::vector<uint8_t>* out, const uint8_t* rgb, int32_t width, int32_t height, std::string* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, PngError, PngWarning);
  if (!png) {
    *error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // A nonzero setjmp result means PngError jumped back here. The message is still empty only when
  // no info struct could be made.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (error->empty()) *error = "out of memory";
    return false;
  }
  png_set_write_fn(png, out, PngAppend, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Each row is width * 3 bytes, top row first, so with a width of 4, row 2 starts at byte 24.
  for (int32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(y) * static_cast<size_t>(width) * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePngFile(const char* path, const uint8_t* rgb, int32_t width, int32_t height, std::string* error) {
  if (width <= 0 || height <= 0) {
    FormatText(error, "cannot write '%s': the frame has no pixels", path);
    return false;
  }
  std::vector<uint8_t> encoded;
  std::string why;
  if (!Encode(&encoded, rgb, width, height, &why)) {
    FormatText(error, "cannot write '%s': %s", path, why.c_str());
    return false;
  }
  // The file is written only after the whole image has been encoded, so a failed encoding writes
  // nothing to the path.
  return WriteOutputFile(path, encoded.data(), encoded.size(), TOutputOptions{}, error);
}
