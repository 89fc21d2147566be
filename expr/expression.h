// The expression machine: compiled expressions are flat lists of step components that work on
// one shared stack of cells. Any component runs one of its PropExpression properties with
// RunExpression and reads the outcome from its own properties or from ExpressionResult.
#pragma once
#include <cstdint>

#include "core/component.h"

// The shared evaluation stack (reference-only; created by StartExpressionStack, never cleared). A
// cell holds a float in its low 32 bits, or the address of a float element of a property.
extern TNuArrayList* ExpressionStack;
// Index of the step being performed; meaningful only during a run.
extern int32_t ExpressionPC;
// Written by JumpReturn only; persists between runs.
extern float ExpressionResult;

// Creates the shared stack once; later calls do nothing.
void StartExpressionStack();

// Executes the steps of one PropExpression list. Not re-entrant. A missing list does nothing.
// Runs the list's fast form (expr/fast_code.h), built on first use, where the code allows it.
void RunExpression(TNuComponentList* list);
// The same, one virtual Perform per step: the reference that the fast form must match exactly,
// and what runs code the fast form does not take.
void RunExpressionSteps(TNuComponentList* list);

// Test-only: when 0 or above, the steps that runs may take from now on. A run and each jump it
// takes spend the list's length; a run that finds too little left does nothing, and a jump that
// finds too little left ends its run. A loop that never ends is a project's right, and so is a
// long expression run for each of thousands of particles; the runtime fuzz target sets this so
// that its inputs end in bounded time. Below 0 (the default) nothing is counted.
extern int64_t ExpressionWorkLeft;

enum TExpOpKind : uint8_t {
  OpAdd = 0,
  OpSub = 1,
  OpMul = 2,
  OpDiv = 3,
  OpAssign = 4,
};

enum TExpJumpKind : uint8_t {
  JumpAlways = 0,
  JumpIfLess = 1,
  JumpIfGreater = 2,
  JumpIfLessOrEqual = 3,
  JumpIfGreaterOrEqual = 4,
  JumpIfNotEqual = 5,
  JumpIfEqual = 6,
  JumpReturn = 7,
};

enum TExpFuncKind : uint8_t {
  FuncSin = 0,
  FuncSqrt = 1,
  FuncCos = 2,
  FuncAbs = 3,
  FuncRnd = 4,
  FuncRandom = 5,
  FuncAtan2 = 6,
  FuncNoise2 = 7,
  FuncNoise3 = 8,
  FuncFrac = 9,
  FuncExp = 10,
  FuncClamp = 11,
  FuncTan = 12,
  FuncPow = 13,
};

// Arguments that built-in function `kind` takes off the stack (unknown kinds take none), and its
// value for them in source order.
int32_t FunctionArgumentCount(uint8_t kind);
float CallFunction(uint8_t kind, const float* args);
// PowerF(base, exponent) bit for bit, sooner for half-integer exponents.
float PowerFast(float base, float exponent);

// One step of a compiled expression.
class TExpBase : public TNuComponent {
  ORVA_COMPONENT_DECL(TExpBase)
  // Set by the step classes that move ExpressionPC, so that the run loop reads it back only
  // after them.
  const bool Jumps;
  explicit TExpBase(bool jumps = false) : Jumps(jumps) {}
  // Performs the step on ExpressionStack, whose top (one past the last cell) is `top` while a
  // run lasts; returns the new top.
  virtual void** Perform(void** top) = 0;
};

// Pushes Constant.
class TExpConstant : public TExpBase {
  ORVA_COMPONENT_DECL(TExpConstant)
  float Constant = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  void** Perform(void** top) override;
};

// Pops r, then l, and combines them by Kind (TExpOpKind). OpAssign stores r at the address l.
class TExpOpBinary : public TExpBase {
  ORVA_COMPONENT_DECL(TExpOpBinary)
  uint8_t Kind = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  void** Perform(void** top) override;
};

// Pushes the 32 bits of the referenced element.
class TExpPropValue : public TExpBase {
  ORVA_COMPONENT_DECL(TExpPropValue)
  TPropertyRef Source{};
  void DescribeProperties(TNuPropertyList* list) override;
  void** Perform(void** top) override;
};

// Pushes the address of the referenced element, for OpAssign.
class TExpPropPtr : public TExpBase {
  ORVA_COMPONENT_DECL(TExpPropPtr)
  TPropertyRef Target{};
  void DescribeProperties(TNuPropertyList* list) override;
  void** Perform(void** top) override;
};

// Adds Destination to ExpressionPC when its condition (TExpJumpKind) holds.
class TExpJump : public TExpBase {
  ORVA_COMPONENT_DECL(TExpJump)
  TExpJump() : TExpBase(true) {}
  uint8_t Kind = 0;
  int32_t Destination = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  void** Perform(void** top) override;
};

// Pops the arguments of built-in function Kind (TExpFuncKind) and pushes its result.
class TExpFuncCall : public TExpBase {
  ORVA_COMPONENT_DECL(TExpFuncCall)
  uint8_t Kind = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  void** Perform(void** top) override;
};

// The command that runs a list of statements.
class TNuExpression : public TCommand {
  ORVA_COMPONENT_DECL(TNuExpression)
  TNuComponentList* Expression = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override { RunExpression(Expression); }
};

// A named float cell that expressions read and assign. Not stored: 0.0 after loading.
class TDefineVariable : public TNuComponent {
  ORVA_COMPONENT_DECL(TDefineVariable)
  float Value = 0;
  void DescribeProperties(TNuPropertyList* list) override;
};

// A named float that expressions read.
class TDefineConstant : public TNuComponent {
  ORVA_COMPONENT_DECL(TDefineConstant)
  float Value = 0;
  void DescribeProperties(TNuPropertyList* list) override;
};
