// A function tree flattened for the polygonizer, which samples it some fifteen times per
// vertex: one array of nodes with their matrices and constants, evaluated by one switch without
// virtual calls. It does the same arithmetic in the same order as the tree's own Evaluate, so
// it gives the same bits. Only trees of the built-in primitives, combinations and warps
// flatten: a code-defined field may write any property while it runs, so a tree holding one
// (or a class this form does not know) is evaluated through the tree itself.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "implicit/implicit.h"
#include "math/scalar.h"

// Four values side by side, in the compiler's vector extension (one SSE register on x86-64).
// Each lane gets the same IEEE operations, in the same order, as the scalar form.
typedef float TImpLanes __attribute__((vector_size(16)));
typedef int32_t TImpMask __attribute__((vector_size(16)));
constexpr int32_t ImpLaneCount = 4;

// Per lane: a where the mask is set, else b.
inline TImpLanes ImpSelect(TImpMask mask, TImpLanes a, TImpLanes b) {
  return (TImpLanes)(((TImpMask)a & mask) | ((TImpMask)b & ~mask));
}

class TImpField {
 public:
  static constexpr bool Pure = true;  // no side effects: the order of evaluations is free
  // Flattens a prepared tree; false when it must be evaluated through the tree.
  bool Compile(TImplicitFunction* root);
  float Evaluate(float x, float y, float z) const { return Eval(Nodes.data(), 0, x, y, z); }
  TImpLanes Evaluate(TImpLanes x, TImpLanes y, TImpLanes z) const { return EvalLanes(Nodes.data(), 0, x, y, z); }
  // The root when it is a sphere or a torus and nothing else: the walk is then compiled for that
  // one shape (TImpPrimitiveField).
  bool IsSphere() const { return Nodes.size() == 1 && Nodes[0].Op == OpSphere; }
  bool IsTorus() const { return Nodes.size() == 1 && Nodes[0].Op == OpTorus; }

  enum TOp : uint8_t { OpSphere, OpTorus, OpRoundedCube, OpEmpty, OpCombine, OpWarp };
  struct TNode {
    float M[12];  // the inverse matrix by output row: x, y, z factors and the translation
    TOp Op;
    uint8_t Kind;   // of the combination or warp
    int32_t Count;  // functions below a combination (0, 1 or 2 are evaluated) or warp
    float P0, P1, P2;
    int32_t A, B;  // the nodes of the first and second function
  };
  const TNode& Root() const { return Nodes[0]; }

  // As TransformPoint: each sum from left to right.
  static void Transform(const TNode& n, float px, float py, float pz, float& x, float& y, float& z) {
    const float* m = n.M;
    x = px * m[0] + py * m[1] + pz * m[2] + m[3];
    y = px * m[4] + py * m[5] + pz * m[6] + m[7];
    z = px * m[8] + py * m[9] + pz * m[10] + m[11];
  }
  static float Sphere(float x, float y, float z) { return x * x + y * y + z * z - 1.0f; }
  // P0 = R² + r², P1 = r², P2 = 4R².
  static float Torus(const TNode& n, float x, float y, float z) {
    float d = x * x + y * y + z * z - n.P0;
    return d * d - n.P2 * (n.P1 - z * z);
  }

 private:
  std::vector<TNode> Nodes;

  int32_t Add(TImplicitFunction* function, bool& known);
  // A node's value, inlined where the walk samples the root; the functions below it are reached
  // through Child, a call, so the recursion stays out of line.
  static float Eval(const TNode* nodes, int32_t index, float px, float py, float pz);
  static float Child(const TNode* nodes, int32_t index, float px, float py, float pz);
  // Eval for four points at once: each node is dispatched once for all four.
  static TImpLanes EvalLanes(const TNode* nodes, int32_t index, TImpLanes px, TImpLanes py, TImpLanes pz);
};

// A field that is one sphere or torus, for the walk to inline whole.
template <TImpField::TOp Op>
struct TImpPrimitiveField {
  static constexpr bool Pure = true;
  TImpField::TNode Node;
  template <typename T>  // float or TImpLanes
  T Evaluate(T px, T py, T pz) const {
    const float* m = Node.M;
    T x = px * m[0] + py * m[1] + pz * m[2] + m[3];
    T y = px * m[4] + py * m[5] + pz * m[6] + m[7];
    T z = px * m[8] + py * m[9] + pz * m[10] + m[11];
    if constexpr (Op == TImpField::OpSphere) {
      return x * x + y * y + z * z - 1.0f;
    } else {
      T d = x * x + y * y + z * z - Node.P0;
      return d * d - Node.P2 * (Node.P1 - z * z);
    }
  }
};

inline float TImpField::Eval(const TNode* nodes, int32_t index, float px, float py, float pz) {
  const TNode& n = nodes[index];
  float x, y, z;
  Transform(n, px, py, pz, x, y, z);
  switch (n.Op) {
    case OpSphere:
      return Sphere(x, y, z);
    case OpTorus:
      return Torus(n, x, y, z);
    case OpRoundedCube:
      return PowerF(x, 8.0f) + PowerF(y, 8.0f) + PowerF(z, 8.0f) - 1.0f;
    case OpEmpty:
      return ImplicitEmpty;
    case OpCombine: {  // P0 = Blend
      if (n.Count == 0) return ImplicitEmpty;
      float a = Child(nodes, n.A, x, y, z);
      if (n.Count == 1) return n.Kind == 0 || n.Kind == 2 ? a : ImplicitEmpty;
      float b = Child(nodes, n.B, x, y, z);
      float k = n.P0, d, blend = 0.0f;
      switch (n.Kind) {
        case 0:
          d = std::fabs(a - b);
          break;
        case 1:
          d = std::fabs(a - b);
          break;
        case 2:
          d = std::fabs(a + b);
          break;
        default:
          return ImplicitEmpty;
      }
      if (0.25f * k > d) {
        float t = d / k - 0.25f;
        blend = k * (t * t);
      }
      if (n.Kind == 0) return MinF(a, b) - blend;
      if (n.Kind == 1) return MaxF(a, b) + blend;
      return MaxF(a, -b) + blend;
    }
    case OpWarp: {  // P0 = Amount, P1 = 1 / Amount
      if (n.Count == 0) return ImplicitEmpty;
      float s, c;
      switch (n.Kind) {
        case 0:
          SinCosF(y * n.P0, s, c);
          return Child(nodes, n.A, x * c - z * s, y, x * s + z * c);
        case 1: {
          float radius = n.P1;
          if (!std::isfinite(radius)) return Child(nodes, n.A, x, y, z);
          SinCosF(x * n.P0, s, c);
          return Child(nodes, n.A, -s * (y - radius), c * (y - radius) + radius, z);
        }
        case 2:
          return Child(nodes, n.A, x * (y * n.P0 + 1.0f), y, z);
        default:
          return Child(nodes, n.A, x, y, z);
      }
    }
  }
  return ImplicitEmpty;
}
