// Sections: the operations and their run loop; the build from a step list (depth analysis,
// then emission over a symbolic stack); the cache on the list.
//
// Every cell a run leaves on ExpressionStack is written exactly as the steps would write it;
// cells that the steps push and take off again within the run may never reach memory, since
// nothing can see them. A value pushed from memory (a constant or a property value) is read
// when it is used, not when it is pushed, unless an assignment comes in between: before every
// assignment and at every jump and jump target the pending values are written to their cells.
#include "expr/fast_code.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/component.h"
#include "expr/cells.h"
#include "expr/expression.h"

namespace {

// ---- operations

// Binary operations are coded FBin + kind * 8 + form * 2 + sink. The form says where the two
// operands are: bit 1 set, the left one is read from memory at A; bit 0 set, the right one from
// B; a clear bit means the cell (left at Slot, right at Slot + 1). Sink 0 writes the result to
// the cell at Slot, sink 1 stores it at Target (an operation fused with its assignment).
constexpr uint8_t FBin = 0;         // 32 codes
constexpr uint8_t FLoad = 32;       // cell Slot := the 32 bits at A
constexpr uint8_t FCell = 33;       // cell Slot := an address cell for Target
constexpr uint8_t FStoreMem = 34;   // the 32 bits at A go to Target
constexpr uint8_t FStoreCell = 35;  // the float of cell Slot goes to Target
constexpr uint8_t FAssignCell = 36; // cell Slot is an address when tagged: the right operand goes there
constexpr uint8_t FFunc = 37;       // built-in function Kind over cells Slot..; result in cell Slot
constexpr uint8_t FAbs = 38;        // FFunc for the two functions inlined
constexpr uint8_t FSqrt = 39;
constexpr uint8_t FResult = 40;     // ExpressionResult := the operand
constexpr uint8_t FJump = 41;       // continue at operation Int
constexpr uint8_t FCond = 42;       // FCond + jump kind (1-6): continue at Int when the comparison holds
constexpr uint8_t FMark = 49;       // narrow cells: Target is the address pushed at cell Slot
constexpr uint8_t FExit = 50;       // end of run: Slot cells remain, ExpressionPC := Int, Kind: scrub
constexpr uint8_t FFuncTo = 51;     // FFunc, FAbs and FSqrt fused with their assignment: the
constexpr uint8_t FAbsTo = 52;      // result goes to Target
constexpr uint8_t FSqrtTo = 53;
constexpr uint8_t FPow = 54;        // cell Slot := the first operand to the power of the second (as FBin)
constexpr uint8_t FPowTo = 55;      // the same to Target

constexpr uint8_t BinCode(int kind, int form, int sink) {
  return static_cast<uint8_t>(FBin + kind * 8 + form * 2 + sink);
}
constexpr int LeftInMemory = 2, RightInMemory = 1;

struct TFastOp {
  uint8_t Code = 0;
  uint8_t Kind = 0;
  uint16_t Slot = 0;   // a cell, counted from where the run started
  int32_t Int = 0;     // jump target (an operation index), or the final ExpressionPC
  float* Target = nullptr;
  const float* A = nullptr;
  const float* B = nullptr;
};

// Deepest stack a fast form may need above its start; deeper code runs step by step.
constexpr int32_t MaxFastDepth = 4096;

const float ZeroFloat = 0.0f;

class TFastCode;
// How a form runs: the general loop, a kernel for one common shape, or the steps.
using TEntry = void (*)(const TFastCode* code, TNuComponentList* list);

class TFastCode : public TNuObject {
 public:
  TEntry Entry = nullptr;
  // What the form was built from, so that a list changed behind the list operations' back is
  // noticed too.
  void* const* Items = nullptr;
  int32_t Count = 0;
  bool Usable = false;
  bool Loops = false;  // has a jump back to its own step or an earlier one
  bool HasAddress = false;  // pushes an address somewhere
  int32_t MaxDepth = 0;
  std::vector<TFastOp> Ops;
  // The one operation of a form that is a single store, and its run's final ExpressionPC.
  TFastOp Head;
  int32_t HeadPc = 0;
};

inline float SlotFloat(void** s, int32_t slot) { return CellFloat(s[slot]); }
inline void SetSlot(void** s, int32_t slot, float value) { s[slot] = FloatCell(value); }
inline float Load(const float* address) {
  float value;
  std::memcpy(&value, address, sizeof value);
  return value;
}
inline void Store(float* address, float value) { std::memcpy(address, &value, sizeof value); }

// The stack grows by its list's own rule, as the steps would have grown it on the way.
void Reserve(TNuArrayList* stack, int64_t needed) {
  if (stack->Capacity >= needed) return;
  const int32_t count = stack->Count;
  while (stack->Capacity < needed) {
    stack->Count = stack->Capacity;
    stack->Add(nullptr);
  }
  stack->Count = count;
}

bool Compares(uint8_t kind, float l, float r) {
  // An unordered pair (a NaN) counts as both less and equal, as in the steps.
  switch (kind) {
    case JumpIfLess:
      return !(l >= r);
    case JumpIfGreater:
      return l > r;
    case JumpIfLessOrEqual:
      return !(l > r);
    case JumpIfGreaterOrEqual:
      return l >= r;
    case JumpIfNotEqual:
      return l < r || l > r;
    default:  // JumpIfEqual
      return !(l < r || l > r);
  }
}

#define ORVA_BIN_CASES(K, OP)                                                                          \
  case BinCode(K, 0, 0): SetSlot(s, op->Slot, SlotFloat(s, op->Slot) OP SlotFloat(s, op->Slot + 1)); break; \
  case BinCode(K, 1, 0): SetSlot(s, op->Slot, SlotFloat(s, op->Slot) OP Load(op->B)); break;             \
  case BinCode(K, 2, 0): SetSlot(s, op->Slot, Load(op->A) OP SlotFloat(s, op->Slot + 1)); break;         \
  case BinCode(K, 3, 0): SetSlot(s, op->Slot, Load(op->A) OP Load(op->B)); break;                        \
  case BinCode(K, 0, 1): Store(op->Target, SlotFloat(s, op->Slot) OP SlotFloat(s, op->Slot + 1)); break; \
  case BinCode(K, 1, 1): Store(op->Target, SlotFloat(s, op->Slot) OP Load(op->B)); break;                \
  case BinCode(K, 2, 1): Store(op->Target, Load(op->A) OP SlotFloat(s, op->Slot + 1)); break;            \
  case BinCode(K, 3, 1): Store(op->Target, Load(op->A) OP Load(op->B)); break;

// Code that leaves no cell behind can keep its cells in a local array (Local): nothing outside
// the run sees them, and the run need not touch the stack at all.
constexpr int32_t MaxLocalCells = 32;

template <bool Local>
void Run(const TFastCode* code, TNuComponentList*) {
  void* local[Local ? MaxLocalCells : 1];
  TNuArrayList* stack = nullptr;
  int32_t base = 0;
  void** s = local;
  if constexpr (!Local) {
    stack = ExpressionStack;
    base = stack->Count;
    Reserve(stack, static_cast<int64_t>(base) + code->MaxDepth);
    // An empty stack that code never pushes on may have no cells at all.
    s = stack->Items ? stack->Items + base : nullptr;
    if (ORVA_EXPR_NARROW_CELLS && code->HasAddress) BeginAddressRun();
  }
  const TFastOp* ops = code->Ops.data();
  const TFastOp* op = ops;
  for (;;) {
    switch (op->Code) {
      ORVA_BIN_CASES(OpAdd, +)
      ORVA_BIN_CASES(OpSub, -)
      ORVA_BIN_CASES(OpMul, *)
      ORVA_BIN_CASES(OpDiv, /)
      case FLoad: {
        void* cell = nullptr;
        std::memcpy(&cell, op->A, sizeof(float));
        s[op->Slot] = cell;
        break;
      }
      case FCell:
        s[op->Slot] = AddressCell(base + op->Slot, op->Target);
        break;
#if ORVA_EXPR_NARROW_CELLS
      case FMark:
        AddressCell(base + op->Slot, op->Target);
        break;
#endif
      case FStoreMem:
        std::memcpy(op->Target, op->A, sizeof(float));
        break;
      case FStoreCell:
        Store(op->Target, SlotFloat(s, op->Slot));
        break;
      case FAssignCell: {
        if (float* target = CellAddress(base + op->Slot, s[op->Slot]))
          Store(target, op->A ? Load(op->A) : SlotFloat(s, op->Slot + 1));
        break;
      }
      case FFunc: {
        float args[3];
        const int32_t count = FunctionArgumentCount(op->Kind);
        args[0] = op->A ? Load(op->A) : SlotFloat(s, op->Slot);
        for (int32_t i = 1; i < count; ++i) args[i] = SlotFloat(s, op->Slot + i);
        SetSlot(s, op->Slot, CallFunction(op->Kind, args));
        break;
      }
      case FAbs:
        SetSlot(s, op->Slot, std::fabs(op->A ? Load(op->A) : SlotFloat(s, op->Slot)));
        break;
      case FSqrt:
        SetSlot(s, op->Slot,
                static_cast<float>(std::sqrt(static_cast<double>(op->A ? Load(op->A) : SlotFloat(s, op->Slot)))));
        break;
      case FFuncTo: {
        float args[3];
        const int32_t count = FunctionArgumentCount(op->Kind);
        args[0] = op->A ? Load(op->A) : SlotFloat(s, op->Slot);
        for (int32_t i = 1; i < count; ++i) args[i] = SlotFloat(s, op->Slot + i);
        Store(op->Target, CallFunction(op->Kind, args));
        break;
      }
      case FPow:
        SetSlot(s, op->Slot, PowerFast(op->A ? Load(op->A) : SlotFloat(s, op->Slot),
                                       op->B ? Load(op->B) : SlotFloat(s, op->Slot + 1)));
        break;
      case FPowTo:
        Store(op->Target, PowerFast(op->A ? Load(op->A) : SlotFloat(s, op->Slot),
                                    op->B ? Load(op->B) : SlotFloat(s, op->Slot + 1)));
        break;
      case FAbsTo:
        Store(op->Target, std::fabs(op->A ? Load(op->A) : SlotFloat(s, op->Slot)));
        break;
      case FSqrtTo:
        Store(op->Target, static_cast<float>(std::sqrt(static_cast<double>(op->A ? Load(op->A) : SlotFloat(s, op->Slot)))));
        break;
      case FResult:
        ExpressionResult = op->A ? Load(op->A) : SlotFloat(s, op->Slot);
        break;
      case FJump:
        op = ops + op->Int;
        continue;
      case FCond + JumpIfLess:
      case FCond + JumpIfGreater:
      case FCond + JumpIfLessOrEqual:
      case FCond + JumpIfGreaterOrEqual:
      case FCond + JumpIfNotEqual:
      case FCond + JumpIfEqual: {
        const float l = op->A ? Load(op->A) : SlotFloat(s, op->Slot);
        const float r = op->B ? Load(op->B) : SlotFloat(s, op->Slot + 1);
        if (Compares(static_cast<uint8_t>(op->Code - FCond), l, r)) {
          op = ops + op->Int;
          continue;
        }
        break;
      }
      default: {  // FExit
        if constexpr (!Local) {
          const int32_t count = base + op->Slot;
          if (op->Kind) ScrubAddressCells(stack->Items, base, count);
          stack->Count = count;
        }
        ExpressionPC = op->Int;
        return;
      }
    }
    ++op;
  }
}

#undef ORVA_BIN_CASES

// ---- build

template <typename T>
T* As(void* item) {
  return static_cast<T*>(static_cast<TNuComponent*>(item));
}

enum TStepType : uint8_t { StepConstant, StepBinary, StepValue, StepAddress, StepJump, StepFunction, StepOther };

TStepType TypeOf(void* item) {
  if (!item) return StepOther;
  const TNuClass* cls = static_cast<TNuComponent*>(item)->GetClass();
  if (cls == &TExpConstant::Class) return StepConstant;
  if (cls == &TExpOpBinary::Class) return StepBinary;
  if (cls == &TExpPropValue::Class) return StepValue;
  if (cls == &TExpPropPtr::Class) return StepAddress;
  if (cls == &TExpJump::Class) return StepJump;
  if (cls == &TExpFuncCall::Class) return StepFunction;
  return StepOther;
}

// Where a taken jump at step `index` continues, held in range exactly as the steps hold it.
int64_t JumpTarget(int32_t index, int32_t destination) {
  int64_t target = static_cast<int64_t>(index) + destination;
  if (target > INT32_MAX - 1) target = INT32_MAX - 1;
  if (target < INT32_MIN) target = INT32_MIN;
  return target + 1;
}

// A reference the steps resolve to the scratch cell reads as 0.0; an assignment through it lands
// in that cell, which every later reader clears first.
const float* ValueAddress(const TPropertyRef& ref) {
  if (!ref.Component || !ref.Property) return &ZeroFloat;
  const uint32_t index = ref.Index > 0 ? static_cast<uint32_t>(ref.Index) : 0u;
  if (index >= static_cast<uint32_t>(PropertyElementCount(ref.Property->PropType))) return &ZeroFloat;
  return ResolvePropertyRef(ref);
}

struct TStepEffect {
  int32_t Pops, Pushes;
  bool Falls;  // continues with the next step (besides any jump)
  bool Jumps;  // may continue at its jump target
};

TStepEffect EffectOf(TStepType type, void* item) {
  switch (type) {
    case StepBinary:
      return {2, As<TExpOpBinary>(item)->Kind == OpAssign ? 0 : 1, true, false};
    case StepJump: {
      const uint8_t kind = As<TExpJump>(item)->Kind;
      if (kind == JumpAlways) return {0, 0, false, true};
      if (kind == JumpReturn) return {1, 0, false, true};
      if (kind > JumpReturn) return {2, 0, false, true};
      return {2, 0, true, true};
    }
    case StepFunction:
      return {FunctionArgumentCount(As<TExpFuncCall>(item)->Kind), 1, true, false};
    default:
      return {0, 1, true, false};
  }
}

// A cell of the stack while the code is emitted: already in memory, or still to be read from
// memory, or a known address cell.
struct TSym {
  enum : uint8_t { InCell, InMemory, Address } Where = InCell;
  const float* Memory = nullptr;
  float* Target = nullptr;  // of an address cell
};

class TBuilder {
 public:
  explicit TBuilder(TNuComponentList* list) : List(list), N(list->Count) {}

