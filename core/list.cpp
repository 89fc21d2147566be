/*
 * The out-of-line half of the pointer list: growth, lookup and removal, plus the membership calls
 * and teardown of component lists. A list that owns its items ends each removed item through
 * Destroy(), while a reference-only list just forgets it. AddComponent and RemoveComponent keep a
 * component's ParentList equal to the list that holds it, and they drop the list's derived form on
 * every change.
 */
#include "core/list.h"

#include <cstdlib>

#include "core/component.h"
#include "platform/system.h"

TNuArrayList::~TNuArrayList() {
  Clear();
  std::free(Items);
}

void TNuArrayList::BadIndex() { FatalError("NuArrayList bad index"); }

// Starting from 0, capacity goes 4, 8, 12, 28, 44, 60, 76 and then 95. 8 is not above 8, so it
// still steps by 4, and 76 grows by a quarter (19).
int32_t TNuArrayList::NextCapacity(int32_t capacity) {
  if (capacity > 64) return capacity + capacity / 4;
  if (capacity > 8) return capacity + 16;
  return capacity + 4;
}

void TNuArrayList::Grow() {
  int32_t capacity = NextCapacity(Capacity);
  // realloc keeps the items already stored. Failure is fatal, so Items is never left null with
  // Count above 0.
  void** items = static_cast<void**>(std::realloc(Items, sizeof(void*) * static_cast<size_t>(capacity)));
  if (!items) FatalError("Out of memory");
  Items = items;
  Capacity = capacity;
}

void TNuArrayList::FreeItem(void* item) {
  if (!ReferenceOnly && item) static_cast<TNuObject*>(item)->Destroy();
}

int32_t TNuArrayList::IndexOf(const void* item) const {
  for (int32_t i = 0; i < Count; ++i)
    if (Items[i] == item) return i;
  return -1;
}

// Count drops and the item leaves the array before FreeItem runs, so the list is already
// consistent while the item's Destroy executes.
void TNuArrayList::RemoveAt(int32_t index) {
  if (index < 0 || index >= Count) BadIndex();
  void* item = Items[index];
  --Count;
  // Shifting keeps order: removing index 1 of [a, b, c, d] moves c and d down to give [a, c, d].
  if (index < Count) std::memmove(Items + index, Items + index + 1, sizeof(void*) * static_cast<size_t>(Count - index));
  FreeItem(item);
}

// Constant time, but order changes: the last item fills the hole, so removing index 0 of [a, b, c]
// gives [c, b].
void TNuArrayList::SwapRemove(int32_t index) {
  if (index < 0 || index >= Count) BadIndex();
  void* item = Items[index];
  if (Count > 1 && index != Count - 1) Items[index] = Items[Count - 1];
  --Count;
  FreeItem(item);
}

void TNuArrayList::Clear() {
  if (ReferenceOnly) {
    Count = 0;
    return;
  }
  while (Count > 0) RemoveAt(Count - 1);
}

TNuComponentList::~TNuComponentList() {
  // The derived form goes first, because it was built from the members about to be destroyed.
  DropDerived();
  while (Count > 0) {
    TNuComponent* component = static_cast<TNuComponent*>(Last());
    if (!component) {
      RemoveAt(Count - 1);
      continue;
    }
    // RemoveComponent clears ParentList before Destroy, so the component's own removal from its
    // parent list does not come back to this list. RemoveAt on this reference-only list frees
    // nothing.
    RemoveComponent(this, component);
    component->Destroy();
  }
}

void AddComponent(TNuComponentList* list, TNuComponent* component) {
  list->DropDerived();
  list->Add(component);
  component->ParentList = list;
}

void RemoveComponent(TNuComponentList* list, TNuComponent* component) {
  list->DropDerived();
  component->ParentList = nullptr;
  list->Remove(component);
}
