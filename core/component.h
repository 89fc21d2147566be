// Components: typed property tables, the class registry, property access and deep copy.
// Every component class describes its data once, in id order; creation, loading, copying and
// destruction work from that table alone.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/list.h"
#include "core/prop_types.h"


class TNuComponent;
struct TNuProperty;

struct TPropertyRef {
  TNuComponent* Component;
  TNuProperty* Property;
  int32_t Index;  // element of a multi-float property; 0 or less means element 0
};

struct TBinaryValue {
  int32_t Size;
  uint8_t* Data;  // new[] block of Size bytes, or none
};

// Holds the value of any property type in its storage layout. Wider than 16 bytes here
// because pointers are 64 bits wide.
union TPropertyValue {
  float Floats[4];
  int32_t Integer;
  uint8_t Byte;
  const char* String;
  TNuComponent* Component;
  TNuComponentList* List;
  TPropertyRef Ref;
  TBinaryValue Binary;
  uint8_t Raw[24];
};

// The name of one value of a byte code, for authors and the tool chain: a material's
// `BlendMode="BlendAlpha"` stores 1. The engine itself only ever sees the number.
struct TCodeName {
  const char* Name;
  uint8_t Value;
};

struct TNuProperty : TNuObject {
  // Every byte zero: {} alone would clear only the first member, 16 of the 24 bytes.
  TPropertyValue Default{.Raw = {}};
  uint8_t NotStored = 0;
  uint8_t NotCloned = 0;
  uint8_t PropType = 0;
  uint8_t PropId = 0;
  // Storage: an offset into the instance, or, when GlobalAddress is set, a fixed location
  // outside any instance (the audio mixer's channel settings).
  intptr_t Offset = 0;
  void* GlobalAddress = nullptr;
  const char* Name = "";  // for the tool chain and error messages; never used at run time
  // The class a PropComponentRef must name, or that every member of a PropComponentList or
  // PropExpression must be; none when any component will do. Checked by the tool chain and by
  // the project reader, so that the engine can rely on the class it finds.
  const struct TNuClass* RefClass = nullptr;
  // Names of the values of a byte code (none for a plain number), and a one-line description;
  // both for the tool chain and the class reference.
  const TCodeName* Codes = nullptr;
  uint8_t CodeCount = 0;
  const char* Info = nullptr;

  // Chainable set-up used by DescribeProperties.
  TNuProperty* SetDefaultFloats(float a, float b = 0, float c = 0, float d = 0);
  TNuProperty* SetDefaultInteger(int32_t value);
  TNuProperty* SetDefaultByte(uint8_t value);
  TNuProperty* SetNotStored() { NotStored = 1; return this; }
  TNuProperty* SetNotCloned() { NotCloned = 1; return this; }
  TNuProperty* SetRefClass(const struct TNuClass* refClass) { RefClass = refClass; return this; }
  template <size_t N>
  TNuProperty* SetCodes(const TCodeName (&codes)[N]) {
    static_assert(N < 256);
    Codes = codes;
    CodeCount = static_cast<uint8_t>(N);
    return this;
  }
  // Descriptions serve the tool chain only: the size build leaves their text out of the runtime.
#if ORVA_SMALL_CODE
  TNuProperty* SetInfo(const char*) { return this; }
#else
  TNuProperty* SetInfo(const char* info) { Info = info; return this; }
#endif
};

// The name of `value` in a property's codes, or none.
const char* CodeName(const TNuProperty* property, uint8_t value);
// The value named `name` in a property's codes; false when there is no such name.
bool CodeValue(const TNuProperty* property, const char* name, uint8_t* value);

class TNuPropertyList : public TNuArrayList {
 public:
  int32_t NextId = 0;
  TNuProperty* At(int32_t index) const { return static_cast<TNuProperty*>(Get(index)); }
};

// Static description of a C++ component class: its name for tools and messages, how to make an
// instance, its base for class tests, and its property list once built.
struct TNuClass {
  const char* Name;
  TNuComponent* (*New)();  // none for abstract bases
  const TNuClass* Base;
  TNuPropertyList* Properties;  // built from the first instance
};

#define ORVA_COMPONENT_DECL(T)                              \
 public:                                                    \
  static TNuClass Class;                                    \
  const TNuClass* GetClass() const override { return &Class; }

