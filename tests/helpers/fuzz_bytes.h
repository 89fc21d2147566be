// Reads fuzz input as a stream of bytes and floats; past the end every byte is 0, so any input,
// however short, decodes to something.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

struct TFuzzBytes {
  const uint8_t* Data;
  size_t Size;
  size_t At = 0;
  uint8_t Byte() { return At < Size ? Data[At++] : 0; }
  float Float() {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= uint32_t(Byte()) << (8 * i);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
};
