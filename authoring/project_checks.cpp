// Checks of the finished component tree as a whole, after the copies of <Use> are made. Every
// such check is called from CheckProject, once per build.
#include <cstring>
#include <map>
#include <set>

#include "authoring/trap_warnings.h"
#include "authoring/xml_compiler.h"

void TXmlCompiler::CheckProject() {
  CheckPlaces();
  CheckCategories();
  CheckCopiedCode();
  TrapWarnings(Project->Root, &Diagnostics);
}

void TXmlCompiler::CheckPlaces() {
  if (InCommandLists.empty()) return;
  std::set<const TAuthNode*> referenced;
  VisitTree(Project->Root, [&](TAuthNode* node) {
    for (int32_t id = 0; id < node->Entry->PropertyCount(); ++id) {
      uint8_t type = node->Property(id)->PropType;
      if (node->Values[id].Target && (type == PropComponentRef || type == PropPropertyRef))
        referenced.insert(node->Values[id].Target);
    }
  });
  static const TClassEntry* model = FindClassByElement("Model");
  for (const auto& [member, property] : InCommandLists) {
    if (referenced.count(member)) continue;
    bool isModel = model && ClassIsA(member->Entry->Class, model->Class);
    Diagnostics.Error(member->Offset, WithArticle(member->Entry->ElementName) + " in " + Quote(property->Name) +
                                          " does nothing there" +
                                          (isModel ? "; models go in the application's Content and enter the game with SpawnModel"
                                                   : "; bitmaps go in the application's Content"));
  }
}

// A model's category is fixed in the project (code cannot change an integer), so a collision
// check between categories no model has never finds a pair.
void TXmlCompiler::CheckCategories() {
  if (CollisionCategories.empty() || !Project->Root) return;
  static const TClassEntry* model = FindClassByElement("Model");
  if (!model) return;
  std::set<int32_t> used;
  VisitTree(Project->Root, [&](TAuthNode* node) {
    if (!ClassIsA(node->Entry->Class, model->Class)) return;
    int32_t id = node->Entry->FindProperty("Category");
    if (id < 0) return;
    // A byte on models (an integer in the collision checks): code cannot change either.
    const TAuthValue& value = node->Values[id];
    if (node->Property(id)->PropType == PropByte) used.insert(value.Present ? value.Bytes[0] : node->Property(id)->Default.Byte);
    else used.insert(value.Present ? value.Integer : node->Property(id)->Default.Integer);
  });
  for (const TCategoryUse& use : CollisionCategories) {
    int32_t category = use.Node->Values[use.PropId].Integer;
    if (used.count(category)) continue;
    std::string list;
    for (int32_t c : used) list += (list.empty() ? "" : ", ") + std::to_string(c);
    Diagnostics.Warn(use.Offset, "no model has Category " + std::to_string(category) + ", so " +
                                     Quote(use.Node->Property(use.PropId)->Name) + " never finds one (the models' categories: " +
                                     (list.empty() ? "none" : list) + ")");
  }
}

// A copy made by <Use> keeps the original's references: code in it that names a property of
// the original (or of a component inside it) reads and changes the original's, not the copy's;
// so does code that names a property of a component around the original (a model's Position,
// reached from a command in its list) when the copy stands outside that component.
void TXmlCompiler::CheckCopiedCode() {
  struct TOriginal {
    std::set<const TAuthNode*> Inside, Around;
  };
  std::map<const TAuthNode*, TOriginal> originals;
  for (const TCopy& copy : Copies) {
    auto known = originals.find(copy.Original);
    if (known == originals.end()) {
      TOriginal original;
      VisitTree(const_cast<TAuthNode*>(copy.Original), [&](TAuthNode* node) { original.Inside.insert(node); });
      for (const TAuthNode* up = copy.Original->Parent; up; up = up->Parent) original.Around.insert(up);
      known = originals.emplace(copy.Original, std::move(original)).first;
    }
    const TOriginal& original = known->second;
    auto encloses = [&](const TAuthNode* node) {
      for (const TAuthNode* up = copy.Copy->Parent; up; up = up->Parent)
        if (up == node) return true;
      return false;
    };
    const TAuthNode* named = nullptr;
    bool around = false;
    VisitTree(copy.Copy, [&](TAuthNode* node) {
      if (named) return;
      for (int32_t id = 0; id < node->Entry->PropertyCount(); ++id) {
        uint8_t type = node->Property(id)->PropType;
        const TAuthNode* target = node->Values[id].Target;
        if (!target || (type != PropComponentRef && type != PropPropertyRef)) continue;
        if (original.Inside.count(target)) {
          named = target;
          return;
        }
        if (original.Around.count(target) && !encloses(target)) {
          named = target;
          around = true;
          return;
        }
      }
    });
    if (!named) continue;
    std::string name = copy.Original->Name.empty() ? "the original" : Quote(copy.Original->Name);
    std::string whose = around ? "properties of " + WithArticle(named->Entry->ElementName) +
                                     (named->Name.empty() ? "" : " " + Quote(named->Name)) + " around " + name +
                                     ", which this copy is not inside"
                        : named == copy.Original ? name + "'s own properties"
                                                 : "properties of components inside " + name;
    Diagnostics.Warn(copy.Element, "this copy of " + name + " holds code or references that name " + whose +
                                       ": the copy acts on the original's, not on its own (a copy has no names; "
                                       "give the copy's parts their own names, or name only components outside it)");
  }
}
