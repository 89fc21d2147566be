/*
 * Implements the component model: per-class property lists, a registry of classes by id, typed
 * property access, dirty marking, creation and destruction, and deep copying. Each class builds
 * its property list once from DescribeProperties, and Create, Destroy, GetProperty, SetProperty
 * and Clone walk that list to find each property's storage and act by its type. Every SetProperty
 * marks the component and each owner above it dirty. DeepCopy numbers the source subtree through
 * RefId, clones it, repoints references inside the subtree to their copies, then clears the
 * numbers.
 */
#include "core/component.h"

#include <atomic>
#include <cstring>

#include "math/relaxed_atomic.h"
#include "platform/system.h"

TNuClass TNuComponent::Class = {"TNuComponent", nullptr, nullptr, nullptr};
ORVA_ABSTRACT_COMPONENT_DEF(TCommand, TNuComponent)

namespace {
TNuArrayList* ComponentManager = nullptr;  // owning list of TNuComponentInfo, by class id
}

// ---- property descriptions

TNuProperty* TNuProperty::SetDefaultFloats(float a, float b, float c, float d) {
  Default.Floats[0] = a;
  Default.Floats[1] = b;
  Default.Floats[2] = c;
  Default.Floats[3] = d;
  return this;
}

TNuProperty* TNuProperty::SetDefaultInteger(int32_t value) {
  Default.Integer = value;
  return this;
}

TNuProperty* TNuProperty::SetDefaultByte(uint8_t value) {
  Default.Byte = value;
  return this;
}

TNuProperty* AddPropertyAt(TNuPropertyList* list, uint32_t placement, const char* name) {
  TNuProperty* property = new TNuProperty;
  // The low byte of placement is the type and the bits above it are the offset: 0x1203 gives type
  // 3 at offset 18. Ids follow the order of addition and keep only their low byte.
  property->PropType = static_cast<uint8_t>(placement);
  property->PropId = static_cast<uint8_t>(list->NextId++);
  property->Offset = placement >> 8;
  property->Name = name;
  list->Add(property);
  return property;
}

TNuProperty* AddGlobalProperty(TNuPropertyList* list, void* address, TPropType type, const char* name) {
  // The value lives at a fixed address, not inside a component; float, integer, byte and boolean
  // values there go through the atomic path below.
  TNuProperty* property = new TNuProperty;
  property->PropType = type;
  property->PropId = static_cast<uint8_t>(list->NextId++);
  property->GlobalAddress = address;
  property->Name = name;
  list->Add(property);
  return property;
}

TNuProperty* FindPropertyById(const TNuPropertyList* list, int32_t id) {
  for (int32_t i = 0; i < list->Count; ++i)
    if (list->At(i)->PropId == id) return list->At(i);
  return nullptr;
}

TNuProperty* FindPropertyByName(const TNuPropertyList* list, const char* name) {
  for (int32_t i = 0; i < list->Count; ++i)
    if (std::strcmp(list->At(i)->Name, name) == 0) return list->At(i);
  return nullptr;
}

// ---- registry

void RegisterComponentClass(const TNuClass* componentClass, int32_t classId, const char* description) {
  if (!ComponentManager) ComponentManager = new TNuArrayList;
  TNuComponentInfo* info = new TNuComponentInfo;
  info->ComponentClass = componentClass;
  info->ClassId = classId;
  info->Info = description;
  while (ComponentManager->Count <= classId) ComponentManager->Add(nullptr);
  void* old = ComponentManager->Get(classId);
  ComponentManager->Put(classId, info);
  if (old) static_cast<TNuComponentInfo*>(old)->Destroy();
}

TNuComponentInfo* GetInfoById(int32_t classId) {
  if (!ComponentManager) TNuArrayList::BadIndex();
  return static_cast<TNuComponentInfo*>(ComponentManager->Get(classId));
}

int32_t RegistryCount() { return ComponentManager ? ComponentManager->Count : 0; }

TNuComponentInfo* GetInfo(const TNuComponent* component) {
  if (!ComponentManager) return nullptr;
  const TNuClass* cls = component->GetClass();
  for (int32_t i = 0; i < ComponentManager->Count; ++i) {
    // Matches the exact class only; a subclass with no entry of its own gets null.
    auto* info = static_cast<TNuComponentInfo*>(ComponentManager->Items[i]);
    if (info && info->ComponentClass == cls) return info;
  }
  return nullptr;
}

