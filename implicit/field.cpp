// Flattening a prepared function tree into the polygonizer's node array, and evaluating it at
// four points at once.
#include "implicit/field.h"

// Compile clears Nodes first because a field can be reused between productions. The root always
// lands at index 0, which Evaluate, Root, IsSphere and IsTorus rely on. The result is false when
// any node below is of an unknown class.
bool TImpField::Compile(TImplicitFunction* root) {
  Nodes.clear();
  bool known = true;
  Add(root, known);
  return known;
}

// The node is built in a local and written back at the end, because the recursive Add calls grow
// Nodes with emplace_back and may reallocate it. A reference held into the vector would then
// dangle. Reserving the index first puts each parent before its children.
int32_t TImpField::Add(TImplicitFunction* function, bool& known) {
  int32_t index = int32_t(Nodes.size());
  Nodes.emplace_back();
  TNode n{};
  const float* e = function->InverseMatrix.M;
  // Row r takes the x, y and z factors from e[r], e[r+4] and e[r+8], and the translation from
  // e[r+12]. Transform and EvalLanes then sum each row from left to right, in the same order as
  // the tree's own evaluation.
  const float rows[12] = {e[0], e[4], e[8], e[12], e[1], e[5], e[9], e[13], e[2], e[6], e[10], e[14]};
  for (int32_t r = 0; r < 12; ++r) n.M[r] = rows[r];
  const TNuClass* type = function->GetClass();
  if (type == &TImplicitPrimitive::Class) {
    auto* p = static_cast<TImplicitPrimitive*>(function);
    // The same products and sum that TImplicitPrimitive::EvaluateLocal forms. For example,
    // RingRadius 2 and TubeRadius 1 give P0 5, P1 1 and P2 16.
    float ring = p->RingRadius * p->RingRadius, tube = p->TubeRadius * p->TubeRadius;
    // A kind above 2 becomes OpEmpty, matching EvaluateLocal's default case.
    n.Op = p->Kind == 0 ? OpSphere : p->Kind == 1 ? OpTorus : p->Kind == 2 ? OpRoundedCube : OpEmpty;
    n.P0 = ring + tube;
    n.P1 = tube;
    n.P2 = 4.0f * ring;
  } else if (type == &TImplicitCombine::Class) {
    auto* c = static_cast<TImplicitCombine*>(function);
    n.Op = OpCombine;
    n.Kind = c->Kind;
    n.P0 = c->Blend;
    // Members after the second are never evaluated.
    n.Count = c->Functions ? (c->Functions->Count < 2 ? c->Functions->Count : 2) : 0;
    if (n.Count > 0) n.A = Add(static_cast<TImplicitFunction*>(c->Functions->Items[0]), known);
    if (n.Count > 1) n.B = Add(static_cast<TImplicitFunction*>(c->Functions->Items[1]), known);
  } else if (type == &TImplicitWarp::Class) {
    auto* w = static_cast<TImplicitWarp*>(function);
    n.Op = OpWarp;
    n.Kind = w->Kind;
    n.P0 = w->Amount;
    // The division is done once here rather than per sample. An Amount of 0 gives an infinite P1,
    // which the bend case tests with isfinite, as TImplicitWarp does.
    n.P1 = 1.0f / w->Amount;
    // Only the first function is flattened, as a warp prepares and evaluates only its first.
    n.Count = w->Functions && w->Functions->Count > 0 ? 1 : 0;
    if (n.Count > 0) n.A = Add(static_cast<TImplicitFunction*>(w->Functions->Items[0]), known);
  } else {
    // The rest of the tree is still flattened, so sibling indexes stay valid, but the caller walks
    // the tree itself instead.
    known = false;
    n.Op = OpEmpty;
  }
  Nodes[size_t(index)] = n;
  return index;
}

float TImpField::Child(const TNode* nodes, int32_t index, float px, float py, float pz) {
  return Eval(nodes, index, px, py, pz);
}

namespace {

TImpLanes Splat(float v) { return TImpLanes{v, v, v, v}; }
// Clearing the sign bit through the integer view gives each lane its absolute value without a
// branch.
TImpLanes Abs(TImpLanes v) { return (TImpLanes)((TImpMask)v & 0x7fffffff); }

}  // namespace

