#include "expr/expression.h"

#include <climits>
#include <cstring>

#include "expr/cells.h"
#include "expr/fast_code.h"
#include "platform/system.h"

TNuArrayList* ExpressionStack = nullptr;

void StartExpressionStack() {
  if (!ExpressionStack) ExpressionStack = new TNuArrayList(true);
}
int32_t ExpressionPC = 0;
float ExpressionResult = 0.0f;
int64_t ExpressionWorkLeft = -1;

ORVA_ABSTRACT_COMPONENT_DEF(TExpBase, TNuComponent)
ORVA_COMPONENT_DEF(TExpConstant, TExpBase)
ORVA_COMPONENT_DEF(TExpOpBinary, TExpBase)
ORVA_COMPONENT_DEF(TExpPropValue, TExpBase)
ORVA_COMPONENT_DEF(TExpPropPtr, TExpBase)
ORVA_COMPONENT_DEF(TExpJump, TExpBase)
ORVA_COMPONENT_DEF(TExpFuncCall, TExpBase)
ORVA_COMPONENT_DEF(TNuExpression, TCommand)
ORVA_COMPONENT_DEF(TDefineVariable, TNuComponent)
ORVA_COMPONENT_DEF(TDefineConstant, TNuComponent)

// OpAssign writes only through address cells, which only TExpPropPtr makes: a float that
// malformed code hands it as an address is ignored instead of written through.
namespace {

// Lowest stack index an address was pushed at during the current run.
int32_t AddressFloor = INT32_MAX;

}  // namespace

#if ORVA_EXPR_NARROW_CELLS
TAddressSlot* AddressSlots = nullptr;
int32_t AddressSlotCount = 0;
uint32_t AddressRun = 1;

void GrowAddressSlots(int32_t index) {
  int32_t count = AddressSlotCount;
  while (count <= index) count = TNuArrayList::NextCapacity(count);
  auto* slots = new TAddressSlot[static_cast<size_t>(count)]();
  if (AddressSlotCount) std::memcpy(slots, AddressSlots, sizeof(TAddressSlot) * static_cast<size_t>(AddressSlotCount));
  delete[] AddressSlots;
  AddressSlots = slots;
  AddressSlotCount = count;
}

// After 2^32 runs the stamps start again; none of the old ones may match.
void RestartAddressStamps() {
  for (int32_t i = 0; i < AddressSlotCount; ++i) AddressSlots[i].Run = 0;
  AddressRun = 1;
}
#endif

void** GrowAndPush(void** top, void* cell) {
  TNuArrayList* stack = ExpressionStack;
  stack->Count = static_cast<int32_t>(top - stack->Items);
  stack->Add(cell);
  return stack->Items + stack->Count;
}

void RunExpression(TNuComponentList* list) {
  if (!list) return;
  if (ExpressionWorkLeft >= 0) [[unlikely]] {
    if (ExpressionWorkLeft < list->Count) {
      ExpressionWorkLeft = 0;
      return;
    }
    ExpressionWorkLeft -= list->Count;
  }
  if (!RunFastCode(list)) RunExpressionSteps(list);
}

void RunExpressionSteps(TNuComponentList* list) {
  if (!list) return;
  const int32_t count = list->Count;
  void* const* steps = list->Items;
  TNuArrayList* stack = ExpressionStack;
  void** top = stack->Items + stack->Count;
  BeginAddressRun();
  // The index stays in a register; only a jump step changes ExpressionPC, and only after a
  // jump step is it read back.
  int32_t pc = 0;
  for (;;) {
    // One unsigned comparison covers both ends; a negative index is the list's fatal error.
    if (static_cast<uint32_t>(pc) >= static_cast<uint32_t>(count)) {
      if (pc < 0) TNuArrayList::BadIndex();
      break;
    }
    TExpBase* step = static_cast<TExpBase*>(static_cast<TNuComponent*>(steps[pc]));
    ExpressionPC = pc;
    top = step->Perform(top);
    if (step->Jumps) [[unlikely]] {
      pc = ExpressionPC;
      // Only a jump can loop, so spending the list's length at each bounds the steps.
      if (ExpressionWorkLeft >= 0) [[unlikely]] {
        if (ExpressionWorkLeft < count) {
          ExpressionWorkLeft = 0;
          pc = count - 1;
        } else {
          ExpressionWorkLeft -= count;
        }
      }
    }
    ++pc;
  }
  ExpressionPC = pc;
  stack->Count = static_cast<int32_t>(top - stack->Items);
  // Addresses that outlive the run that pushed them could name a component that is gone by the
  // next run; they become plain 0.0 cells, which read as 0 and assign nowhere.
  if (AddressFloor != INT32_MAX) ScrubAddressCells(stack->Items, AddressFloor, stack->Count);
  AddressFloor = INT32_MAX;
}

void** TExpConstant::Perform(void** top) { return PushCell(top, FloatCell(Constant)); }

void** TExpOpBinary::Perform(void** top) {
  void** cells = Operands(top, 2);
  float l = CellFloat(cells[0]), r = CellFloat(cells[1]);
  if (Kind == OpAssign) [[unlikely]] {
    const int32_t index = static_cast<int32_t>(cells - ExpressionStack->Items);
    if (float* target = CellAddress(index, cells[0])) std::memcpy(target, &r, sizeof r);
    return cells;
  }
  float value;
  switch (Kind) {
    case OpAdd:
      value = l + r;
      break;
    case OpSub:
      value = l - r;
      break;
    case OpMul:
      value = l * r;
      break;
    case OpDiv:
      value = l / r;
      break;
    default:
      value = 0.0f;
      break;
  }
  // Pop r, pop l, push the result: it takes l's slot.
  cells[0] = FloatCell(value);
  return cells + 1;
}

