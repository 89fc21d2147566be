/*
 * Owns a project's component nodes and provides two tree passes used around image writing:
 * AssignRefIds numbers only the referenced components before WriteImage runs, and NodesEqual
 * compares two subtrees value by value.
 */
#include "authoring/model.h"

#include <cstring>
#include <set>

TAuthNode* TAuthProject::NewNode(const TClassEntry* entry, TAuthNode* parent) {
  // Each node is held by unique_ptr in Nodes, so the returned raw pointer stays valid as more
  // nodes are added.
  auto node = std::make_unique<TAuthNode>();
  node->Entry = entry;
  node->Values.resize(entry->PropertyCount());
  // Running total of value slots across all nodes.
  Values += node->Values.size();
  node->Parent = parent;
  Nodes.push_back(std::move(node));
  return Nodes.back().get();
}

void AssignRefIds(TAuthNode* root) {
  // The first pass gathers every component that a present reference targets.
  std::set<const TAuthNode*> referenced;
  VisitTree(root, [&](TAuthNode* node) {
    for (int32_t id = 0; id < node->Entry->PropertyCount(); ++id) {
      uint8_t type = node->Property(id)->PropType;
      const TAuthValue& value = node->Values[id];
      if (value.Present && value.Target && (type == PropComponentRef || type == PropPropertyRef))
        referenced.insert(value.Target);
    }
  });
  int32_t next = 1;
  VisitTree(root, [&](TAuthNode* node) {
    // Numbering follows VisitTree order from 1 and unreferenced nodes get 0, so the two referenced
    // nodes in a tree of ten get 1 and 2.
    node->RefId = referenced.count(node) ? next++ : 0;
    TAuthValue& refId = node->Values[0];  // property 0 of every class
    // Any stale RefId value is cleared first, leaving property 0 absent on unreferenced nodes.
    refId = TAuthValue{};
    if (node->RefId) {
      refId.Present = true;
      refId.Integer = node->RefId;
    }
  });
}

bool NodesEqual(const TAuthNode* a, const TAuthNode* b) {
  if (a->Entry != b->Entry) return false;
  for (int32_t id = 0; id < a->Entry->PropertyCount(); ++id) {
    const TAuthValue& x = a->Values[id];
    const TAuthValue& y = b->Values[id];
    if (x.Present != y.Present) return false;
    if (!x.Present) continue;
    switch (a->Property(id)->PropType) {
      case PropFloat:
      case PropRect:
      case PropVector3:
        // Compared bit for bit, so 0.0 and -0.0 differ while identical NaNs match.
        if (std::memcmp(x.Floats, y.Floats, sizeof x.Floats) != 0) return false;
        break;
      case PropScalar:
      case PropColor:
      case PropByte:
      case PropBoolean:
        if (std::memcmp(x.Bytes, y.Bytes, sizeof x.Bytes) != 0) return false;
        break;
      case PropInteger:
        if (x.Integer != y.Integer) return false;
        break;
      case PropString:
        if (x.Text != y.Text) return false;
        break;
      case PropBinary:
        if (x.Binary != y.Binary) return false;
        break;
      case PropComponentRef:
        // References match only when they point at the same node object, not merely an equal one.
        if (x.Target != y.Target) return false;
        break;
      case PropPropertyRef:
        if (x.Target != y.Target || x.PropId != y.PropId || x.Index != y.Index) return false;
        break;
      default:
        // The remaining types hold children, which are compared in order and recursively.
        if (x.Children.size() != y.Children.size()) return false;
        for (size_t i = 0; i < x.Children.size(); ++i)
          if (!NodesEqual(x.Children[i], y.Children[i])) return false;
        break;
    }
  }
  return true;
}