  void Build(TFastCode* code) {
    if (!Analyse()) return;
    if (!Emit()) return;
    code->Ops = std::move(Ops);
    code->MaxDepth = MaxDepth;
    code->Loops = Loops;
    code->HasAddress = HasAddress;
    code->Usable = true;
  }

 private:
  TNuComponentList* List;
  int32_t N;
  std::vector<int32_t> Depth;   // cells above the start before each step; -1: never reached
  std::vector<bool> IsTarget;
  std::vector<int32_t> TargetOp;
  int32_t MaxDepth = 0;
  bool HasAddress = false;
  bool Loops = false;

  std::vector<TFastOp> Ops;
  std::vector<TSym> Stack;
  std::vector<std::pair<int32_t, int32_t>> JumpFixups;  // operation, step
  struct TExitFixup {
    int32_t Op, Pc, Depth;
  };
  std::vector<TExitFixup> ExitFixups;
  int32_t FuseFloor = 0;  // no fusion across a jump target

  void* Item(int32_t i) const { return List->Items[i]; }

  // The depth before every reachable step, the same on every path, and never below the start.
  bool Analyse() {
    Depth.assign(N, -1);
    IsTarget.assign(N, false);
    if (N == 0) return true;
    std::vector<int32_t> work{0};
    Depth[0] = 0;
    auto reach = [&](int64_t step, int32_t depth) {
      if (step < 0) return false;  // the list's fatal index error: left to the steps
      if (step >= N) return true;
      int32_t& known = Depth[static_cast<size_t>(step)];
      if (known < 0) {
        known = depth;
        work.push_back(static_cast<int32_t>(step));
        return true;
      }
      return known == depth;
    };
    while (!work.empty()) {
      const int32_t i = work.back();
      work.pop_back();
      const TStepType type = TypeOf(Item(i));
      if (type == StepOther) return false;
      const TStepEffect effect = EffectOf(type, Item(i));
      const int32_t before = Depth[i];
      if (before < effect.Pops) return false;
      const int32_t after = before - effect.Pops + effect.Pushes;
      if (after > MaxFastDepth) return false;
      if (after > MaxDepth) MaxDepth = after;
      if (before > MaxDepth) MaxDepth = before;
      if (effect.Falls && !reach(static_cast<int64_t>(i) + 1, after)) return false;
      if (effect.Jumps) {
        const int64_t target = JumpTarget(i, As<TExpJump>(Item(i))->Destination);
        if (!reach(target, after)) return false;
        if (target < N) IsTarget[static_cast<size_t>(target)] = true;
        if (target <= i) Loops = true;
      }
      if (type == StepAddress) {
        if (!AddressFits(ResolvePropertyRef(As<TExpPropPtr>(Item(i))->Target))) return false;  // the steps' fatal error
      }
    }
    return true;
  }

