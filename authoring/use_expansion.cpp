// <Use Name="X"/>: a copy of X, made once every name is known and the code is compiled.
#include <algorithm>
#include <set>

#include "authoring/xml_compiler.h"

namespace {

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

std::vector<std::string> ScopeNames(const TNameScope& scope) {
  std::vector<std::string> names;
  for (const auto& [name, node] : scope.Names) names.push_back(name);
  return names;
}

// Components in `node`'s tree, the property values they hold, and how deep it goes (1: the
// node alone).
size_t CountComponents(const TAuthNode* node, size_t* values, int* height) {
  size_t count = 1;
  int deepest = 0;
  *values += node->Values.size();
  for (const TAuthValue& value : node->Values)
    for (const TAuthNode* child : value.Children) {
      int below = 0;
      count += CountComponents(child, values, &below);
      deepest = std::max(deepest, below);
    }
  *height = deepest + 1;
  return count;
}

}  // namespace

void TXmlCompiler::NoteUse(TAuthNode* owner, int32_t id, pugi::xml_node element) {
  size_t offset = Positions.ElementOffset(element);
  pugi::xml_attribute name;
  for (pugi::xml_attribute attribute : element.attributes()) {
    if (std::string_view(attribute.name()) == "Name") name = attribute;
    else Diagnostics.Error(Positions.AttributeOffset(attribute), "a Use takes only a Name, not " + Quote(attribute.name()));
  }
  for (pugi::xml_node child : element.children())
    if (child.type() == pugi::node_element || !IsBlank(child.value()))
      Diagnostics.Error(child.type() == pugi::node_element ? Positions.ElementOffset(child) : Positions.TextOffset(child), "a Use holds nothing");
  if (!name) {
    Diagnostics.Error(offset, "a Use needs the Name of the command to copy");
    return;
  }
  // Each use counts as a value, since it holds about as much memory as one.
  if (!RoomFor(1, offset)) return;
  // One stand-in for every use: a component of no class's own, every value absent, replaced
  // before anything reads it.
  if (!StandIn) StandIn = Project->NewNode(FindClassByElement("LogicalGroup"), nullptr);
  ++OtherValues;
  TAuthValue& list = owner->Values[id];
  UsesByOwner[owner].push_back(Uses.size());
  Uses.push_back({owner, id, list.Children.size(), name.value(),
                  Positions.PointerOffset(name.value(), Positions.AttributeOffset(name)), offset});
  list.Children.push_back(StandIn);
}

// Copies `node` and everything in it under `parent`. References keep their targets, so the
// copy's point where the original's do; the copy has no names.
TAuthNode* TXmlCompiler::CopyTree(const TAuthNode* node, TAuthNode* parent) {
  ++CopiedComponents;
  TAuthNode* copy = Project->NewNode(node->Entry, parent);
  copy->Offset = node->Offset;
  copy->Values = node->Values;
  for (TAuthValue& value : copy->Values)
    for (TAuthNode*& child : value.Children) child = CopyTree(child, copy);
  return copy;
}

