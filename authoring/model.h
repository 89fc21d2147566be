// The tool chain's picture of a project: a tree of components with the property values the
// project sets, in the form the image stores them (scalars and colours as bytes). The compiler
// builds it from text, the image parser from bytes; the writer and the dumper read it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "authoring/catalog.h"

struct TAuthNode;

struct TAuthValue {
  bool Present = false;
  float Floats[4] = {};   // PropFloat, PropRect, PropVector3
  uint8_t Bytes[4] = {};  // PropScalar (Bytes[0]), PropColor, PropByte, PropBoolean
  int32_t Integer = 0;    // PropInteger
  std::string Text;       // PropString: at most 255 bytes
  std::vector<uint8_t> Binary;
  TAuthNode* Target = nullptr;  // PropComponentRef, PropPropertyRef
  uint8_t PropId = 0;           // PropPropertyRef: property of Target
  uint8_t Index = 0;            // PropPropertyRef: element
  std::vector<TAuthNode*> Children;  // PropComponentList, PropExpression; PropComponent: 0 or 1
};

struct TAuthNode {
  const TClassEntry* Entry = nullptr;
  std::vector<TAuthValue> Values;  // by property id
  TAuthNode* Parent = nullptr;     // the component whose property holds this one
  std::string Name;                // identity in text; images carry none
  int32_t RefId = 0;
  size_t Offset = 0;  // where the component starts in its source (text offset or image byte)

  int32_t ClassId() const { return Entry->ClassId; }
  const TNuProperty* Property(int32_t id) const { return Entry->Property(id); }
};

class TAuthProject {
 public:
  TAuthNode* NewNode(const TClassEntry* entry, TAuthNode* parent);
  TAuthNode* Root = nullptr;
  // Property values held by every component made so far (one per property of its class): what
  // the project's size in memory grows with.
  size_t ValueCount() const { return Values; }

 private:
  std::vector<std::unique_ptr<TAuthNode>> Nodes;
  size_t Values = 0;
};

// Calls `visit` for `node` and then, depth first in the order of the image, for every component
// nested in it.
template <typename F>
void VisitTree(TAuthNode* node, F&& visit) {
  visit(node);
  for (TAuthValue& value : node->Values)
    for (TAuthNode* child : value.Children) VisitTree(child, visit);
}

// Gives every referenced component a RefId, 1, 2, ... in tree order, and stores it as the
// component's RefId property; every other component has none.
void AssignRefIds(TAuthNode* root);

// Deep equality of two subtrees: classes, presence, values and nested components; references
// must name the same component object.
bool NodesEqual(const TAuthNode* a, const TAuthNode* b);
