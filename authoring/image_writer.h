// Writes a component tree as a project image: the main stream (class ids, presence bits, child
// counts), the value streams in type order, and the 64-byte trailer.
#pragma once
#include <cstdint>
#include <vector>

#include "authoring/model.h"

// RefIds must have been assigned (AssignRefIds). Lists hold at most 65535 components and
// strings at most 255 bytes; the compiler checks both before it writes.
std::vector<uint8_t> WriteImage(const TAuthNode* root);
