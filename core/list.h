// The engine's one collection: a growable array of pointers that owns its items or only refers
// to them, also used as a stack (of objects, or of floats for the expression machine).
#pragma once
#include <cstdint>
#include <cstring>

class TNuComponent;

// Root of everything an owning list may hold. Destroy() is how owners free their items.
class TNuObject {
 public:
  virtual ~TNuObject() = default;
  virtual void Destroy() { delete this; }
};

class TNuArrayList : public TNuObject {
 public:
  void** Items = nullptr;
  int32_t Capacity = 0;
  int32_t Count = 0;
  bool ReferenceOnly = false;

  TNuArrayList() = default;
  explicit TNuArrayList(bool referenceOnly) : ReferenceOnly(referenceOnly) {}
  ~TNuArrayList() override;
  TNuArrayList(const TNuArrayList&) = delete;
  TNuArrayList& operator=(const TNuArrayList&) = delete;

  void Add(void* item) {
    if (Count == Capacity) Grow();
    Items[Count++] = item;
  }
  void Push(void* item) { Add(item); }
  void* Get(int32_t index) const {
    if (index < 0 || index >= Count) BadIndex();
    return Items[index];
  }
  void Put(int32_t index, void* item) {
    if (index < 0 || index >= Count) BadIndex();
    Items[index] = item;
  }
  int32_t IndexOf(const void* item) const;
  void RemoveAt(int32_t index);
  void Remove(void* item) { RemoveAt(IndexOf(item)); }
  void SwapRemove(int32_t index);
  void* Last() const { return Get(Count - 1); }
  void* Pop() {
    void* item = Last();
    RemoveAt(Count - 1);
    return item;
  }
  // Float cells: the float takes the low 32 bits of a pointer-wide cell.
  void PushFloat(float value) {
    void* cell = nullptr;
    std::memcpy(&cell, &value, sizeof value);
    Add(cell);
  }
  float PopFloat() {
    if (Count <= 0) BadIndex();
    void* cell = Items[--Count];
    float value;
    std::memcpy(&value, &cell, sizeof value);
    return value;
  }
  void Clear();

  // Capacity rule: +4 up to 8, +16 up to 64, then +Capacity/4.
  static int32_t NextCapacity(int32_t capacity);
  [[noreturn]] static void BadIndex();

 private:
  void Grow();
  void FreeItem(void* item);
};

// The children of a component. Never owns by the list rules, but destroys its members (last
// first) when the list itself is destroyed.
class TNuComponentList : public TNuArrayList {
 public:
  TNuComponent* Owner = nullptr;
  bool MemberDirty = false;
  // A form of the members that a higher layer derives and caches here (the expression
  // machine's fast code). Dropped whenever a member joins, leaves or is marked dirty, and freed
  // with the list, so that it never outlives what it was derived from.
  TNuObject* Derived = nullptr;
  void DropDerived() {
    if (Derived) {
      TNuObject* derived = Derived;
      Derived = nullptr;
      derived->Destroy();
    }
  }

  TNuComponentList() : TNuArrayList(true) {}
  explicit TNuComponentList(TNuComponent* owner) : TNuArrayList(true), Owner(owner) {}
  ~TNuComponentList() override;

  TNuComponent* At(int32_t index) const { return static_cast<TNuComponent*>(Get(index)); }
};

void AddComponent(TNuComponentList* list, TNuComponent* component);
void RemoveComponent(TNuComponentList* list, TNuComponent* component);
