/*
 * Builds, once and on first use, a table of every registered engine class that has a `New`
 * function. The table is indexed by class id and by element name, and also holds the set of all
 * property names those classes declare. Every lookup goes through `Catalog()`, so the first lookup
 * of any kind starts the engine and walks the registry. The table is allocated once and kept for
 * the rest of the process; entries point into the engine's own class and property tables.
 */
#include "authoring/catalog.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/startup.h"
#include "authoring/class_descriptions.h"

namespace {

// `ById` has one slot per registry id, null for skipped ids, so an id indexes it directly. The
// maps use `std::less<>` so lookups by `string_view` need no string copy.
struct TCatalog {
  std::vector<std::unique_ptr<TClassEntry>> ById;
  std::map<std::string, const TClassEntry*, std::less<>> ByElement;
  std::set<std::string, std::less<>> PropertyNames;
};

const TCatalog& Catalog() {
  static const TCatalog* catalog = [] {
    StartEngine(false);
    auto* built = new TCatalog;
    for (int32_t id = 0; id < RegistryCount(); ++id) {
      // The slot is pushed before the skip test so that the vector's position always equals the
      // registry id.
      built->ById.emplace_back();
      TNuComponentInfo* info = GetInfoById(id);
      if (!info || !info->ComponentClass || !info->ComponentClass->New) continue;
      auto entry = std::make_unique<TClassEntry>();
      entry->ClassId = id;
      entry->Class = info->ComponentClass;
      entry->Properties = GetClassProperties(info->ComponentClass);
      entry->ElementName = ElementNameOf(info->ComponentClass);
      entry->Info = ClassDescription(id);
      for (int32_t i = 0; i < entry->Properties->Count; ++i) built->PropertyNames.insert(entry->Properties->At(i)->Name);
      // `emplace` keeps the first class if two classes share an element name.
      built->ByElement.emplace(entry->ElementName, entry.get());
      built->ById.back() = std::move(entry);
    }
    return built;
  }();
  return *catalog;
}

}  // namespace

int32_t TClassEntry::FindProperty(std::string_view name) const {
  for (int32_t i = 0; i < Properties->Count; ++i)
    if (name == Properties->At(i)->Name) return i;
  return -1;
}

const TClassEntry* FindClassById(int32_t classId) {
  const TCatalog& catalog = Catalog();
  // Out-of-range ids and ids whose slot stayed null both answer nullptr.
  if (classId < 0 || classId >= static_cast<int32_t>(catalog.ById.size())) return nullptr;
  return catalog.ById[classId].get();
}

const TClassEntry* FindClassByElement(std::string_view name) {
  const TCatalog& catalog = Catalog();
  auto found = catalog.ByElement.find(name);
  return found == catalog.ByElement.end() ? nullptr : found->second;
}

int32_t CatalogSize() { return static_cast<int32_t>(Catalog().ById.size()); }

std::string ElementNameOf(const TNuClass* componentClass) {
  std::string_view name = componentClass->Name;
  // Example: "TNuTimer" loses "T", then "Nu" before the capital T, giving "Timer". "TNumber"
  // becomes "Number", because "Nu" is dropped only before an uppercase letter.
  if (name.size() > 1 && name[0] == 'T') name.remove_prefix(1);
  if (name.size() > 2 && name.substr(0, 2) == "Nu" && name[2] >= 'A' && name[2] <= 'Z') name.remove_prefix(2);
  return std::string(name);
}

bool IsAnyPropertyName(std::string_view name) { return Catalog().PropertyNames.count(name) > 0; }