  TFastOp& Add(uint8_t code, int32_t slot) {
    TFastOp op;
    op.Code = code;
    op.Slot = static_cast<uint16_t>(slot);
    Ops.push_back(op);
    return Ops.back();
  }

  // Puts a symbolic cell into its stack cell.
  void Materialise(TSym& sym, int32_t slot) {
    if (sym.Where == TSym::InMemory) Add(FLoad, slot).A = sym.Memory;
    if (sym.Where == TSym::Address) Add(FCell, slot).Target = sym.Target;
    sym.Where = TSym::InCell;
  }
  void MaterialiseAll() {
    for (size_t k = 0; k < Stack.size(); ++k) Materialise(Stack[k], static_cast<int32_t>(k));
  }
  // Before an assignment: values still to be read from memory are read now.
  void MaterialiseMemory() {
    for (size_t k = 0; k < Stack.size(); ++k)
      if (Stack[k].Where == TSym::InMemory) Materialise(Stack[k], static_cast<int32_t>(k));
  }
  // An operand read from memory (its address) or from its cell (none).
  const float* Operand(TSym& sym, int32_t slot) {
    if (sym.Where == TSym::Address) Materialise(sym, slot);
    return sym.Where == TSym::InMemory ? sym.Memory : nullptr;
  }
  TSym Pop() {
    TSym sym = Stack.back();
    Stack.pop_back();
    return sym;
  }
  // One way onto the stack, so that the vector's growth is instantiated once.
  void Push(TSym sym) { Stack.push_back(sym); }
  void PushCell() { Push(TSym{}); }
  void PushMemory(const float* address) { Push(TSym{TSym::InMemory, address, nullptr}); }