int32_t ClassIdOf(const TNuClass* componentClass) {
  if (!ComponentManager) return -1;
  // The index found is the class id, since each entry sits at its id; -1 when unregistered.
  for (int32_t i = 0; i < ComponentManager->Count; ++i) {
    auto* info = static_cast<TNuComponentInfo*>(ComponentManager->Items[i]);
    if (info && info->ComponentClass == componentClass) return i;
  }
  return -1;
}

bool ClassIsA(const TNuClass* componentClass, const TNuClass* base) {
  // The chain includes the class itself, so a class always counts as its own base here.
  for (const TNuClass* c = componentClass; c; c = c->Base)
    if (c == base) return true;
  return false;
}

bool IsA(const TNuComponent* component, const TNuClass* componentClass) {
  return component && ClassIsA(component->GetClass(), componentClass);
}

// The list is kept on the class itself, so every instance and the registry entry share it.
TNuPropertyList* GetProperties(const TNuComponent* component) {
  TNuClass* cls = const_cast<TNuClass*>(component->GetClass());
  // Built once per class, from DescribeProperties on whichever instance asks first.
  if (!cls->Properties) {
    TNuPropertyList* list = new TNuPropertyList;
    const_cast<TNuComponent*>(component)->DescribeProperties(list);
    cls->Properties = list;
  }
  // The registry entry is repointed at the class list on every call.
  if (TNuComponentInfo* info = GetInfo(component)) info->Properties = cls->Properties;
  return cls->Properties;
}

TNuPropertyList* GetClassProperties(const TNuClass* componentClass) {
  if (!componentClass->Properties) {
    // The probe comes from New without Create, so none of its lists are allocated, and plain
    // delete frees it.
    TNuComponent* probe = componentClass->New();
    GetProperties(probe);
    delete probe;
  }
  return componentClass->Properties;
}

const char* CodeName(const TNuProperty* property, uint8_t value) {
  for (int32_t i = 0; i < property->CodeCount; ++i)
    if (property->Codes[i].Value == value) return property->Codes[i].Name;
  return nullptr;
}

// value is written only on a match.
bool CodeValue(const TNuProperty* property, const char* name, uint8_t* value) {
  for (int32_t i = 0; i < property->CodeCount; ++i)
    if (std::strcmp(property->Codes[i].Name, name) == 0) {
      *value = property->Codes[i].Value;
      return true;
    }
  return false;
}

// ---- property access

namespace {

// A property bound to a global location (the audio mixer's channel and LFO settings) is read by
// the audio mixing thread while the main thread writes it: such values move whole, atomically.
bool SharedGet(const TNuProperty* property, TPropertyValue* value) {
  // Properties without a global address, and the other types below, return false and use the
  // component's storage.
  if (!property->GlobalAddress) return false;
  switch (property->PropType) {
    case PropFloat:
    case PropScalar:
      value->Floats[0] = RelaxedLoad(*static_cast<float*>(property->GlobalAddress));
      return true;
    case PropInteger:
      value->Integer = RelaxedLoad(*static_cast<int32_t*>(property->GlobalAddress));
      return true;
    case PropByte:
    case PropBoolean:
      value->Byte = RelaxedLoad(*static_cast<uint8_t*>(property->GlobalAddress));
      return true;
    default:
      return false;
  }
}

bool SharedSet(const TNuProperty* property, const TPropertyValue* value) {
  if (!property->GlobalAddress) return false;
  switch (property->PropType) {
    case PropFloat:
    case PropScalar:
      RelaxedStore(*static_cast<float*>(property->GlobalAddress), value->Floats[0]);
      return true;
    case PropInteger:
      RelaxedStore(*static_cast<int32_t*>(property->GlobalAddress), value->Integer);
      return true;
    case PropByte:
    case PropBoolean:
      RelaxedStore(*static_cast<uint8_t*>(property->GlobalAddress), value->Byte);
      return true;
    default:
      return false;
  }
}

}  // namespace

void GetProperty(TNuComponent* component, const TNuProperty* property, TPropertyValue* value) {
  if (property->PropType >= PropTypeCount) FatalError("GetProperty no handler");
  if (SharedGet(property, value)) return;
  // Only the type's storage size is copied; the rest of value is left untouched.
  std::memcpy(value, PropertyStorage(component, property), PropTypes[property->PropType].StorageSize);
}

