// Where things are in a text project: pugixml parses the text in place, so a pointer into the
// parsed buffer gives a source offset, and text it decoded (entities, CDATA) maps back to the
// bytes it came from.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

// Text as pugixml decoded it, with where each piece started in the source, so that a position
// in the decoded text can be mapped back to a line and column.
struct TTextPiece {
  size_t Decoded;  // index in Text where the piece starts
  size_t Raw;      // byte offset in the source
  bool Cdata;
};

struct TSourceText {
  std::string Text;
  std::vector<TTextPiece> Pieces;
  size_t Offset = 0;  // fallback position
};

class TSourcePositions {
 public:
  // `original` is the source as read; `work` the copy pugixml parses in place.
  TSourcePositions(const std::string& original, const std::vector<char>& work) : Original(original), Work(work) {}

  size_t PointerOffset(const char* p, size_t fallback) const;
  size_t ElementOffset(pugi::xml_node node) const;  // of its '<'
  size_t TextOffset(pugi::xml_node node) const;
  size_t AttributeOffset(pugi::xml_attribute attribute) const;

  TSourceText AttributeText(pugi::xml_attribute attribute) const;
  // The text and CDATA directly inside an element, joined.
  TSourceText ElementText(pugi::xml_node element) const;
  // Source offset of byte `index` of a decoded text.
  size_t MapOffset(const TSourceText& text, size_t index) const;

 private:
  const std::string& Original;
  const std::vector<char>& Work;
};
