// Checks every registered class table through the registry alone, so that a slip in any
// table (a skipped id, two properties on one field, a default the loader would ignore, a
// reference class that nothing can satisfy) shows up here without a second copy of the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/application.h"
#include "authoring/compiler.h"
#include "core/component.h"
#include "core/reader.h"
#include "app/startup.h"

namespace {

constexpr int32_t ClassIdCount = 70;

class ClassTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartEngine(false); }

  // Concrete classes that are registered, with their ids.
  static std::vector<std::pair<int32_t, const TNuClass*>> Registered() {
    std::vector<std::pair<int32_t, const TNuClass*>> classes;
    for (int32_t id = 0; id < std::min(RegistryCount(), ClassIdCount); ++id) {
      TNuComponentInfo* info = GetInfoById(id);
      if (info && info->ComponentClass) classes.emplace_back(id, info->ComponentClass);
    }
    return classes;
  }
};

size_t StorageSize(uint8_t type) { return PropTypes[type].StorageSize; }

TEST_F(ClassTables, EveryClassIdIsRegistered) {
  ASSERT_GE(RegistryCount(), ClassIdCount);
  for (int32_t id = 0; id < ClassIdCount; ++id) {
    TNuComponentInfo* info = GetInfoById(id);
    EXPECT_TRUE(info && info->ComponentClass) << "class id " << id << " is not registered";
  }
}

TEST_F(ClassTables, EveryRegisteredClassIsConcreteAndKnowsItsId) {
  std::set<std::string> names;
  for (auto [id, cls] : Registered()) {
    SCOPED_TRACE(cls->Name);
    ASSERT_NE(cls->New, nullptr) << "abstract class registered under id " << id;
    EXPECT_EQ(ClassIdOf(cls), id) << "class registered under two ids";
    EXPECT_TRUE(names.insert(cls->Name).second) << "two classes share a name";
  }
}

TEST_F(ClassTables, PropertyIdsArePositionsAndNamesAreUnique) {
  for (auto [id, cls] : Registered()) {
    SCOPED_TRACE(cls->Name);
    TNuPropertyList* properties = GetClassProperties(cls);
    ASSERT_GE(properties->Count, 1);
    EXPECT_STREQ(properties->At(0)->Name, "RefId");
    EXPECT_EQ(properties->NextId, properties->Count);
    std::set<std::string> names;
    for (int32_t i = 0; i < properties->Count; ++i) {
      const TNuProperty* p = properties->At(i);
      EXPECT_EQ(p->PropId, i) << p->Name;
      EXPECT_LT(p->PropType, PropTypeCount) << p->Name;
      EXPECT_NE(p->Name[0], '\0') << "property " << i << " has no name";
      EXPECT_TRUE(names.insert(p->Name).second) << "duplicate property name " << p->Name;
    }
  }
}

TEST_F(ClassTables, PropertiesOfAClassNeverShareStorage) {
  for (auto [id, cls] : Registered()) {
    SCOPED_TRACE(cls->Name);
    TNuPropertyList* properties = GetClassProperties(cls);
    std::vector<const TNuProperty*> fields;
    for (int32_t i = 0; i < properties->Count; ++i)
      if (!properties->At(i)->GlobalAddress) fields.push_back(properties->At(i));
    std::sort(fields.begin(), fields.end(),
              [](const TNuProperty* a, const TNuProperty* b) { return a->Offset < b->Offset; });
    for (size_t i = 0; i + 1 < fields.size(); ++i)
      EXPECT_LE(fields[i]->Offset + static_cast<intptr_t>(StorageSize(fields[i]->PropType)), fields[i + 1]->Offset)
          << fields[i]->Name << " overlaps " << fields[i + 1]->Name;
    for (const TNuProperty* p : fields) EXPECT_GT(p->Offset, 0) << p->Name << " lies outside the instance";
  }
}

// Only a default whose first 32-bit word is non-zero is applied; any other non-zero default
// would be silently lost.
TEST_F(ClassTables, EveryDefaultIsOneTheLoaderApplies) {
  for (auto [id, cls] : Registered()) {
    SCOPED_TRACE(cls->Name);
    TNuPropertyList* properties = GetClassProperties(cls);
    for (int32_t i = 0; i < properties->Count; ++i) {
      const TNuProperty* p = properties->At(i);
      uint32_t first;
      std::memcpy(&first, &p->Default, 4);
      bool anySet = false;
      for (uint8_t byte : p->Default.Raw) anySet |= byte != 0;
      if (anySet) {
        EXPECT_NE(first, 0u) << p->Name;
      }
      if (p->PropType == PropComponentList || p->PropType == PropExpression || p->PropType == PropComponentRef) {
        EXPECT_FALSE(anySet) << p->Name << " cannot carry a default";
      }
    }
  }
}

