// PNG files of frames: 8-bit RGB, top row first, nothing but the pixels (no time stamp or other
// chunk that would change from run to run), so the same pixels always give the same bytes.
#pragma once
#include <cstdint>
#include <string>

// Writes `width` x `height` pixels of R, G, B bytes, rows top first, through a temporary file
// beside `path` (see output_file.h). On failure answers false with the reason in `error`.
bool WritePngFile(const char* path, const uint8_t* rgb, int32_t width, int32_t height, std::string* error);
