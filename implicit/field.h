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

class TImpField {
 public:
  // Flattens a prepared tree; false when it must be evaluated through the tree.
  bool Compile(TImplicitFunction* root);
  float Evaluate(float x, float y, float z) const { return Eval(0, x, y, z); }

 private:
  enum TOp : uint8_t { OpSphere, OpTorus, OpRoundedCube, OpEmpty, OpCombine, OpWarp };
  struct TNode {
    float M[12];  // the inverse matrix by output row: x, y, z factors and the translation
    TOp Op;
    uint8_t Kind;   // of the combination or warp
    int32_t Count;  // functions below a combination (0, 1 or 2 are evaluated) or warp
    float P0, P1, P2;
    int32_t A, B;  // the nodes of the first and second function
  };
  std::vector<TNode> Nodes;

  int32_t Add(TImplicitFunction* function, bool& known);
  float Eval(int32_t index, float px, float py, float pz) const;
};

inline float TImpField::Eval(int32_t index, float px, float py, float pz) const {
  const TNode& n = Nodes[size_t(index)];
  const float* m = n.M;
  // As TransformPoint: each sum from left to right.
  float x = px * m[0] + py * m[1] + pz * m[2] + m[3];
  float y = px * m[4] + py * m[5] + pz * m[6] + m[7];
  float z = px * m[8] + py * m[9] + pz * m[10] + m[11];
  switch (n.Op) {
    case OpSphere:
      return x * x + y * y + z * z - 1.0f;
    case OpTorus: {  // P0 = R² + r², P1 = r², P2 = 4R²
      float d = x * x + y * y + z * z - n.P0;
      return d * d - n.P2 * (n.P1 - z * z);
    }
    case OpRoundedCube:
      return PowerF(x, 8.0f) + PowerF(y, 8.0f) + PowerF(z, 8.0f) - 1.0f;
    case OpEmpty:
      return ImplicitEmpty;
    case OpCombine: {  // P0 = Blend
      if (n.Count == 0) return ImplicitEmpty;
      float a = Eval(n.A, x, y, z);
      if (n.Count == 1) return n.Kind == 0 || n.Kind == 2 ? a : ImplicitEmpty;
      float b = Eval(n.B, x, y, z);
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
          return Eval(n.A, x * c - z * s, y, x * s + z * c);
        case 1: {
          float radius = n.P1;
          if (!std::isfinite(radius)) return Eval(n.A, x, y, z);
          SinCosF(x * n.P0, s, c);
          return Eval(n.A, -s * (y - radius), c * (y - radius) + radius, z);
        }
        case 2:
          return Eval(n.A, x * (y * n.P0 + 1.0f), y, z);
        default:
          return Eval(n.A, x, y, z);
      }
    }
  }
  return ImplicitEmpty;
}
