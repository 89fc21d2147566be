/*
 * Maps positions in pugixml's in-place parse back to byte offsets in the source text. Names and
 * values pugixml returns point into the parsed buffer `Work`, so subtracting its start gives an
 * offset. Element and attribute text records where each decoded piece began. MapOffset then walks
 * the original bytes from that start to reach a decoded index, counting entities and CRLF pairs by
 * the bytes they decode to.
 */
#include "authoring/source_positions.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Number of bytes the entity "&body;" decodes to, or 0 when pugixml leaves it as it is.
size_t EntityLength(std::string_view body) {
  // The five predefined entities each decode to one byte.
  if (body == "lt" || body == "gt" || body == "amp" || body == "apos" || body == "quot") return 1;
  // Anything that is neither predefined nor numeric counts as left undecoded.
  if (body.size() < 2 || body[0] != '#') return 0;
  unsigned long code = body[1] == 'x' ? std::strtoul(std::string(body.substr(2)).c_str(), nullptr, 16)
                                      : std::strtoul(std::string(body.substr(1)).c_str(), nullptr, 10);
  // UTF-8 length of the code point; for example "#233" gives 233, below 0x800, so 2 bytes.
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

}  // namespace

size_t TSourcePositions::PointerOffset(const char* p, size_t fallback) const {
  uintptr_t at = reinterpret_cast<uintptr_t>(p), start = reinterpret_cast<uintptr_t>(Work.data());
  return at >= start && at < start + Work.size() ? at - start : fallback;
}

size_t TSourcePositions::ElementOffset(pugi::xml_node node) const {
  size_t name = PointerOffset(node.name(), 0);
  // The name starts just after '<', so one less is the '<' itself; a fallback of 0 stays 0.
  return name > 0 ? name - 1 : 0;
}

size_t TSourcePositions::TextOffset(pugi::xml_node node) const { return PointerOffset(node.value(), 0); }

size_t TSourcePositions::AttributeOffset(pugi::xml_attribute attribute) const {
  return PointerOffset(attribute.name(), 0);
}

TSourceText TSourcePositions::AttributeText(pugi::xml_attribute attribute) const {
  TSourceText text;
  text.Text = attribute.value();
  // Falls back to the attribute's name offset when the value pointer lies outside `Work`.
  text.Offset = PointerOffset(attribute.value(), AttributeOffset(attribute));
  text.Pieces.push_back({0, text.Offset, false});
  return text;
}

TSourceText TSourcePositions::ElementText(pugi::xml_node element) const {
  TSourceText text;
  text.Offset = ElementOffset(element);
  for (pugi::xml_node child : element.children()) {
    if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) continue;
    // The piece's decoded start is the joined length before its own text is appended.
    text.Pieces.push_back({text.Text.size(), TextOffset(child), child.type() == pugi::node_cdata});
    text.Text += child.value();
  }
  return text;
}

size_t TSourcePositions::MapOffset(const TSourceText& text, size_t index) const {
  if (text.Pieces.empty()) return text.Offset;
  size_t p = text.Pieces.size() - 1;
  while (p > 0 && text.Pieces[p].Decoded > index) --p;
  size_t raw = text.Pieces[p].Raw, k = index - text.Pieces[p].Decoded, d = 0;
  while (d < k && raw < Original.size()) {
    char c = Original[raw];
    if (!text.Pieces[p].Cdata && c == '&') {
      size_t semi = Original.find(';', raw);
      // Only a ';' within 12 bytes is taken as closing an entity.
      if (semi != std::string::npos && semi - raw <= 12) {
        size_t length = EntityLength(std::string_view(Original).substr(raw + 1, semi - raw - 1));
        if (length > 0) {
          // An index that falls inside an entity's decoded bytes maps to its '&'.
          if (d + length > k) return raw;
          d += length;
          raw = semi + 1;
          continue;
        }
      }
    }
    // CRLF counts as one decoded byte; for "a&amp;b", index 2 passes 'a' (1) and "&amp;" (1) to
    // land on 'b' at raw offset 6.
    raw += (c == '\r' && raw + 1 < Original.size() && Original[raw + 1] == '\n') ? 2 : 1;
    ++d;
  }
  return raw;
}
