// Cells of the expression stack. A float lives in the low 32 bits of a cell with the rest zero;
// an address cell carries AddressTag in its top 16 bits, which user-space addresses never use.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/list.h"

static_assert(sizeof(void*) == 8, "an address cell needs the spare top bits of a 64-bit pointer");
constexpr uintptr_t CellTagMask = uintptr_t{0xFFFF} << 48;
constexpr uintptr_t AddressTag = uintptr_t{0xA5A5} << 48;

inline float CellFloat(void* cell) {
  float value;
  std::memcpy(&value, &cell, sizeof value);
  return value;
}

inline void* FloatCell(float value) {
  void* cell = nullptr;
  std::memcpy(&cell, &value, sizeof value);
  return cell;
}

// Index of the lowest of the top `count` cells; fewer cells than that is the list's fatal index
// error. A step reads its operands there and then sets Count once (to this index, plus one if
// it leaves a result in that slot), so each step makes one update of Count, not a chain of them.
inline int32_t OperandBase(const TNuArrayList* stack, int32_t count) {
  int32_t base = stack->Count - count;
  if (base < 0) TNuArrayList::BadIndex();
  return base;
}
