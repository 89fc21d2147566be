// Implicit functions: scalar fields whose zero set is a surface (negative inside, positive
// outside), arranged as a tree of primitives, expression fields, combinations and warps, each
// with its own placement; and the mesh producer that polygonizes such a tree.
#pragma once
#include "core/component.h"
#include "math/matrix.h"
#include "math/vector.h"
#include "models/mesh.h"

class TImplicitFunction : public TNuComponent {
  ORVA_COMPONENT_DECL(TImplicitFunction)
  TMatrix4 InverseMatrix{};  // from the parent's frame into this function's own
  TVector3 Position{};
  TVector3 Scale{};
  TVector3 Rotation{};  // about X, Y, Z in turns
  void DescribeProperties(TNuPropertyList* list) override;
};

// 0 unit sphere, 1 torus about Z, 2 rounded cube.
class TImplicitPrimitive : public TImplicitFunction {
  ORVA_COMPONENT_DECL(TImplicitPrimitive)
  float RingRadius = 0;
  float TubeRadius = 0;
  uint8_t Kind = 0;
  void DescribeProperties(TNuPropertyList* list) override;
};

// A field defined by code: X, Y, Z hold the point being evaluated.
class TImplicitExpression : public TImplicitFunction {
  ORVA_COMPONENT_DECL(TImplicitExpression)
  TNuComponentList* Expression = nullptr;
  float X = 0;
  float Y = 0;
  float Z = 0;
  void DescribeProperties(TNuPropertyList* list) override;
};

// 0 smooth union, 1 smooth intersection, 2 smooth difference of the first two functions.
class TImplicitCombine : public TImplicitFunction {
  ORVA_COMPONENT_DECL(TImplicitCombine)
  TNuComponentList* Functions = nullptr;
  uint8_t Kind = 0;
  float Blend = 0;
  void DescribeProperties(TNuPropertyList* list) override;
};

// 0 twist about Y, 1 bend in the X/Y plane, 2 taper along Y, applied to the first function.
class TImplicitWarp : public TImplicitFunction {
  ORVA_COMPONENT_DECL(TImplicitWarp)
  TNuComponentList* Functions = nullptr;
  uint8_t Kind = 0;
  float Amount = 0;
  void DescribeProperties(TNuPropertyList* list) override;
};

// Turns the zero set of its first function into a mesh.
class TMeshImplicit : public TMeshProducer {
  ORVA_COMPONENT_DECL(TMeshImplicit)
  TNuComponentList* Functions = nullptr;  // only the first is used, as the root of the tree
  float CubeSize = 0;                     // edge length of a lattice cube
  int32_t Bounds = 0;                     // largest lattice index, in absolute value, visited
  void DescribeProperties(TNuPropertyList* list) override;
  void Produce(TContent*, TNuArrayList*) override {}
};