void SetProperty(TNuComponent* component, const TNuProperty* property, const TPropertyValue* value) {
  if (property->PropType >= PropTypeCount) FatalError("SetProperty no handler");
  void* storage = PropertyStorage(component, property);
  const TPropTypeInfo& type = PropTypes[property->PropType];
  if (SharedSet(property, value)) {
    // done
  } else if (type.Holding == HoldList) {
    // the list object of a component never changes
  } else if (type.Holding == HoldComponent) {
    // A held component is owned: replacing it with a different one destroys the old one, while
    // setting the same pointer again keeps it.
    TNuComponent* old;
    std::memcpy(&old, storage, sizeof old);
    if (old && old != value->Component) old->Destroy();
    std::memcpy(storage, &value->Component, sizeof(void*));
  } else {
    std::memcpy(storage, value, type.StorageSize);
  }
  // Every set marks dirty, including the list case that changes nothing.
  MarkDirty(component);
}

void* PropertyAddress(TNuComponent* component, const TNuProperty* property, int32_t index) {
  char* storage = static_cast<char*>(PropertyStorage(component, property));
  // Index steps 4 bytes: index 2 addresses the third float; zero or negative gives the start.
  return index > 0 ? storage + 4 * index : storage;
}

float* PropertyScratchCell() {
  static float Scratch;
  // One static cell shared by all callers, cleared on each call.
  Scratch = 0.0f;
  return &Scratch;
}

void MarkDirty(TNuComponent* component) {
  // Climbs owners: the component, its parent list, then that list's owner, and so on until a
  // component in no list. A change to a producer in a bitmap's Producers list thus marks the
  // bitmap dirty too.
  while (component) {
    component->Dirty = 1;
    TNuComponentList* list = component->ParentList;
    if (!list) return;
    list->MemberDirty = true;
    list->DropDerived();
    component = list->Owner;
  }
}

// ---- life cycle

void TNuComponent::DescribeProperties(TNuPropertyList* list) {
  // RefId is not cloned: DeepCopy uses it as a temporary number.
  AddProperty(list, this, &RefId, PropInteger, "RefId")->SetNotCloned();
}

void TNuComponent::Create(TNuComponentList* parentList) {
  TNuPropertyList* properties = GetProperties(this);
  for (int32_t i = 0; i < properties->Count; ++i) {
    TNuProperty* property = properties->At(i);
    // List properties get a fresh list before defaults apply; component lists are given the
    // component, expression lists are not.
    if (property->PropType == PropComponentList) {
      TNuComponentList* list = new TNuComponentList(this);
      std::memcpy(PropertyStorage(this, property), &list, sizeof list);
    } else if (property->PropType == PropExpression) {
      TNuComponentList* list = new TNuComponentList;
      std::memcpy(PropertyStorage(this, property), &list, sizeof list);
    }
    uint32_t firstWord;
    std::memcpy(&firstWord, &property->Default, 4);
    // A default applies only when its first four bytes are non-zero; an applied default goes
    // through SetProperty and so marks the component dirty.
    if (firstWord != 0) SetProperty(this, property, &property->Default);
  }
  // The component joins its parent list only once its properties are set.
  if (parentList) AddComponent(parentList, this);
}

void TNuComponent::Destroy() {
  // The component leaves its parent list first; then owned lists, nested components and binary
  // data are freed. A class whose property list was never built frees none of them.
  if (ParentList) RemoveComponent(ParentList, this);
  TNuPropertyList* properties = GetClass()->Properties;
  for (int32_t i = 0; properties && i < properties->Count; ++i) {
    TNuProperty* property = properties->At(i);
    void* storage = PropertyStorage(this, property);
    switch (property->PropType) {
      case PropComponentList:
      case PropExpression: {
        TNuComponentList* list;
        std::memcpy(&list, storage, sizeof list);
        delete list;
        list = nullptr;
        std::memcpy(storage, &list, sizeof list);
        break;
      }
      case PropComponent: {
        TNuComponent* nested;
        std::memcpy(&nested, storage, sizeof nested);
        if (nested) nested->Destroy();
        nested = nullptr;
        std::memcpy(storage, &nested, sizeof nested);
        break;
      }
      case PropBinary: {
        TBinaryValue* binary = static_cast<TBinaryValue*>(storage);
        delete[] binary->Data;
        binary->Data = nullptr;
        binary->Size = 0;
        break;
      }
      default:
        break;
    }
  }
  delete this;
}

TNuComponent* CreateComponent(const TNuClass* componentClass, TNuComponentList* parentList) {
  TNuComponent* component = componentClass->New();
  component->Create(parentList);
  return component;
}