// Expands use `u` after every use inside what it copies, so that a copy holds copies and not
// stand-ins. A use met again while its own target is being expanded copies itself. Each target
// is walked and measured once, however many uses copy it, and once the bound on copies is
// reached the remaining uses are refused without a look: the work stays linear in the size of
// the project and of the copies allowed.
bool TXmlCompiler::ExpandUse(size_t u, int depth) {
  TUse& use = Uses[u];
  if (use.State == TUseState::Done) return use.Target != nullptr;
  if (depth > MaxNesting) {
    Diagnostics.Error(use.Offset, "uses of uses go more than " + std::to_string(MaxNesting) + " deep");
    use.State = TUseState::Done;
    use.Target = nullptr;
    return false;
  }
  if (use.State == TUseState::Expanding) {
    Diagnostics.Error(use.Offset, "Use of " + Quote(use.Name) + " would copy " + Quote(use.Name) + " into itself");
    use.Target = nullptr;
    return false;
  }
  if (CopyBoundReached || TooLarge) {
    use.State = TUseState::Done;
    use.Target = nullptr;
    return false;
  }
  use.State = TUseState::Expanding;
  bool ok = use.Target != nullptr;
  const TTargetSize* size = nullptr;
  TAuthNode* target = use.Target;  // a use of itself inside it clears use.Target
  if (ok) {
    auto known = TargetSizes.find(target);
    if (known == TargetSizes.end()) {
      std::vector<size_t> inside;
      VisitTree(target, [&](TAuthNode* node) {
        auto found = UsesByOwner.find(node);
        if (found != UsesByOwner.end()) inside.insert(inside.end(), found->second.begin(), found->second.end());
      });
      bool insideOk = true;
      for (size_t other : inside)
        if (!ExpandUse(other, depth + 1)) insideOk = false;
      TTargetSize measured;
      measured.Ok = insideOk;
      measured.Components = CountComponents(target, &measured.Values, &measured.Height);
      known = TargetSizes.emplace(target, measured).first;
    }
    size = &known->second;
    ok = size->Ok && Uses[u].Target != nullptr;
  }
  if (ok) {
    int ownerDepth = 0;
    for (const TAuthNode* up = Uses[u].Owner; up; up = up->Parent) ++ownerDepth;
    if (!RoomFor(size->Values, Uses[u].Offset)) {
      ok = false;
    } else if (CopiedComponents + size->Components > MaxCopiedComponents) {
      Diagnostics.Error(Uses[u].Offset, "Use of " + Quote(Uses[u].Name) + " makes more than " +
                                            std::to_string(MaxCopiedComponents) + " copied components in all");
      CopyBoundReached = true;
      ok = false;
    } else if (ownerDepth + size->Height > MaxNesting) {
      Diagnostics.Error(Uses[u].Offset, "Use of " + Quote(Uses[u].Name) + " nests components more than " +
                                            std::to_string(MaxNesting) + " deep");
      ok = false;
    }
  }
  Uses[u].State = TUseState::Done;
  if (!ok) {
    Uses[u].Target = nullptr;
    return false;
  }
  TUse& done = Uses[u];
  TAuthNode* copy = CopyTree(done.Target, done.Owner);
  copy->Offset = done.Element;
  done.Owner->Values[done.PropId].Children[done.Index] = copy;
  NotePlace(done.Owner->Property(done.PropId), copy);
  Copies.push_back({copy, done.Target, done.Element});
  return true;
}

void TXmlCompiler::ExpandUses() {
  if (Uses.empty()) return;
  for (TUse& use : Uses) {
    TAuthNode* target = Scope.Find(use.Name);
    const TNuProperty* property = use.Owner->Property(use.PropId);
    if (!target) {
      Diagnostics.Error(use.Offset, "Use of an unknown name " + Quote(use.Name) + DidYouMean(use.Name, ScopeNames(Scope)));
    } else if (target == Project->Root) {
      Diagnostics.Error(use.Offset, "Use cannot copy the root component");
    } else if (property->RefClass && !ClassIsA(target->Entry->Class, property->RefClass)) {
      Diagnostics.Error(use.Offset, "Use of " + Quote(use.Name) + ": " + Quote(property->Name) + " holds " +
                                        ElementNameOf(property->RefClass) + " components, not " +
                                        WithArticle(target->Entry->ElementName));
    } else {
      use.Target = target;
    }
  }
  for (size_t u = 0; u < Uses.size(); ++u) ExpandUse(u, 0);
  TargetSizes.clear();
  if (!Diagnostics.Any()) return;
  // Stand-ins of failed uses leave the lists, copies included, so the checks after see none.
  VisitTree(Project->Root, [&](TAuthNode* node) {
    for (TAuthValue& value : node->Values)
      std::erase(value.Children, StandIn);
  });
}
