// Component classes used only by the reader's tests and fuzz target, registered under free class
// ids, so that images can be made by hand without the engine's own classes.
#pragma once
#include "core/component.h"

// The class records are inline, so that every test file may include this header.
#define ORVA_TEST_COMPONENT_DEF(T, BaseT) \
  inline TNuClass T::Class = {#T, []() -> TNuComponent* { return new T; }, &BaseT::Class, nullptr};
#define ORVA_TEST_ABSTRACT_COMPONENT_DEF(T, BaseT) inline TNuClass T::Class = {#T, nullptr, &BaseT::Class, nullptr};

// One property of every stored type, plus a NotStored one: 16 stored, so two presence bytes.
class TReaderNode : public TNuComponent {
  ORVA_COMPONENT_DECL(TReaderNode)
  float Float = 0;
  float Scalar = 0;
  float Rect[4] = {};
  float Color[4] = {};
  const char* Text = nullptr;
  TNuComponent* Target = nullptr;
  int32_t Number = 0;
  TPropertyRef Link{};
  float Position[3] = {};
  TNuComponentList* Children = nullptr;
  uint8_t Flags = 0;
  TNuComponent* Nested = nullptr;
  uint8_t Enabled = 0;
  TNuComponentList* Steps = nullptr;
  TBinaryValue Blob{};
  float Time = 0;
  void DescribeProperties(TNuPropertyList* list) override {
    TNuComponent::DescribeProperties(list);
    AddProperty(list, this, &Float, PropFloat, "Float");
    AddProperty(list, this, &Scalar, PropScalar, "Scalar");
    AddProperty(list, this, Rect, PropRect, "Rect");
    AddProperty(list, this, Color, PropColor, "Color");
    AddProperty(list, this, &Text, PropString, "Text");
    AddProperty(list, this, &Target, PropComponentRef, "Target");
    AddProperty(list, this, &Number, PropInteger, "Number");
    AddProperty(list, this, &Link, PropPropertyRef, "Link");
    AddProperty(list, this, Position, PropVector3, "Position");
    AddProperty(list, this, &Children, PropComponentList, "Children");
    AddProperty(list, this, &Flags, PropByte, "Flags");
    AddProperty(list, this, &Nested, PropComponent, "Nested");
    AddProperty(list, this, &Enabled, PropBoolean, "Enabled");
    AddProperty(list, this, &Steps, PropExpression, "Steps");
    AddProperty(list, this, &Blob, PropBinary, "Blob");
    AddProperty(list, this, &Time, PropFloat, "Time")->SetNotStored()->SetDefaultFloats(7.0f);
  }
};
ORVA_TEST_COMPONENT_DEF(TReaderNode, TNuComponent)

// Nine stored properties with NotStored ones between them.
class TReaderNine : public TNuComponent {
  ORVA_COMPONENT_DECL(TReaderNine)
  int32_t A = 0, B = 0, C = 0, D = 0, E = 0, F = 0, G = 0, H = 0;
  int32_t RunA = 0, RunB = 0;
  void DescribeProperties(TNuPropertyList* list) override {
    TNuComponent::DescribeProperties(list);
    AddProperty(list, this, &A, PropInteger, "A");
    AddProperty(list, this, &RunA, PropInteger, "RunA")->SetNotStored()->SetDefaultInteger(-1);
    AddProperty(list, this, &B, PropInteger, "B");
    AddProperty(list, this, &C, PropInteger, "C");
    AddProperty(list, this, &D, PropInteger, "D");
    AddProperty(list, this, &E, PropInteger, "E");
    AddProperty(list, this, &RunB, PropInteger, "RunB")->SetNotStored()->SetDefaultInteger(-2);
    AddProperty(list, this, &F, PropInteger, "F");
    AddProperty(list, this, &G, PropInteger, "G");
    AddProperty(list, this, &H, PropInteger, "H");
  }
};
ORVA_TEST_COMPONENT_DEF(TReaderNine, TNuComponent)

// A small class: RefId and one float.
class TReaderLeaf : public TNuComponent {
  ORVA_COMPONENT_DECL(TReaderLeaf)
  float Value = 0;
  static inline int Alive = 0;
  TReaderLeaf() { ++Alive; }
  ~TReaderLeaf() override { --Alive; }
  void DescribeProperties(TNuPropertyList* list) override {
    TNuComponent::DescribeProperties(list);
    AddProperty(list, this, &Value, PropFloat, "Value");
  }
};
ORVA_TEST_COMPONENT_DEF(TReaderLeaf, TNuComponent)

// References and members restricted to leaves.
class TReaderTyped : public TNuComponent {
  ORVA_COMPONENT_DECL(TReaderTyped)
  TReaderLeaf* Leaf = nullptr;
  TNuComponentList* Leaves = nullptr;
  TPropertyRef LeafValue{};
  void DescribeProperties(TNuPropertyList* list) override {
    TNuComponent::DescribeProperties(list);
    AddProperty(list, this, &Leaf, PropComponentRef, "Leaf")->SetRefClass(&TReaderLeaf::Class);
    AddProperty(list, this, &Leaves, PropComponentList, "Leaves")->SetRefClass(&TReaderLeaf::Class);
    AddProperty(list, this, &LeafValue, PropPropertyRef, "LeafValue")->SetRefClass(&TReaderLeaf::Class);
  }
};
ORVA_TEST_COMPONENT_DEF(TReaderTyped, TNuComponent)

class TReaderAbstract : public TNuComponent {
  ORVA_COMPONENT_DECL(TReaderAbstract)
};
ORVA_TEST_ABSTRACT_COMPONENT_DEF(TReaderAbstract, TNuComponent)

enum : uint8_t {
  ReaderNodeId = 230,
  ReaderNineId = 231,
  ReaderLeafId = 232,
  ReaderTypedId = 233,
  ReaderAbstractId = 234,
  ReaderEmptyId = 235,  // left unregistered: a hole in the registry
  ReaderLastId = 236,   // registered (again as a leaf) so that the hole lies inside the registry
};

inline void RegisterReaderTestClasses() {
  RegisterComponentClass(&TReaderNode::Class, ReaderNodeId);
  RegisterComponentClass(&TReaderNine::Class, ReaderNineId);
  RegisterComponentClass(&TReaderLeaf::Class, ReaderLeafId);
  RegisterComponentClass(&TReaderTyped::Class, ReaderTypedId);
  RegisterComponentClass(&TReaderAbstract::Class, ReaderAbstractId);
  RegisterComponentClass(&TReaderLeaf::Class, ReaderLastId);
}
