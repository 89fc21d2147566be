// Base64 for binary property data in text projects.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Ignores white space; padding is optional. On a bad character answers false with its index.
bool DecodeBase64(std::string_view text, std::vector<uint8_t>* out, size_t* badIndex);
// Lines of at most `lineLength` characters, each preceded by `indent` and ended by "\n".
std::string EncodeBase64(const std::vector<uint8_t>& data, size_t lineLength, const std::string& indent);