void** TExpPropValue::Perform(void** top) {
  void* cell = nullptr;
  std::memcpy(&cell, ResolvePropertyRef(Source), sizeof(float));
  return PushCell(top, cell);
}

void** TExpPropPtr::Perform(void** top) {
  float* address = static_cast<float*>(ResolvePropertyRef(Target));
  if (!AddressFits(address)) FatalError("Property address does not fit an expression cell");
  const int32_t index = static_cast<int32_t>(top - ExpressionStack->Items);
  if (index < AddressFloor) AddressFloor = index;
  return PushCell(top, AddressCell(index, address));
}

void** TExpJump::Perform(void** top) {
  bool taken = true;
  if (Kind == JumpReturn) {
    top = Operands(top, 1);
    ExpressionResult = CellFloat(top[0]);
  } else if (Kind != JumpAlways) {
    top = Operands(top, 2);
    float l = CellFloat(top[0]), r = CellFloat(top[1]);
    // An unordered pair (a NaN) counts as both less and equal: kinds 1, 3 and 6 jump on it.
    switch (Kind) {
      case JumpIfLess:
        taken = !(l >= r);
        break;
      case JumpIfGreater:
        taken = l > r;
        break;
      case JumpIfLessOrEqual:
        taken = !(l > r);
        break;
      case JumpIfGreaterOrEqual:
        taken = l >= r;
        break;
      case JumpIfNotEqual:
        taken = l < r || l > r;
        break;
      case JumpIfEqual:
        taken = !(l < r || l > r);
        break;
      default:  // unknown kinds pop two and always jump
        break;
    }
  }
  if (taken) {
    // Held inside the 32-bit range so that the loop's increment cannot overflow: a target past
    // the end still ends the run, one below -1 still fails as a negative index.
    int64_t target = static_cast<int64_t>(ExpressionPC) + Destination;
    if (target > INT32_MAX - 1) target = INT32_MAX - 1;
    if (target < INT32_MIN) target = INT32_MIN;
    ExpressionPC = static_cast<int32_t>(target);
  }
  return top;
}


// Names of the step kinds, for the rare project that writes steps by hand and for the dumper.
namespace {
const TCodeName OpCodes[] = {{"OpAdd", OpAdd}, {"OpSub", OpSub}, {"OpMul", OpMul}, {"OpDiv", OpDiv}, {"OpAssign", OpAssign}};
const TCodeName JumpCodes[] = {{"JumpAlways", JumpAlways},
                               {"JumpIfLess", JumpIfLess},
                               {"JumpIfGreater", JumpIfGreater},
                               {"JumpIfLessOrEqual", JumpIfLessOrEqual},
                               {"JumpIfGreaterOrEqual", JumpIfGreaterOrEqual},
                               {"JumpIfNotEqual", JumpIfNotEqual},
                               {"JumpIfEqual", JumpIfEqual},
                               {"JumpReturn", JumpReturn}};
const TCodeName FuncCodes[] = {{"FuncSin", FuncSin},     {"FuncSqrt", FuncSqrt},   {"FuncCos", FuncCos},
                               {"FuncAbs", FuncAbs},     {"FuncRnd", FuncRnd},     {"FuncRandom", FuncRandom},
                               {"FuncAtan2", FuncAtan2}, {"FuncNoise2", FuncNoise2}, {"FuncNoise3", FuncNoise3},
                               {"FuncFrac", FuncFrac},   {"FuncExp", FuncExp},     {"FuncClamp", FuncClamp},
                               {"FuncTan", FuncTan},     {"FuncPow", FuncPow}};
}  // namespace

void TExpConstant::DescribeProperties(TNuPropertyList* list) {
  TExpBase::DescribeProperties(list);
  AddProperty(list, this, &Constant, PropFloat, "Constant");
}

void TExpOpBinary::DescribeProperties(TNuPropertyList* list) {
  TExpBase::DescribeProperties(list);
  AddProperty(list, this, &Kind, PropByte, "Kind")->SetCodes(OpCodes);
}

void TExpPropValue::DescribeProperties(TNuPropertyList* list) {
  TExpBase::DescribeProperties(list);
  AddProperty(list, this, &Source, PropPropertyRef, "Source");
}

void TExpPropPtr::DescribeProperties(TNuPropertyList* list) {
  TExpBase::DescribeProperties(list);
  AddProperty(list, this, &Target, PropPropertyRef, "Target");
}

void TExpJump::DescribeProperties(TNuPropertyList* list) {
  TExpBase::DescribeProperties(list);
  AddProperty(list, this, &Kind, PropByte, "Kind")->SetCodes(JumpCodes);
  AddProperty(list, this, &Destination, PropInteger, "Destination");
}

void TExpFuncCall::DescribeProperties(TNuPropertyList* list) {
  TExpBase::DescribeProperties(list);
  AddProperty(list, this, &Kind, PropByte, "Kind")->SetCodes(FuncCodes);
}

void TNuExpression::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Expression, PropExpression, "Expression")->SetRefClass(&TExpBase::Class);
}

void TDefineVariable::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &Value, PropFloat, "Value")->SetNotStored();
}

void TDefineConstant::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &Value, PropFloat, "Value");
}
