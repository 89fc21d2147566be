// PNG files without a compression library: the image data as stored (uncompressed) deflate
// blocks, which every PNG reader takes. Larger than libpng's files, byte-for-byte stable.
#include <vector>

#include "platform/output_file.h"
#include "platform/png_file.h"

namespace {
uint32_t Crc(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu) {
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

void Put32(std::vector<uint8_t>* out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(value >> shift));
}

void Chunk(std::vector<uint8_t>* out, const char type[4], const std::vector<uint8_t>& data) {
  Put32(out, uint32_t(data.size()));
  size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  Put32(out, Crc(out->data() + start, out->size() - start) ^ 0xFFFFFFFFu);
}
}  // namespace

bool WritePngFile(const char* path, const uint8_t* rgb, int32_t width, int32_t height, std::string* error) {
  if (width <= 0 || height <= 0) {
    *error = "the picture has no pixels";
    return false;
  }
  std::vector<uint8_t> header;
  Put32(&header, uint32_t(width));
  Put32(&header, uint32_t(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  // The raw rows, each after its filter byte 0.
  size_t rowBytes = size_t(width) * 3;
  std::vector<uint8_t> raw;
  raw.reserve((rowBytes + 1) * size_t(height));
  for (int32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb + size_t(y) * rowBytes, rgb + size_t(y + 1) * rowBytes);
  }
  // A zlib stream of stored blocks of at most 65,535 bytes, then the Adler-32 of the raw bytes.
  std::vector<uint8_t> zlib = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521u;
    b = (b + a) % 65521u;
  }
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    zlib.push_back(at + n >= raw.size() ? 1 : 0);
    zlib.push_back(uint8_t(n));
    zlib.push_back(uint8_t(n >> 8));
    zlib.push_back(uint8_t(~n));
    zlib.push_back(uint8_t(~n >> 8));
    zlib.insert(zlib.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    if (raw.empty()) break;
  }
  Put32(&zlib, (b << 16) | a);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunk(&png, "IHDR", header);
  Chunk(&png, "IDAT", zlib);
  Chunk(&png, "IEND", {});
  return WriteOutputFile(path, png.data(), png.size(), TOutputOptions{}, error);
}
