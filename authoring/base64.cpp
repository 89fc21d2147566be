/*
 * Converts between bytes and standard base64 text. DecodeBase64 appends decoded bytes to `out`,
 * skips spaces, tabs and line breaks, and on failure reports through `badIndex` where decoding
 * stopped. EncodeBase64 pads the final group with '=' and writes indented lines ended by newlines.
 */
#include "authoring/base64.h"

namespace {
const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

bool DecodeBase64(std::string_view text, std::vector<uint8_t>* out, size_t* badIndex) {
  uint32_t bits = 0;
  int count = 0;
  bool padding = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    int digit = Digit(c);
    // Any digit after an '=' fails, so padding may only end the text.
    if (digit < 0 || padding) {
      *badIndex = i;
      return false;
    }
    bits = bits << 6 | static_cast<uint32_t>(digit);
    if (++count == 4) {
      out->push_back(static_cast<uint8_t>(bits >> 16));
      out->push_back(static_cast<uint8_t>(bits >> 8));
      out->push_back(static_cast<uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // A single leftover digit holds 6 bits, too few for a byte; the failure is reported at
  // text.size().
  if (count == 1) {
    *badIndex = text.size();
    return false;
  }
  // Two digits give 12 bits, whose top 8 are one byte; three digits give 18 bits, whose top 16 are
  // two bytes.
  if (count == 2) out->push_back(static_cast<uint8_t>(bits >> 4));
  if (count == 3) {
    out->push_back(static_cast<uint8_t>(bits >> 10));
    out->push_back(static_cast<uint8_t>(bits >> 2));
  }
  return true;
}

std::string EncodeBase64(const std::vector<uint8_t>& data, size_t lineLength, const std::string& indent) {
  std::string text, line;
  for (size_t i = 0; i < data.size(); i += 3) {
    uint32_t bits = static_cast<uint32_t>(data[i]) << 16;
    if (i + 1 < data.size()) bits |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (i + 2 < data.size()) bits |= data[i + 2];
    line += Alphabet[bits >> 18 & 63];
    line += Alphabet[bits >> 12 & 63];
    line += i + 1 < data.size() ? Alphabet[bits >> 6 & 63] : '=';
    line += i + 2 < data.size() ? Alphabet[bits & 63] : '=';
    // Four characters are added per group, so lineLength 76 gives lines of 76 characters and
    // lineLength 0 puts one group on each line.
    if (line.size() >= lineLength) {
      text += indent + line + "\n";
      line.clear();
    }
  }
  if (!line.empty()) text += indent + line + "\n";
  return text;
}
