// The unit and range of every numeric property, in authors' words, for the class reference:
// seconds, turns or radians and which way they turn, world units, notes, shares from 0 to 1.
// Kept in the tool chain, like the class descriptions, so that the players do not carry the text.
#pragma once
#include <cstdint>
#include <string_view>

// The unit and range of `property` of the class written `element`, or none. Numbered properties
// of a family (Mod1Amount ... Mod4Amount, Channel0Volume ... Channel15Volume) share one line.
const char* PropertyUnit(std::string_view element, std::string_view property);
// Whether the reference owes a property of this type a unit: every number, vector and rectangle.
bool NeedsUnit(uint8_t propType, bool hasCodes);
