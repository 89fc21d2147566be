// What each class of the engine is, in one line, by class id: for the class reference and the
// tool chain's messages. Kept here, not in the engine's start-up table, so that the players do
// not carry the text.
#pragma once
#include <cstdint>

// The line for a class id, or none.
const char* ClassDescription(int32_t classId);