// Each lane gets Eval's operations in Eval's order; what Eval computes per node (a sine, a
// power) is computed per lane by the same helpers.
TImpLanes TImpField::EvalLanes(const TNode* nodes, int32_t index, TImpLanes px, TImpLanes py, TImpLanes pz) {
  const TNode& n = nodes[index];
  const float* m = n.M;
  TImpLanes x = px * m[0] + py * m[1] + pz * m[2] + m[3];
  TImpLanes y = px * m[4] + py * m[5] + pz * m[6] + m[7];
  TImpLanes z = px * m[8] + py * m[9] + pz * m[10] + m[11];
  switch (n.Op) {
    case OpSphere:
      return x * x + y * y + z * z - 1.0f;
    case OpTorus: {
      TImpLanes d = x * x + y * y + z * z - n.P0;
      return d * d - n.P2 * (n.P1 - z * z);
    }
    case OpRoundedCube: {
      TImpLanes v;
      // No vector form of PowerF exists here, so each lane calls it, as the scalar Eval does.
      for (int32_t l = 0; l < ImpLaneCount; ++l)
        v[l] = PowerF(x[l], 8.0f) + PowerF(y[l], 8.0f) + PowerF(z[l], 8.0f) - 1.0f;
      return v;
    }
    case OpEmpty:
      return Splat(ImplicitEmpty);
    case OpCombine: {
      if (n.Count == 0) return Splat(ImplicitEmpty);
      TImpLanes a = EvalLanes(nodes, n.A, x, y, z);
      if (n.Count == 1) return n.Kind == 0 || n.Kind == 2 ? a : Splat(ImplicitEmpty);
      TImpLanes b = EvalLanes(nodes, n.B, x, y, z);
      // B has already been evaluated at this point, as in Eval, where the kind is checked only
      // after both children.
      if (n.Kind > 2) return Splat(ImplicitEmpty);
      TImpLanes d = n.Kind == 2 ? Abs(a + b) : Abs(a - b);
      // The blend is computed for all lanes and masked afterwards. Lanes where 0.25k > d is false
      // get 0 even when d / k is infinite or NaN (for example k = 0), just as Eval skips its
      // branch for them.
      float k = n.P0;
      TImpLanes t = d / k - 0.25f;
      TImpLanes blend = ImpSelect(0.25f * k > d, k * (t * t), Splat(0.0f));
      // Where a >= b the lane takes b, otherwise a, so the smaller value is chosen.
      if (n.Kind == 0) return ImpSelect(a >= b, b, a) - blend;
      if (n.Kind == 1) return ImpSelect(a > b, a, b) + blend;
      TImpLanes minusB = -b;
      return ImpSelect(a > minusB, a, minusB) + blend;
    }
    case OpWarp: {
      if (n.Count == 0) return Splat(ImplicitEmpty);
      TImpLanes s, c;
      // Lane by lane through plain floats: a reference cannot bind to a vector lane.
      auto sinCos = [&](const TImpLanes& angle) {
        for (int32_t l = 0; l < ImpLaneCount; ++l) {
          float sl, cl;
          SinCosF(angle[l] * n.P0, sl, cl);
          s[l] = sl;
          c[l] = cl;
        }
      };
      switch (n.Kind) {
        case 0:
          sinCos(y);
          // The twist rotates x and z about Y by the angle y · Amount.
          return EvalLanes(nodes, n.A, x * c - z * s, y, x * s + z * c);
        case 1: {
          float radius = n.P1;
          if (!std::isfinite(radius)) return EvalLanes(nodes, n.A, x, y, z);
          sinCos(x);
          return EvalLanes(nodes, n.A, -s * (y - radius), c * (y - radius) + radius, z);
        }
        case 2:
          // The taper scales x by 1 + y · Amount. At y = 0 the point is left unchanged.
          return EvalLanes(nodes, n.A, x * (y * n.P0 + 1.0f), y, z);
        default:
          return EvalLanes(nodes, n.A, x, y, z);
      }
    }
  }
  // Reached only for an Op value outside the enum.
  return Splat(ImplicitEmpty);
}
