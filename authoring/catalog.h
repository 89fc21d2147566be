// The classes the tool chain knows, taken from the engine's class registry: each concrete
// class under its element name (the class name without the "T" and "Nu" prefixes).
#pragma once
#include <string>
#include <string_view>

#include "core/component.h"

// Class ids the tool chain itself needs: the application, and the expression classes it
// compiles code into.
enum : int32_t {
  ClassIdApplication = 43,
  ClassIdExpression = 46,
  ClassIdExpConstant = 47,
  ClassIdExpOpBinary = 48,
  ClassIdExpPropValue = 49,
  ClassIdExpPropPtr = 50,
  ClassIdExpJump = 51,
  ClassIdDefineVariable = 52,
  ClassIdExpFuncCall = 53,
  ClassIdDefineConstant = 54,
};

struct TClassEntry {
  int32_t ClassId = 0;
  const TNuClass* Class = nullptr;
  const TNuPropertyList* Properties = nullptr;
  std::string ElementName;
  const char* Info = nullptr;  // one line on what the class is

  int32_t PropertyCount() const { return Properties->Count; }
  const TNuProperty* Property(int32_t id) const { return Properties->At(id); }
  // Property id by name (case-sensitive), or -1.
  int32_t FindProperty(std::string_view name) const;
};

// Both answer none for ids and names that no concrete class has. The first call starts the
// engine's class registry.
const TClassEntry* FindClassById(int32_t classId);
const TClassEntry* FindClassByElement(std::string_view name);
// Every registered concrete class, by id.
int32_t CatalogSize();  // one past the highest registered id
std::string ElementNameOf(const TNuClass* componentClass);
// True when `name` is a property name of any registered class.
bool IsAnyPropertyName(std::string_view name);
