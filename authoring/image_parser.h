// Reads a project image back into the tool chain's component tree, for the dumper. Unlike the
// engine's reader it trusts nothing: every malformed image is an error message, never a crash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "authoring/model.h"

// Fills `project` from the image, resolving references by RefId (the RefIds stay on the
// nodes). Answers false with a message in `error` when the image is malformed.
bool ParseImage(const uint8_t* data, size_t size, TAuthProject* project, std::string* error);

// When `data` ends with the appended-image magic (a packed game), narrows it to the image.
// Answers false for a file that ends with the magic but does not hold a whole image.
bool FindAppendedImage(const uint8_t** data, size_t* size);
