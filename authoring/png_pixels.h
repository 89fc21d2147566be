// Raw-pixel bitmap producers may take their PixelData from a PNG file: the tool chain decodes it
// into the stored form (R, G, B bytes per pixel, rows bottom-up) after checking that the image
// has exactly the size of the bitmap that holds the producer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TAuthNode;

struct TPngProblem {
  size_t Offset;  // where the producer starts in its source
  std::string Message;
};

bool IsPngData(const std::vector<uint8_t>& bytes);
// Decodes a PNG of exactly width x height pixels into R, G, B rows, bottom row first.
bool DecodePngRows(const std::vector<uint8_t>& png, int32_t width, int32_t height, std::vector<uint8_t>* rgb,
                   std::string* error);
// Replaces every PNG PixelData in the tree by its pixels; reports what cannot be used.
void DecodePngPixelData(TAuthNode* root, std::vector<TPngProblem>* problems);
