#include "authoring/value_warnings.h"

#include <cctype>
#include <cstring>

namespace {

// Key names a newcomer may write, with the characters that stand for the keys ("" where no
// character can be typed for it).
struct TKeyName {
  const char* Name;
  const char* Keys;
};
constexpr TKeyName KeyNames[] = {
    {"left", "<"},      {"right", ">"},     {"up", "^"},       {"down", "_"},     {"space", " "},
    {"spacebar", " "},  {"enter", "&#13;"}, {"return", "&#13;"}, {"escape", "&#27;"}, {"esc", "&#27;"},
    {"tab", "&#9;"},    {"backspace", "&#8;"}, {"shift", "&#16;"}, {"ctrl", "&#17;"}, {"control", "&#17;"},
    {"alt", "&#18;"},
};

const TKeyName* FindKeyName(std::string_view word) {
  for (const TKeyName& key : KeyNames)
    if (word.size() == std::strlen(key.Name) &&
        std::equal(word.begin(), word.end(), key.Name, [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
      return &key;
  return nullptr;
}

// "Left", "Left Right", "Up,Down": words that all name keys; their characters, or false.
bool KeyWords(std::string_view text, std::string* keys) {
  size_t i = 0, words = 0;
  while (i < text.size()) {
    if (!std::isalpha(static_cast<unsigned char>(text[i]))) {
      if (text[i] != ' ' && text[i] != ',' && text[i] != '+') return false;
      ++i;
      continue;
    }
    size_t start = i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    const TKeyName* key = FindKeyName(text.substr(start, i - start));
    if (!key) return false;
    *keys += key->Keys;
    ++words;
  }
  return words > 0;
}

}  // namespace

void ValueWarnings(const TClassEntry* entry, const TNuProperty* property, std::string_view text, const TAuthValue& value,
                   std::vector<TValueError>* warnings) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return;
  size_t last = text.find_last_not_of(" \t\r\n");
  std::string_view word = text.substr(first, last + 1 - first);

  // A number where the property names its values, and no name for that number.
  if (property->PropType == PropByte && property->CodeCount > 0 && std::isdigit(static_cast<unsigned char>(word[0])) &&
      !CodeName(property, value.Bytes[0])) {
    std::string known;
    for (int32_t i = 0; i < property->CodeCount; ++i)
      known += (i > 0 ? ", " : "") + std::string(property->Codes[i].Name) + " (" + std::to_string(property->Codes[i].Value) + ")";
    warnings->push_back({first, Quote(property->Name) + " " + std::string(word) + " has no name; the named values are " + known});
    return;
  }

  // Keys is a string of characters, each one a key: "Left" watches L, E, F and T.
  if (property->PropType == PropString && entry->ElementName == "KeyPress" && std::string_view(property->Name) == "Keys" &&
      word.size() > 1) {
    std::string keys;
    if (KeyWords(word, &keys))
      warnings->push_back({first, "Keys is a string of characters, one for each key: did you mean '" + keys + "'?"});
  }
}
