/*
 * Converts between plain TStep records and project nodes of the expression step classes, going
 * only by class id and property name. LookUp resolves, for one class id, the ids of the properties
 * that class uses and checks their types. StepsToNodes uses these ids to write a step's fields
 * into a new node, leaving out values equal to the default. NodeToStep reads a node back, falling
 * back to the property default for any value that is not present.
 */
#include "authoring/expr_steps.h"

#include <cstring>

namespace {

// An id of -1 means the class has no such property, and both conversions then skip that field.
struct TStepClass {
  const TClassEntry* Entry = nullptr;
  int32_t Constant = -1, Kind = -1, Ref = -1, Destination = -1;
};

// The property ids of one step class, by the names the expression machine gives them.
bool LookUp(int32_t classId, TStepClass* out) {
  out->Entry = FindClassById(classId);
  if (!out->Entry) return false;
  // Answers false when the property is missing or of another type.
  auto need = [&](const char* name, uint8_t type, int32_t* id) {
    *id = out->Entry->FindProperty(name);
    return *id >= 0 && out->Entry->Property(*id)->PropType == type;
  };
  // A class id not listed here answers false, as does a class FindClassById does not find.
  switch (classId) {
    case ClassIdExpConstant: return need("Constant", PropFloat, &out->Constant);
    case ClassIdExpOpBinary:
    case ClassIdExpFuncCall: return need("Kind", PropByte, &out->Kind);
    case ClassIdExpPropValue: return need("Source", PropPropertyRef, &out->Ref);
    case ClassIdExpPropPtr: return need("Target", PropPropertyRef, &out->Ref);
    case ClassIdExpJump:
      // Both properties must be present; if Kind fails, Destination is not looked up.
      return need("Kind", PropByte, &out->Kind) && need("Destination", PropInteger, &out->Destination);
    default: return false;
  }
}

// Compares `size` bytes at the start of the default with the value, so two floats count as equal
// only when their bits match.
bool DiffersFromDefault(const TNuProperty* property, const void* value, size_t size) {
  return std::memcmp(&property->Default, value, size) != 0;
}

}  // namespace

bool StepsToNodes(const std::vector<TStep>& steps, const TExprContext& context, std::vector<TAuthNode*>* nodes,
                  std::string* problem) {
  for (const TStep& step : steps) {
    TStepClass c;
    if (!LookUp(step.ClassId, &c)) {
      *problem = "the expression step class with id " + std::to_string(step.ClassId) + " is not available";
      return false;
    }
    TAuthNode* node = context.Project->NewNode(c.Entry, context.Owner);
    // A size of 4 is the byte size of the float and int32 fields compared here, and 1 is the size
    // of Kind.
    if (c.Constant >= 0 && DiffersFromDefault(c.Entry->Property(c.Constant), &step.Constant, 4)) {
      node->Values[c.Constant].Present = true;
      node->Values[c.Constant].Floats[0] = step.Constant;
    }
    if (c.Kind >= 0 && DiffersFromDefault(c.Entry->Property(c.Kind), &step.Kind, 1)) {
      node->Values[c.Kind].Present = true;
      node->Values[c.Kind].Bytes[0] = step.Kind;
    }
    if (c.Destination >= 0 && DiffersFromDefault(c.Entry->Property(c.Destination), &step.Destination, 4)) {
      node->Values[c.Destination].Present = true;
      node->Values[c.Destination].Integer = step.Destination;
    }
    // The reference is always written, even when empty, with no default check.
    if (c.Ref >= 0) {
      TAuthValue& value = node->Values[c.Ref];
      value.Present = true;
      value.Target = step.Ref.Node;
      // PropId and Index are narrowed to one byte each.
      value.PropId = static_cast<uint8_t>(step.Ref.PropId);
      value.Index = static_cast<uint8_t>(step.Ref.Index);
    }
    nodes->push_back(node);
  }
  return true;
}

bool NodeToStep(const TAuthNode* node, TStep* step) {
  TStepClass c;
  if (!LookUp(node->ClassId(), &c)) return false;
  *step = TStep{};
  step->ClassId = node->ClassId();
  auto value = [&](int32_t id) -> const TAuthValue* { return node->Values[id].Present ? &node->Values[id] : nullptr; };
  auto defaults = [&](int32_t id) -> const TPropertyValue& { return c.Entry->Property(id)->Default; };
  if (c.Constant >= 0) step->Constant = value(c.Constant) ? value(c.Constant)->Floats[0] : defaults(c.Constant).Floats[0];
  if (c.Kind >= 0) step->Kind = value(c.Kind) ? value(c.Kind)->Bytes[0] : defaults(c.Kind).Byte;
  if (c.Destination >= 0)
    step->Destination = value(c.Destination) ? value(c.Destination)->Integer : defaults(c.Destination).Integer;
  // Without a stored reference, Ref keeps its default value.
  if (c.Ref >= 0 && value(c.Ref)) step->Ref = {value(c.Ref)->Target, value(c.Ref)->PropId, value(c.Ref)->Index};
  return true;
}