  // A taken unconditional jump, everything already in its cells.
  void JumpTo(int64_t target) {
    const int32_t depth = static_cast<int32_t>(Stack.size());
    if (target >= N) {
      TFastOp& exit = Add(FExit, depth);
      exit.Int = static_cast<int32_t>(target);
      exit.Kind = HasAddress && depth > 0;
      return;
    }
    JumpFixups.push_back({static_cast<int32_t>(Ops.size()), static_cast<int32_t>(target)});
    Add(FJump, 0);
  }

  void EmitBinary(uint8_t kind) {
    TSym r = Pop(), l = Pop();
    const int32_t slot = static_cast<int32_t>(Stack.size());
    if (kind < OpAssign) {
      const float* a = Operand(l, slot);
      const float* b = Operand(r, slot + 1);
      const int form = (a ? LeftInMemory : 0) | (b ? RightInMemory : 0);
      TFastOp& op = Add(BinCode(kind, form, 0), slot);
      op.A = a;
      op.B = b;
      PushCell();
      return;
    }
    if (kind > OpAssign) {  // unknown operators give 0.0
      PushMemory(&ZeroFloat);
      return;
    }
    // The operation that made r may store straight to the address instead of to r's cell.
    const int32_t last = static_cast<int32_t>(Ops.size()) - 1;
    const uint8_t lastCode = last >= FuseFloor ? Ops[last].Code : FExit;
    const bool fusable = r.Where == TSym::InCell && lastCode != FExit && Ops[last].Slot == slot + 1 &&
                         ((lastCode < FLoad && (lastCode & 1) == 0) || lastCode == FFunc || lastCode == FAbs ||
                          lastCode == FSqrt || lastCode == FPow);
    const size_t before = Ops.size();
    MaterialiseMemory();
    if (l.Where == TSym::InMemory) return;  // a float cell is never an address: nothing stored
    if (l.Where == TSym::Address) {
      float* target = l.Target;
      if (fusable && Ops.size() == before) {
        Ops[last].Code = lastCode < FLoad  ? lastCode | 1
                         : lastCode == FFunc ? FFuncTo
                         : lastCode == FAbs  ? FAbsTo
                         : lastCode == FPow  ? FPowTo
                                             : FSqrtTo;
        Ops[last].Target = target;
        return;
      }
      const float* b = Operand(r, slot + 1);
      TFastOp& op = Add(b ? FStoreMem : FStoreCell, slot + 1);
      op.A = b;
      op.Target = target;
      return;
    }
    const float* b = Operand(r, slot + 1);
    Add(FAssignCell, slot).A = b;
  }

