// One row of facts per property type: every question about a type (how wide its storage is,
// how many float elements a property reference may reach, what those elements are called in
// text, what the component owns) is answered here, for the engine and the tool chain alike.
#pragma once
#include <cstdint>

// Type codes; they are part of the project format.
enum TPropType : uint8_t {
  PropFloat = 0,
  PropScalar = 1,
  PropRect = 2,
  PropColor = 3,
  PropString = 4,
  PropComponentRef = 5,
  PropInteger = 6,
  PropPropertyRef = 7,
  PropVector3 = 8,
  PropComponentList = 9,
  PropByte = 10,
  PropComponent = 11,
  PropBoolean = 12,
  PropExpression = 13,
  PropBinary = 14,
  PropTypeCount = 15,
};

// What a component holds for a property of the type.
enum TPropHolding : uint8_t {
  HoldValue,      // plain bytes, copied whole
  HoldShared,     // a pointer to something the component does not own (text, a component)
  HoldList,       // an owned list object that never changes; its members are the children
  HoldComponent,  // an owned nested component, replaced (and the old one destroyed) on set
  HoldBinary,     // a size and an owned block of bytes
};

struct TPropTypeInfo {
  const char* Name;        // the code's name, "PropFloat"
  const char* Word;        // what authors read in messages, "float"
  uint8_t StorageSize;     // bytes GetProperty and SetProperty move
  uint8_t FloatCount;      // 32-bit float elements a property reference may reach
  TPropHolding Holding;
  const char* ElementNames[4];  // names of the float elements in text; none: by index only
};

// Indexed by type code; every code of a description is below PropTypeCount (the reader and the
// tool chain refuse others).
extern const TPropTypeInfo PropTypes[PropTypeCount];

inline const TPropTypeInfo& PropTypeInfo(uint8_t type) { return PropTypes[type < PropTypeCount ? type : 0]; }
// Number of 32-bit float elements a property reference may reach (0 for types without any).
// Descriptions are made by code, never read from a project, so their type is always a valid
// code and the property-reference path needs no range test.
inline int32_t PropertyElementCount(uint8_t type) { return PropTypes[type].FloatCount; }
// The element `name` of a type ("Y" of a vector is 1), or -1.
int32_t ElementByName(uint8_t type, const char* name);
