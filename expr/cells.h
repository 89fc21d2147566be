// Cells of the expression stack during a run. A float lives in the low 32 bits of a cell with
// the rest zero. An address cell has one of two layouts, chosen by pointer width at build time:
//
// - wide (64-bit pointers): the address with AddressTag in its top 16 bits, which user-space
//   addresses never use, so no float cell can pass for one;
// - narrow (32-bit pointers, where a float fills the whole cell; a test build forces it with
//   ORVA_EXPR_NARROW_CELLS): the cell holds AddressToken, and the address itself is kept beside
//   the stack at the cell's index, stamped with the run that pushed it. A token is an address
//   only at an index where the current run pushed one, so a stale or forged token never
//   reaches memory that is not a live float element. The token is an ordinary tiny float, not
//   a NaN: arithmetic on a NaN picks one operand's payload in an order the compiler chooses,
//   and the fast form and the steps must give the same bits.
//
// Either way an address cell is good only for the run that pushed it: a run that may push one
// starts with BeginAddressRun, and ends by turning those it leaves on the stack into 0.0 cells
// (ScrubAddressCells). Starting, not ending, a run moves the stamp on, so that a run a fatal
// error cut short leaves nothing live behind.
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

#if !defined(ORVA_EXPR_NARROW_CELLS)
#define ORVA_EXPR_NARROW_CELLS (UINTPTR_MAX == 0xFFFFFFFFu)
#endif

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

#if ORVA_EXPR_NARROW_CELLS

constexpr uintptr_t AddressToken = 0x00A5A5A5u;  // 1.52e-38

struct TAddressSlot {
  float* Address;
  uint32_t Run;  // 0: never matches
};
// Indexed like ExpressionStack; grows with the deepest address cell pushed.
extern TAddressSlot* AddressSlots;
extern int32_t AddressSlotCount;
extern uint32_t AddressRun;
void GrowAddressSlots(int32_t index);

inline bool AddressFits(const void*) { return true; }

// The cell that stands for `address` at stack index `index`.
inline void* AddressCell(int32_t index, float* address) {
  if (index >= AddressSlotCount) [[unlikely]]
    GrowAddressSlots(index);
  AddressSlots[index] = {address, AddressRun};
  return reinterpret_cast<void*>(AddressToken);
}

// The address a cell at stack index `index` stands for, or null when it is a float.
inline float* CellAddress(int32_t index, void* cell) {
  if (reinterpret_cast<uintptr_t>(cell) != AddressToken) return nullptr;
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(AddressSlotCount)) return nullptr;
  const TAddressSlot& slot = AddressSlots[index];
  return slot.Run == AddressRun ? slot.Address : nullptr;
}

// Every address recorded so far goes stale.
inline void BeginAddressRun() {
  void RestartAddressStamps();
  if (++AddressRun == 0) [[unlikely]]
    RestartAddressStamps();
}

#else

static_assert(sizeof(void*) == 8, "wide address cells need the spare top bits of a 64-bit pointer");
constexpr uintptr_t CellTagMask = uintptr_t{0xFFFF} << 48;
constexpr uintptr_t AddressTag = uintptr_t{0xA5A5} << 48;

// Whether an address leaves the tag bits free (the steps fail fatally on one that does not).
inline bool AddressFits(const void* address) { return (reinterpret_cast<uintptr_t>(address) & CellTagMask) == 0; }

inline void* AddressCell(int32_t, float* address) {
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) | AddressTag);
}

inline float* CellAddress(int32_t, void* cell) {
  const uintptr_t bits = reinterpret_cast<uintptr_t>(cell);
  return (bits & CellTagMask) == AddressTag ? reinterpret_cast<float*>(bits & ~CellTagMask) : nullptr;
}

inline void BeginAddressRun() {}

#endif

// Turns the address cells among items [from, to) of the stack into 0.0 cells.
inline void ScrubAddressCells(void** items, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i)
    if (CellAddress(i, items[i])) items[i] = nullptr;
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