#define ORVA_COMPONENT_DEF(T, BaseT) \
  TNuClass T::Class = {#T, []() -> TNuComponent* { return new T; }, &BaseT::Class, nullptr};
#define ORVA_ABSTRACT_COMPONENT_DEF(T, BaseT) TNuClass T::Class = {#T, nullptr, &BaseT::Class, nullptr};

class TNuComponent : public TNuObject {
 public:
  static TNuClass Class;
  virtual const TNuClass* GetClass() const { return &Class; }

  int32_t RefId = 0;
  uint8_t Dirty = 0;
  TNuComponentList* ParentList = nullptr;

  // Appends the class's property descriptions; overrides call their base first.
  virtual void DescribeProperties(TNuPropertyList* list);
  // The virtual constructor's table work: lists, defaults, parent list. Overrides call the base
  // first, then set up what is their own.
  virtual void Create(TNuComponentList* parentList);
  virtual void Tick() {}
  // Removes from the parent list, destroys what the property table owns, then the object.
  void Destroy() override;
  virtual bool IsCommand() const { return false; }

  // Instances are made by CreateComponent and ended by Destroy().
  TNuComponent() = default;
  ~TNuComponent() override = default;
};

class TCommand : public TNuComponent {
  ORVA_COMPONENT_DECL(TCommand)
  virtual void Run() = 0;
  bool IsCommand() const override { return true; }
};

// Registry.
struct TNuComponentInfo : TNuObject {
  const TNuClass* ComponentClass = nullptr;
  int32_t ClassId = 0;
  TNuPropertyList* Properties = nullptr;
  const char* Info = nullptr;  // one line on what the class is, for the class reference
};

void RegisterComponentClass(const TNuClass* componentClass, int32_t classId, const char* info = nullptr);
TNuComponentInfo* GetInfoById(int32_t classId);  // fatal past the end; may be an empty entry
TNuComponentInfo* GetInfo(const TNuComponent* component);
int32_t RegistryCount();
TNuPropertyList* GetProperties(const TNuComponent* component);
TNuPropertyList* GetClassProperties(const TNuClass* componentClass);  // needs a concrete class
// Class id of a class, or -1 when it is not registered.
int32_t ClassIdOf(const TNuClass* componentClass);
bool IsA(const TNuComponent* component, const TNuClass* componentClass);
bool ClassIsA(const TNuClass* componentClass, const TNuClass* base);

// Adds a description whose storage is the field at an offset in an instance: `placement` holds
// the offset above its low byte and the type in it.
TNuProperty* AddPropertyAt(TNuPropertyList* list, uint32_t placement, const char* name);
// Adds a description whose storage is the field at `field` of `owner`. Offset and type fold to
// one constant at each of the few hundred call sites, which keeps their set-up code short.
[[gnu::always_inline]] inline TNuProperty* AddProperty(TNuPropertyList* list, const TNuComponent* owner,
                                                       const void* field, TPropType type, const char* name) {
  auto offset = static_cast<uint32_t>(static_cast<const char*>(field) - reinterpret_cast<const char*>(owner));
  return AddPropertyAt(list, offset << 8 | type, name);
}
// Adds a description bound to a location outside any instance.
TNuProperty* AddGlobalProperty(TNuPropertyList* list, void* address, TPropType type, const char* name);
TNuProperty* FindPropertyById(const TNuPropertyList* list, int32_t id);
TNuProperty* FindPropertyByName(const TNuPropertyList* list, const char* name);  // tools only

void GetProperty(TNuComponent* component, const TNuProperty* property, TPropertyValue* value);
void SetProperty(TNuComponent* component, const TNuProperty* property, const TPropertyValue* value);
void* PropertyAddress(TNuComponent* component, const TNuProperty* property, int32_t index);
inline void* PropertyStorage(TNuComponent* component, const TNuProperty* property) {
  return property->GlobalAddress ? property->GlobalAddress
                                 : reinterpret_cast<char*>(component) + property->Offset;
}
// The scratch cell of bad references, set to 0.0 anew on every call.
float* PropertyScratchCell();
// The 32-bit element a property reference names. A reference without a component or property,
// past the property's elements, or to a type without 32-bit elements gives a scratch cell.
// Inline: expressions and animators resolve references per element, in their inner loops.
inline float* ResolvePropertyRef(const TPropertyRef& ref) {
  const TNuProperty* property = ref.Property;
  if (!ref.Component || !property) [[unlikely]]
    return PropertyScratchCell();
  uint32_t index = ref.Index > 0 ? static_cast<uint32_t>(ref.Index) : 0u;
  if (index >= static_cast<uint32_t>(PropertyElementCount(property->PropType))) [[unlikely]]
    return PropertyScratchCell();
  char* storage = reinterpret_cast<char*>(ref.Component) + property->Offset;
  if (property->GlobalAddress) [[unlikely]]
    storage = static_cast<char*>(property->GlobalAddress);
  return reinterpret_cast<float*>(storage + 4 * index);
}
void MarkDirty(TNuComponent* component);

// Creates an instance of a concrete class through its virtual constructor.
TNuComponent* CreateComponent(const TNuClass* componentClass, TNuComponentList* parentList);
TNuComponent* CreateComponentById(int32_t classId, TNuComponentList* parentList);
TNuComponent* DeepCopy(TNuComponent* component);

// Convenient typed access to a component's field by property.
template <typename T>
inline T* PropertyField(TNuComponent* component, const TNuProperty* property) {
  return static_cast<T*>(PropertyStorage(component, property));
}

// Calls visit(child) for each component nested directly in `component`, in the order of the
// image and of DeepCopy: properties in id order, each list's members in list order.
template <typename F>
void ForEachChild(TNuComponent* component, F&& visit) {
  TNuPropertyList* properties = GetProperties(component);
  for (int32_t i = 0; i < properties->Count; ++i) {
    const TNuProperty* property = properties->At(i);
    const TPropHolding holding = PropTypes[property->PropType].Holding;
    if (holding == HoldList) {
      TNuComponentList* list = *PropertyField<TNuComponentList*>(component, property);
      for (int32_t j = 0; list && j < list->Count; ++j)
        if (list->Items[j]) visit(list->At(j));
    } else if (holding == HoldComponent) {
      if (TNuComponent* nested = *PropertyField<TNuComponent*>(component, property)) visit(nested);
    }
  }
}