  void EmitFunction(uint8_t kind) {
    const int32_t count = FunctionArgumentCount(kind);
    if (kind > FuncPow) {  // unknown functions take nothing and give 0.0
      PushMemory(&ZeroFloat);
      return;
    }
    const int32_t slot = static_cast<int32_t>(Stack.size()) - count;
    if (kind == FuncPow) {  // both operands may stay in memory
      const float* a = Operand(Stack[static_cast<size_t>(slot)], slot);
      const float* b = Operand(Stack[static_cast<size_t>(slot + 1)], slot + 1);
      Stack.resize(static_cast<size_t>(slot));
      TFastOp& op = Add(FPow, slot);
      op.A = a;
      op.B = b;
      PushCell();
      return;
    }
    const float* first = nullptr;
    if (count >= 1) {
      // The first argument may stay in memory; the others go to their cells.
      for (int32_t i = 1; i < count; ++i) Materialise(Stack[static_cast<size_t>(slot + i)], slot + i);
      first = Operand(Stack[static_cast<size_t>(slot)], slot);
      Stack.resize(static_cast<size_t>(slot));
    }
    const uint8_t code = kind == FuncAbs ? FAbs : kind == FuncSqrt ? FSqrt : FFunc;
    TFastOp& op = Add(code, slot);
    op.Kind = kind;
    op.A = first;
    PushCell();
  }

