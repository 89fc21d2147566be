// The class reference for authors, made from the property tables: each class's element name,
// what it is, and each property with its type, default, range and named codes.
#pragma once
#include <string>

#include "authoring/catalog.h"

// The reference of one class, several lines ending in a newline.
std::string ClassReference(const TClassEntry* entry);
// What a property takes, in authors' words: "3 numbers (X Y Z)", "list of Command".
std::string PropertyKind(const TNuProperty* property);
// The default of a property as a text project writes it; empty when it is zero or none.
std::string DefaultText(const TNuProperty* property);
