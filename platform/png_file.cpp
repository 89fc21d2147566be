/*
 * Encodes an RGB frame as a PNG through libpng into "PATH.tmp" and renames it over the path once
 * it is whole. libpng reports a fatal error through PngError, which stores the message and jumps
 * back to Encode's setjmp; warnings are dropped. On any failure the temporary file is removed and
 * the message names the path.
 */
#include "platform/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/text_format.h"

namespace {

// libpng calls this on a fatal error: the message goes into the string passed as its error
// pointer, and the longjmp never returns to libpng.
void PngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  std::longjmp(png_jmpbuf(png), 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Kept apart from WritePngFile so that no object with a destructor lives across the setjmp.
bool Encode(FILE* file, const uint8_t* rgb, int32_t width, int32_t height, std::string* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, PngError, PngWarning);
  if (!png) {
    *error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    // Reached when the info struct could not be made, or after PngError jumped here; only the
    // first leaves the message empty.
    if (error->empty()) *error = "out of memory";
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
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
  std::string temporary;
  FormatText(&temporary, "%s.tmp", path);
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    FormatText(error, "cannot write '%s': %s", path, std::strerror(errno));
    return false;
  }
  std::string why;
  bool ok = Encode(file, rgb, width, height, &why);
  // A failed close can lose buffered bytes, so it fails the write, while an earlier encoding error
  // keeps its own reason.
  if (std::fclose(file) != 0 && ok) {
    why = std::strerror(errno);
    ok = false;
  }
  if (ok && std::rename(temporary.c_str(), path) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    // Runs after any failure, a failed rename included, so no ".tmp" file stays behind.
    std::remove(temporary.c_str());
    FormatText(error, "cannot write '%s': %s", path, why.c_str());
  }
  return ok;
}