  void EmitJump(int32_t index, const TExpJump* step) {
    const int64_t target = JumpTarget(index, step->Destination);
    if (step->Kind == JumpAlways) {
      MaterialiseAll();
      JumpTo(target);
      return;
    }
    if (step->Kind == JumpReturn) {
      TSym v = Pop();
      const int32_t slot = static_cast<int32_t>(Stack.size());
      MaterialiseAll();
      const float* a = Operand(v, slot);
      Add(FResult, slot).A = a;
      JumpTo(target);
      return;
    }
    TSym r = Pop(), l = Pop();
    const int32_t slot = static_cast<int32_t>(Stack.size());
    MaterialiseAll();
    if (step->Kind > JumpReturn) {  // unknown kinds pop two and always jump
      JumpTo(target);
      return;
    }
    const float* a = Operand(l, slot);
    const float* b = Operand(r, slot + 1);
    const int32_t at = static_cast<int32_t>(Ops.size());
    TFastOp& op = Add(static_cast<uint8_t>(FCond + step->Kind), slot);
    op.A = a;
    op.B = b;
    if (target >= N)
      ExitFixups.push_back({at, static_cast<int32_t>(target), slot});
    else
      JumpFixups.push_back({at, static_cast<int32_t>(target)});
  }

  bool Emit() {
    for (int32_t i = 0; i < N; ++i)
      if (Depth[i] >= 0 && TypeOf(Item(i)) == StepAddress) HasAddress = true;
    TargetOp.assign(N, -1);
    bool falls = N > 0;  // whether the previous step continues into this one
    for (int32_t i = 0; i < N; ++i) {
      if (Depth[i] < 0) {
        falls = false;
        continue;
      }
      if (IsTarget[i]) {
        if (falls) MaterialiseAll();
        TargetOp[i] = static_cast<int32_t>(Ops.size());
        FuseFloor = TargetOp[i];
        Stack.assign(static_cast<size_t>(Depth[i]), TSym{});
      }
      void* item = Item(i);
      const TStepType type = TypeOf(item);
      switch (type) {
        case StepConstant:
          PushMemory(&As<TExpConstant>(item)->Constant);
          break;
        case StepValue:
          PushMemory(ValueAddress(As<TExpPropValue>(item)->Source));
          break;
        case StepAddress: {
          float* address = ResolvePropertyRef(As<TExpPropPtr>(item)->Target);
          // A narrow address cell is known by its index: the steps record the address there,
          // and so does the form, so that the same cells count as addresses in both.
          if (ORVA_EXPR_NARROW_CELLS) Add(FMark, static_cast<int32_t>(Stack.size())).Target = address;
          Push(TSym{TSym::Address, nullptr, address});
          break;
        }
        case StepBinary:
          EmitBinary(As<TExpOpBinary>(item)->Kind);
          break;
        case StepFunction:
          EmitFunction(As<TExpFuncCall>(item)->Kind);
          break;
        case StepJump:
          EmitJump(i, As<TExpJump>(item));
          break;
        default:
          return false;
      }
      const TStepEffect effect = EffectOf(type, item);
      falls = effect.Falls;
      // Emission follows the analysis; should they ever disagree, the steps run instead.
      if (falls && static_cast<int32_t>(Stack.size()) != Depth[i] - effect.Pops + effect.Pushes) return false;
    }
    if (falls || N == 0) {
      MaterialiseAll();
      TFastOp& exit = Add(FExit, static_cast<int32_t>(Stack.size()));
      exit.Int = N;
      exit.Kind = HasAddress && !Stack.empty();
    }
    for (auto [op, step] : JumpFixups) Ops[static_cast<size_t>(op)].Int = TargetOp[static_cast<size_t>(step)];
    for (const TExitFixup& fixup : ExitFixups) {
      Ops[static_cast<size_t>(fixup.Op)].Int = static_cast<int32_t>(Ops.size());
      TFastOp& exit = Add(FExit, fixup.Depth);
      exit.Int = fixup.Pc;
      exit.Kind = HasAddress && fixup.Depth > 0;
    }
    return true;
  }
};

// ---- the entries and the cache

void EnterSteps(const TFastCode*, TNuComponentList* list) { RunExpressionSteps(list); }

// A statement such as R = A + 5: one operation from memory to memory, nothing left on the stack,
// so the run touches no cell.
template <int Kind>
void EnterStore(const TFastCode* code, TNuComponentList*) {
  const TFastOp& op = code->Head;
  const float l = Load(op.A), r = Load(op.B);
  Store(op.Target, Kind == OpAdd ? l + r : Kind == OpSub ? l - r : Kind == OpMul ? l * r : l / r);
  ExpressionPC = code->HeadPc;
}

TEntry EntryOf(TFastCode* code) {
  if (!code->Usable) return EnterSteps;
#if ORVA_SMALL_CODE
  // The size build keeps the one general loop.
  return Run<false>;
#endif
  const std::vector<TFastOp>& ops = code->Ops;
  if (ops.size() == 2 && ops[1].Code == FExit && ops[1].Slot == 0 && ops[0].Code < FLoad &&
      (ops[0].Code & 7) == BinCode(0, LeftInMemory | RightInMemory, 1)) {
    code->Head = ops[0];
    code->HeadPc = ops[1].Int;
    switch (ops[0].Code >> 3) {
      case OpAdd: return EnterStore<OpAdd>;
      case OpSub: return EnterStore<OpSub>;
      case OpMul: return EnterStore<OpMul>;
      default: return EnterStore<OpDiv>;
    }
  }
  // Narrow address cells are known by their index on the stack, so they need the stack.
  bool local = code->MaxDepth <= MaxLocalCells && !(ORVA_EXPR_NARROW_CELLS && code->HasAddress);
  for (const TFastOp& op : ops)
    if (op.Code == FExit && op.Slot != 0) local = false;
  return local ? Run<true> : Run<false>;
}

TFastCode* FastFormOf(TNuComponentList* list) {
  auto* code = static_cast<TFastCode*>(list->Derived);
  if (code && code->Items == list->Items && code->Count == list->Count) [[likely]]
    return code;
  list->DropDerived();
  code = new TFastCode;
  code->Items = list->Items;
  code->Count = list->Count;
  TBuilder(list).Build(code);
  code->Entry = EntryOf(code);
  list->Derived = code;
  return code;
}

// A run that builds the form first, or counts work (a test hook).
[[gnu::noinline]] void RunFirst(TNuComponentList* list) {
  if (ExpressionWorkLeft >= 0) {
    if (ExpressionWorkLeft < list->Count) {
      ExpressionWorkLeft = 0;
      return;
    }
    ExpressionWorkLeft -= list->Count;
  }
  const TFastCode* code = FastFormOf(list);
  // Under a work bound code that can loop runs step by step, where jumps are counted.
  if (!code->Usable || (code->Loops && ExpressionWorkLeft >= 0))
    RunExpressionSteps(list);
  else
    code->Entry(code, list);
}

}  // namespace

void RunExpression(TNuComponentList* list) {
  if (!list) return;
  // The common case in a few loads: a form built for these very steps, no work bound.
  const auto* code = static_cast<const TFastCode*>(list->Derived);
  if (code && code->Items == list->Items && code->Count == list->Count && ExpressionWorkLeft < 0) [[likely]] {
    code->Entry(code, list);
    return;
  }
  RunFirst(list);
}

bool HasFastForm(TNuComponentList* list) { return FastFormOf(list)->Usable; }