TNuComponent* CreateComponentById(int32_t classId, TNuComponentList* parentList) {
  TNuComponentInfo* info = GetInfoById(classId);
  // Unknown ids and classes without New are fatal.
  if (!info || !info->ComponentClass->New) FatalErrorF("Class id %d is not a component class", classId);
  return CreateComponent(info->ComponentClass, parentList);
}

// ---- deep copy

namespace {

struct TCopyState {
  TNuArrayList Numbers{true};  // RefId -> copy
  TNuArrayList Resets{true};   // RefId locations to clear
  TNuArrayList Fixups{true};   // locations of component pointers that point into the subtree
};

TNuComponentList* ListAt(TNuComponent* component, const TNuProperty* property) {
  TNuComponentList* list;
  std::memcpy(&list, PropertyStorage(component, property), sizeof list);
  return list;
}

void Number(TNuComponent* component, TCopyState& state) {
  // Numbering is preorder from 1, since DeepCopy reserves entry 0: a root with two childless
  // children gets 1, 2 and 3.
  component->RefId = state.Numbers.Count;
  state.Numbers.Add(nullptr);
  // The RefId address is recorded so DeepCopy can clear it afterwards.
  state.Resets.Add(&component->RefId);
  ForEachChild(component, [&](TNuComponent* child) { Number(child, state); });
}

TNuComponent* Clone(TNuComponent* source, TCopyState& state) {
  // Clones are made in no list and recorded at the source's number before properties are copied.
  TNuComponent* clone = CreateComponent(source->GetClass(), nullptr);
  state.Numbers.Put(source->RefId, clone);
  TNuPropertyList* properties = GetProperties(source);
  TPropertyValue value;
  for (int32_t i = 0; i < properties->Count; ++i) {
    TNuProperty* property = properties->At(i);
    if (property->NotCloned) continue;
    switch (property->PropType) {
      case PropComponentRef:
      case PropPropertyRef: {
        GetProperty(source, property, &value);
        SetProperty(clone, property, &value);
        // References are copied as they are. Those whose target has a non-zero RefId are recorded
        // and repointed once the whole tree is cloned, so a reference to a component cloned later
        // still resolves. References to components with RefId 0 keep pointing at the original.
        TNuComponent* target = property->PropType == PropComponentRef ? value.Component : value.Ref.Component;
        if (target && target->RefId != 0) state.Fixups.Add(PropertyStorage(clone, property));
        break;
      }
      case PropComponentList:
      case PropExpression: {
        TNuComponentList* from = ListAt(source, property);
        TNuComponentList* to = ListAt(clone, property);
        for (int32_t j = 0; from && j < from->Count; ++j)
          if (from->Items[j]) AddComponent(to, Clone(from->At(j), state));
        break;
      }
      case PropComponent: {
        GetProperty(source, property, &value);
        if (value.Component) value.Component = Clone(value.Component, state);
        SetProperty(clone, property, &value);
        break;
      }
      case PropBinary: {
        GetProperty(source, property, &value);
        // The bytes are duplicated so source and clone each own theirs; the size is kept even when
        // there are no bytes.
        TBinaryValue copy{value.Binary.Size, nullptr};
        if (value.Binary.Data && value.Binary.Size > 0) {
          copy.Data = new uint8_t[value.Binary.Size];
          std::memcpy(copy.Data, value.Binary.Data, static_cast<size_t>(value.Binary.Size));
        }
        value.Binary = copy;
        SetProperty(clone, property, &value);
        break;
      }
      default:
        GetProperty(source, property, &value);
        SetProperty(clone, property, &value);
        break;
    }
  }
  return clone;
}

}  // namespace

TNuComponent* DeepCopy(TNuComponent* component) {
  TCopyState state;
  state.Numbers.Add(nullptr);
  Number(component, state);
  TNuComponent* root = Clone(component, state);
  // The stored pointer is the first field of both a component reference and a TPropertyRef.
  for (int32_t i = 0; i < state.Fixups.Count; ++i) {
    // Each recorded location still points at an original inside the subtree, whose RefId selects
    // its copy.
    TNuComponent** location = static_cast<TNuComponent**>(state.Fixups.Items[i]);
    *location = static_cast<TNuComponent*>(state.Numbers.Get((*location)->RefId));
  }
  // Numbers are cleared only after the fix-ups, which read them.
  for (int32_t i = 0; i < state.Resets.Count; ++i) *static_cast<int32_t*>(state.Resets.Items[i]) = 0;
  return root;
}
