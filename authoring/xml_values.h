// Property values written as text: numbers, colours, codes, booleans, texts and base64, each
// checked against what its property takes. References and code are resolved elsewhere, once
// every name is known.
#pragma once
#include <string>
#include <string_view>

#include "authoring/model.h"

// What is wrong with a value, and where in its text (a byte index).
struct TValueError {
  size_t Index = 0;
  std::string Message;
};

// Parses `text` as the value of `property` (any type but references, lists and code) into
// `value`. Answers false with `error` set when the text is not such a value.
bool ParseValueText(const TNuProperty* property, std::string_view text, TAuthValue* value, TValueError* error);

// 'text', as messages quote names and values.
inline std::string Quote(std::string_view text) { return "'" + std::string(text) + "'"; }
