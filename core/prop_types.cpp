/*
 * Holds one row of facts for each property type, indexed by type code, so the rows must stay in
 * the same order as TPropType. It also maps element names to element indices.
 */
#include "core/prop_types.h"

#include <cstring>

#include "core/component.h"

// Integers have no float elements: a property reference reads and writes floats, and a float's
// bits written into a count (a repeat's, a mesh's) would turn 3.0 into 1,077,936,128.
const TPropTypeInfo PropTypes[PropTypeCount] = {
    {"PropFloat", "float", 4, 1, HoldValue, {}},
    {"PropScalar", "scalar", 4, 1, HoldValue, {}},
    {"PropRect", "rect", 16, 4, HoldValue, {}},
    {"PropColor", "color", 16, 4, HoldValue, {"R", "G", "B", "A"}},
    {"PropString", "string", sizeof(const char*), 0, HoldShared, {}},
    {"PropComponentRef", "component reference", sizeof(TNuComponent*), 0, HoldShared, {}},
    {"PropInteger", "integer", 4, 0, HoldValue, {}},
    {"PropPropertyRef", "property reference", sizeof(TPropertyRef), 0, HoldValue, {}},
    {"PropVector3", "vector", 12, 3, HoldValue, {"X", "Y", "Z"}},
    {"PropComponentList", "component list", sizeof(TNuComponentList*), 0, HoldList, {}},
    {"PropByte", "byte", 1, 0, HoldValue, {}},
    {"PropComponent", "component", sizeof(TNuComponent*), 0, HoldComponent, {}},
    {"PropBoolean", "boolean", 1, 0, HoldValue, {}},
    {"PropExpression", "expression", sizeof(TNuComponentList*), 0, HoldList, {}},
    {"PropBinary", "binary", sizeof(TBinaryValue), 0, HoldBinary, {}},
};

// Only the first FloatCount names of a type can match, capped at four. ElementByName(PropColor,
// "B") gives 2. Rect has four elements but no names, so any name gives -1 and its elements are
// reached by index only.
int32_t ElementByName(uint8_t type, const char* name) {
  const TPropTypeInfo& info = PropTypeInfo(type);
  for (int32_t i = 0; i < info.FloatCount && i < 4; ++i)
    if (info.ElementNames[i] && std::strcmp(info.ElementNames[i], name) == 0) return i;
  return -1;
}
