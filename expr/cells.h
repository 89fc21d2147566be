// Cells of the expression stack during a run. A float lives in the low 32 bits of a cell with
// the rest zero; an address cell carries AddressTag in its top 16 bits, which user-space
// addresses never use.
//
// While a run lasts, the top of ExpressionStack travels through the steps as a pointer one past
// the last cell (each Perform takes it and returns the new one), so that no step waits for the
// previous step's store of Count; RunExpression writes Count back when the run ends, and
// whenever the stack has to grow.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/list.h"
#include "expr/expression.h"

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

// The lowest of the top `count` cells. Fewer cells than that is the list's fatal index error,
// raised before anything is taken off.
inline void** Operands(void** top, int32_t count) {
  if (top - ExpressionStack->Items < count) TNuArrayList::BadIndex();
  return top - count;
}

// The rare half of PushCell: the stack is full, so it grows by its list's rule.
void** GrowAndPush(void** top, void* cell);

// Pushes one cell; returns the new top.
inline void** PushCell(void** top, void* cell) {
  TNuArrayList* stack = ExpressionStack;
  if (top == stack->Items + stack->Capacity) [[unlikely]]
    return GrowAndPush(top, cell);
  *top = cell;
  return top + 1;
}
