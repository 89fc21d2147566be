/*
 * Turns the text of one property value into its stored form, with one parser per property type,
 * each either filling the value or answering false with a TValueError that gives a byte index into
 * the text and a message. Split cuts the text into blank-separated tokens that keep their start
 * index, so a message can point at the bad token. ParseFloat and ParseInteger accept a token only
 * when all of it is read as the number. ParseValueText picks the parser from the property's type.
 */
#include "authoring/xml_values.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "authoring/base64.h"
#include "authoring/diagnostics.h"

namespace {

// A string value longer than this fails in ParseValueText.
constexpr size_t MaxStringSize = 255;

struct TToken {
  std::string_view Text;
  size_t Index;
};

// Blanks are space, tab, CR and LF. For example, "  1 2" gives "1" at index 2 and "2" at index 4,
// and an empty or all-blank text gives no tokens.
std::vector<TToken> Split(std::string_view text) {
  std::vector<TToken> tokens;
  size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !blank(text[i])) ++i;
    if (i > start) tokens.push_back({text.substr(start, i - start), start});
  }
  return tokens;
}

// The token is copied because strtof needs a terminated string. Overflow, where ERANGE comes with
// an infinite result, is refused, while underflow, where ERANGE comes with a tiny result, is
// accepted.
bool ParseFloat(std::string_view token, float* out) {
  std::string copy(token);
  char* end = nullptr;
  errno = 0;
  *out = std::strtof(copy.c_str(), &end);
  return end == copy.c_str() + copy.size() && !copy.empty() && !(errno == ERANGE && std::isinf(*out));
}

// Reads base 10 only. A number beyond long long sets ERANGE and is refused before the [low, high]
// bounds are checked.
bool ParseInteger(std::string_view token, int64_t low, int64_t high, int64_t* out) {
  std::string copy(token);
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(copy.c_str(), &end, 10);
  if (copy.empty() || end != copy.c_str() + copy.size() || errno == ERANGE || value < low || value > high) return false;
  *out = value;
  return true;
}

// Always answers false, so callers can return its result directly.
bool Fail(TValueError* error, size_t index, std::string message) {
  error->Index = index;
  error->Message = std::move(message);
  return false;
}

// An empty token list points at index 0.
size_t FirstIndex(const std::vector<TToken>& tokens) { return tokens.empty() ? 0 : tokens[0].Index; }

// "A, B, C": the names of a property's codes.
std::string CodeList(const TNuProperty* property) {
  std::string list;
  for (int32_t i = 0; i < property->CodeCount; ++i) list += (i > 0 ? ", " : "") + std::string(property->Codes[i].Name);
  return list;
}

// Floats, rects and vectors: that many plain numbers.
bool Floats(const std::string& name, std::string_view text, size_t count, float* out, TValueError* error) {
  std::vector<TToken> tokens = Split(text);
  if (tokens.size() != count)
    return Fail(error, 0,
                name + " needs " + (count == 1 ? "a number" : std::to_string(count) + " numbers") + ", not " + Quote(text));
  for (size_t i = 0; i < count; ++i)
    if (!ParseFloat(tokens[i].Text, &out[i])) return Fail(error, tokens[i].Index, Quote(tokens[i].Text) + " is not a number");
  return true;
}

// Scalars and colours: numbers from 0 to 1, stored as bytes; a colour of three is opaque.
bool Scalars(const std::string& name, std::string_view text, size_t count, uint8_t* out, TValueError* error) {
  std::vector<TToken> tokens = Split(text);
  const bool colorOfThree = count == 4 && tokens.size() == 3;
  if (tokens.size() != count && !colorOfThree)
    return Fail(error, 0,
                name + (count == 1 ? " needs a number from 0 to 1" : " needs 3 or 4 numbers from 0 to 1") + ", not " +
                    Quote(text));
  if (colorOfThree) out[3] = 255;
  for (size_t i = 0; i < tokens.size(); ++i) {
    float f;
    if (!ParseFloat(tokens[i].Text, &f)) return Fail(error, tokens[i].Index, Quote(tokens[i].Text) + " is not a number");
    // ParseFloat only checks the token's form. The byte is rounded from the double: 0.5 gives
    // floor(127.5 + 0.5) = 128, and 1 gives 255.
    double d = std::strtod(std::string(tokens[i].Text).c_str(), nullptr);
    // Written as a negated range test so that a NaN, which compares false both ways, also fails.
    if (!(d >= 0.0 && d <= 1.0))
      return Fail(error, tokens[i].Index, Quote(tokens[i].Text) + " is out of range: " + name + " takes numbers from 0 to 1");
    out[i] = static_cast<uint8_t>(std::floor(d * 255.0 + 0.5));
  }
  return true;
}

