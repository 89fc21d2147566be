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
  // The field in this function's own frame.
  virtual float EvaluateLocal(float x, float y, float z) = 0;
  // Computes InverseMatrix (and those of the functions below); run on the root before
  // evaluating a tree.
  virtual void Prepare();
  // The field at a point given in the parent's frame.
  float Evaluate(float x, float y, float z) {
    TVector3 local;
    TransformPoint(TVector3{x, y, z}, InverseMatrix, local);
    return EvaluateLocal(local.X, local.Y, local.Z);
  }
};

// The value of empty space: what a missing function, or one of a kind outside the tables,
// answers. Positive everywhere, and large enough that no blend term reaches it.
inline constexpr float ImplicitEmpty = 3.0e38f;

// 0 unit sphere, 1 torus about Z, 2 rounded cube; any other kind is empty space.
class TImplicitPrimitive : public TImplicitFunction {
  ORVA_COMPONENT_DECL(TImplicitPrimitive)
  float RingRadius = 0;
  float TubeRadius = 0;
  uint8_t Kind = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  float EvaluateLocal(float x, float y, float z) override;
};

// A field defined by code: X, Y, Z hold the point being evaluated.
class TImplicitExpression : public TImplicitFunction {
  ORVA_COMPONENT_DECL(TImplicitExpression)
  TNuComponentList* Expression = nullptr;
  float X = 0;
  float Y = 0;
  float Z = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  float EvaluateLocal(float x, float y, float z) override;
};

// 0 smooth union, 1 smooth intersection, 2 smooth difference of the first two functions.
// A missing function is empty space: one function alone is itself under union and
// difference and nothing under intersection; no function is nothing.
class TImplicitCombine : public TImplicitFunction {
  ORVA_COMPONENT_DECL(TImplicitCombine)
  TNuComponentList* Functions = nullptr;
  uint8_t Kind = 0;
  float Blend = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  void Prepare() override;
  float EvaluateLocal(float x, float y, float z) override;
};

// 0 twist about Y, 1 bend in the X/Y plane, 2 taper along Y, applied to the first function.
// Without a function it is empty space; a bend whose 1/Amount is not finite (Amount 0) is no
// bend, its limit; a kind outside the table leaves the point where it is.
class TImplicitWarp : public TImplicitFunction {
  ORVA_COMPONENT_DECL(TImplicitWarp)
  TNuComponentList* Functions = nullptr;
  uint8_t Kind = 0;
  float Amount = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  void Prepare() override;
  float EvaluateLocal(float x, float y, float z) override;
};

// Turns the zero set of its first function into a mesh (see implicit/polygonizer.h). A
// surface that would pass the mesh's vertex limit is cut where the walk reaches it; a
// CubeSize that is not a positive finite number gives an empty mesh.
class TMeshImplicit : public TMeshProducer {
  ORVA_COMPONENT_DECL(TMeshImplicit)
  TNuComponentList* Functions = nullptr;  // only the first is used, as the root of the tree
  float CubeSize = 0;                     // edge length of a lattice cube
  int32_t Bounds = 0;                     // largest lattice index, in absolute value, visited
  void DescribeProperties(TNuPropertyList* list) override;
  void Produce(TContent* target, TNuArrayList* stack) override;
};