// Defaults are stated in the tables alone: member initialisers are zero, so that no default is
// written twice and no second copy can drift from the table. An instance fresh from its
// constructor is all zero; one made by Create holds exactly its table's defaults (run-time
// values that Create sets on purpose, such as a model's own random number, aside).
TEST_F(ClassTables, DefaultsLiveInTheTablesAlone) {
  for (auto [id, cls] : Registered()) {
    if (!cls->New) continue;
    SCOPED_TRACE(cls->Name);
    TNuComponent* constructed = cls->New();
    TNuComponent* created = CreateComponent(cls, nullptr);
    TNuPropertyList* properties = GetClassProperties(cls);
    for (int32_t i = 0; i < properties->Count; ++i) {
      const TNuProperty* p = properties->At(i);
      if (p->GlobalAddress || PropTypes[p->PropType].Holding != HoldValue) continue;
      const size_t size = StorageSize(p->PropType);
      const uint8_t zero[sizeof(TPropertyValue)] = {};
      EXPECT_EQ(std::memcmp(PropertyStorage(constructed, p), zero, size), 0) << p->Name << " has a member initialiser";
      if (p->NotStored) continue;
      uint8_t expected[sizeof(TPropertyValue)] = {};
      uint32_t first;
      std::memcpy(&first, &p->Default, 4);
      if (first != 0) std::memcpy(expected, p->Default.Raw, size);
      EXPECT_EQ(std::memcmp(PropertyStorage(created, p), expected, size), 0) << p->Name << " after Create";
    }
    delete constructed;
    created->Destroy();
  }
}

// A reference class must be one that some registered class is or derives from; otherwise no
// project could ever fill the property. Only references and lists carry one.
TEST_F(ClassTables, EveryRefClassCanBeSatisfied) {
  auto registered = Registered();
  for (auto [id, cls] : registered) {
    SCOPED_TRACE(cls->Name);
    TNuPropertyList* properties = GetClassProperties(cls);
    for (int32_t i = 0; i < properties->Count; ++i) {
      const TNuProperty* p = properties->At(i);
      if (!p->RefClass) continue;
      EXPECT_TRUE(p->PropType == PropComponentRef || p->PropType == PropComponentList ||
                  p->PropType == PropExpression)
          << p->Name << " has a reference class but holds no component";
      bool satisfiable = false;
      for (auto [otherId, other] : registered) satisfiable |= ClassIsA(other, p->RefClass);
      EXPECT_TRUE(satisfiable) << p->Name << " names " << p->RefClass->Name << ", which no registered class is";
    }
  }
}

// Creation, copying and destruction work from the table alone: every class must survive them.
TEST_F(ClassTables, EveryClassIsCreatedCopiedAndDestroyed) {
  for (auto [id, cls] : Registered()) {
    SCOPED_TRACE(cls->Name);
    TNuComponentList holder;
    TNuComponent* component = CreateComponentById(id, &holder);
    ASSERT_EQ(component->GetClass(), cls);
    EXPECT_EQ(component->ParentList, &holder);
    TNuPropertyList* properties = GetClassProperties(cls);
    for (int32_t i = 0; i < properties->Count; ++i) {
      const TNuProperty* p = properties->At(i);
      if (p->PropType != PropComponentList && p->PropType != PropExpression) continue;
      TNuComponentList* list = *PropertyField<TNuComponentList*>(component, p);
      ASSERT_NE(list, nullptr) << p->Name;
      EXPECT_EQ(list->Owner, p->PropType == PropComponentList ? component : nullptr) << p->Name;
    }
    TNuComponent* copy = DeepCopy(component);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetClass(), cls);
    copy->Destroy();
    component->Destroy();
    EXPECT_EQ(holder.Count, 0);
  }
}

void CollectClassIds(TNuComponent* component, std::set<int32_t>* ids) {
  ids->insert(GetInfo(component)->ClassId);
  TNuPropertyList* properties = GetProperties(component);
  for (int32_t i = 0; i < properties->Count; ++i) {
    const TNuProperty* p = properties->At(i);
    if (p->PropType != PropComponentList && p->PropType != PropExpression) continue;
    TNuComponentList* list = *PropertyField<TNuComponentList*>(component, p);
    for (int32_t j = 0; j < list->Count; ++j) CollectClassIds(list->At(j), ids);
  }
}

// The fixture is the one project that exercises every class through the tool chain and the
// reader; it must keep doing so as it is edited.
TEST_F(ClassTables, TheAllClassesFixtureLoadsEveryClass) {
  TCompileResult built = CompileProjectFile(ORVA_FIXTURES "/all_classes.xml", true);
  for (const TDiagnostic& error : built.Errors) ADD_FAILURE() << FormatDiagnostic(error);
  ASSERT_TRUE(built.Ok());
  TNuInputStream stream(built.Image.data(), static_cast<int32_t>(built.Image.size()), false);
  TNuComponent* root = ReadProject(&stream, &TNuApplication::Class, "all_classes.xml");
  std::set<int32_t> ids;
  CollectClassIds(root, &ids);
  root->Destroy();
  for (int32_t id = 0; id < ClassIdCount; ++id) EXPECT_TRUE(ids.count(id)) << "class id " << id << " is not used";
}

}  // namespace