// The whole number must fit int32_t. Anything else, including a second token, fails with the same
// message.
bool Integer(const std::string& name, std::string_view text, int32_t* out, TValueError* error) {
  std::vector<TToken> tokens = Split(text);
  int64_t parsed;
  if (tokens.size() != 1 || !ParseInteger(tokens[0].Text, INT32_MIN, INT32_MAX, &parsed))
    return Fail(error, FirstIndex(tokens), name + " needs a whole number, not " + Quote(text));
  *out = static_cast<int32_t>(parsed);
  return true;
}

// A byte: a number from 0 to 255, or the name of one of the property's codes.
bool Byte(const TNuProperty* property, const std::string& name, std::string_view text, uint8_t* out, TValueError* error) {
  std::vector<TToken> tokens = Split(text);
  if (tokens.size() == 1 && CodeValue(property, std::string(tokens[0].Text).c_str(), out)) return true;
  int64_t parsed;
  // Any int64 is read here, so that 300 gets the "out of range" message rather than "needs a whole
  // number".
  if (tokens.size() != 1 || !ParseInteger(tokens[0].Text, INT64_MIN, INT64_MAX, &parsed)) {
    if (property->CodeCount > 0) {
      std::vector<std::string> names;
      for (int32_t i = 0; i < property->CodeCount; ++i) names.push_back(property->Codes[i].Name);
      // The did-you-mean hint is added only when there is a single token to compare with the code
      // names.
      return Fail(error, FirstIndex(tokens),
                  name + " takes one of " + CodeList(property) + " or a number from 0 to 255, not " + Quote(text) +
                      (tokens.size() == 1 ? DidYouMean(tokens[0].Text, names) : ""));
    }
    return Fail(error, FirstIndex(tokens), name + " needs a whole number, not " + Quote(text));
  }
  if (parsed < 0 || parsed > 255)
    return Fail(error, tokens[0].Index, Quote(tokens[0].Text) + " is out of range: " + name + " takes 0 to 255");
  *out = static_cast<uint8_t>(parsed);
  return true;
}

// True is stored as 255, not 1, and only the exact words true, false, 1 and 0 are accepted.
bool Boolean(const std::string& name, std::string_view text, uint8_t* out, TValueError* error) {
  std::vector<TToken> tokens = Split(text);
  std::string_view word = tokens.size() == 1 ? tokens[0].Text : std::string_view();
  if (word == "true" || word == "1") *out = 255;
  else if (word == "false" || word == "0") *out = 0;
  else return Fail(error, FirstIndex(tokens), name + " needs true or false, not " + Quote(text));
  return true;
}

}  // namespace

bool ParseValueText(const TNuProperty* property, std::string_view text, TAuthValue* value, TValueError* error) {
  const std::string name = Quote(property->Name);
  switch (property->PropType) {
    case PropFloat:
    case PropRect:
    // PropTypes gives the count of numbers for each type: one for a float, four for a rect, three
    // for a vector.
    case PropVector3: return Floats(name, text, PropTypes[property->PropType].FloatCount, value->Floats, error);
    case PropScalar:
    case PropColor: return Scalars(name, text, PropTypes[property->PropType].FloatCount, value->Bytes, error);
    case PropString:
      if (text.size() > MaxStringSize)
        return Fail(error, MaxStringSize,
                    name + " is " + std::to_string(text.size()) + " bytes long; a text holds at most 255");
      value->Text = text;
      return true;
    case PropInteger: return Integer(name, text, &value->Integer, error);
    case PropByte: return Byte(property, name, text, &value->Bytes[0], error);
    case PropBoolean: return Boolean(name, text, &value->Bytes[0], error);
    case PropBinary: {
      size_t bad = 0;
      // The index of the bad character comes from DecodeBase64.
      if (!DecodeBase64(text, &value->Binary, &bad)) return Fail(error, bad, name + " holds malformed base64");
      if (value->Binary.size() > static_cast<size_t>(INT32_MAX)) return Fail(error, 0, name + " is too large");
      return true;
    }
    default: return Fail(error, 0, name + " cannot be written as a value");
  }
}
