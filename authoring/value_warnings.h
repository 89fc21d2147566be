// Values that build but are most likely mistakes: a code number that has no name, a key string
// that spells a key's name. They are warnings, not errors, so images made elsewhere still build.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "authoring/catalog.h"
#include "authoring/xml_values.h"

// Appends the warnings about `text`, the value of `property` of a component of class `entry`,
// already parsed into `value`. Indexes are into `text`.
void ValueWarnings(const TClassEntry* entry, const TNuProperty* property, std::string_view text, const TAuthValue& value,
                   std::vector<TValueError>* warnings);
