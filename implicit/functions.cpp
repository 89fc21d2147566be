// Evaluation of the implicit function tree: placement, primitives, code-defined fields,
// smooth combinations and space warps.
#include <cmath>

#include "expr/expression.h"
#include "implicit/implicit.h"
#include "math/scalar.h"

// The forward matrix applies the non-zero rotations about X, Y and Z in that order, then scale and
// position. The product is inverted so that Evaluate can map parent points into this frame.
// TImpField::Compile copies InverseMatrix, so it reads whatever the last Prepare left.
void TImplicitFunction::Prepare() {
  TMatrix4 m = MatrixIdentity, step, product;
  // A zero angle adds no matrix, so an unrotated function is exactly its scale and position.
  const float angles[3] = {Rotation.X, Rotation.Y, Rotation.Z};
  void (*const rotations[3])(TMatrix4&, float) = {MatrixRotationX, MatrixRotationY, MatrixRotationZ};
  for (int axis = 0; axis < 3; ++axis) {
    if (angles[axis] == 0.0f) continue;
    rotations[axis](step, TurnsToRadians(angles[axis]));
    MatrixMultiply(m, step, product);
    m = product;
  }
  MatrixScaleTranslate(Scale, Position, step);
  MatrixMultiply(m, step, product);
  MatrixInvert(product);
  InverseMatrix = product;
}

float TImplicitPrimitive::EvaluateLocal(float x, float y, float z) {
  switch (Kind) {
    case 0:
      return x * x + y * y + z * z - 1.0f;
    case 1: {
      // The same expression order as the flattened torus, whose P0, P1 and P2 are these sums and
      // products, so both give the same bits.
      float ring = RingRadius * RingRadius, tube = TubeRadius * TubeRadius;
      float d = x * x + y * y + z * z - (ring + tube);
      return d * d - 4.0f * ring * (tube - z * z);
    }
    case 2:
      return PowerF(x, 8.0f) + PowerF(y, 8.0f) + PowerF(z, 8.0f) - 1.0f;
    default:
      return ImplicitEmpty;
  }
}

float TImplicitExpression::EvaluateLocal(float x, float y, float z) {
  // The point is handed to the code through the X, Y and Z properties and the answer is read back
  // from ExpressionResult. This write of state is why a tree holding an expression field does not
  // flatten.
  X = x;
  Y = y;
  Z = z;
  RunExpression(Expression);
  return ExpressionResult;
}

namespace {

// The blend term: k (d / k - 1/4)^2 while d < k / 4, else 0.
float BlendTerm(float k, float d) {
  // Written as a negation so that a NaN d gives 0. For k = 1 and d = 0.1: t = −0.15 and the blend
  // is 0.0225. At d = 0.25 it reaches 0, so the blend joins the sharp case continuously.
  if (!(0.25f * k > d)) return 0.0f;
  float t = d / k - 0.25f;
  return k * (t * t);
}

void PrepareAll(TNuComponentList* functions, int32_t count) {
  // Only the first count items are prepared: a combination passes all of them, a warp only one.
  for (int32_t i = 0; i < count; ++i) static_cast<TImplicitFunction*>(functions->Items[i])->Prepare();
}

int32_t CountOf(const TNuComponentList* list) { return list ? list->Count : 0; }

}  // namespace

void TImplicitCombine::Prepare() {
  TImplicitFunction::Prepare();
  // Every member is prepared, although EvaluateLocal reads only the first two.
  PrepareAll(Functions, CountOf(Functions));
}

float TImplicitCombine::EvaluateLocal(float x, float y, float z) {
  int32_t count = CountOf(Functions);
  if (count == 0) return ImplicitEmpty;
  float a = static_cast<TImplicitFunction*>(Functions->Items[0])->Evaluate(x, y, z);
  // A lone function under difference stays itself, since the missing second is empty space. Under
  // intersection the result is empty space.
  if (count == 1) return Kind == 0 || Kind == 2 ? a : ImplicitEmpty;
  float b = static_cast<TImplicitFunction*>(Functions->Items[1])->Evaluate(x, y, z);
  switch (Kind) {
    case 0:
      // For example, a = 0.2, b = 0.3, Blend 1: d = 0.1, so the result is 0.2 − 0.0225 = 0.1775.
      return MinF(a, b) - BlendTerm(Blend, std::fabs(a - b));
    case 1:
      return MaxF(a, b) + BlendTerm(Blend, std::fabs(a - b));
    case 2:
      return MaxF(a, -b) + BlendTerm(Blend, std::fabs(a + b));
    default:
      return ImplicitEmpty;
  }
}

void TImplicitWarp::Prepare() {
  TImplicitFunction::Prepare();
  PrepareAll(Functions, CountOf(Functions) > 0 ? 1 : 0);
}

float TImplicitWarp::EvaluateLocal(float x, float y, float z) {
  if (CountOf(Functions) == 0) return ImplicitEmpty;
  auto* function = static_cast<TImplicitFunction*>(Functions->Items[0]);
  float s, c;
  switch (Kind) {
    case 0: {
      SinCosF(y * Amount, s, c);
      return function->Evaluate(x * c - z * s, y, x * s + z * c);
    }
    case 1: {
      float radius = 1.0f / Amount;
      // Amount 0 would divide by zero; its limit is the unbent space.
      if (!std::isfinite(radius)) return function->Evaluate(x, y, z);
      SinCosF(x * Amount, s, c);
      return function->Evaluate(-s * (y - radius), c * (y - radius) + radius, z);
    }
    case 2:
      // Scales x by 1 + y · Amount, so the taper grows linearly along Y.
      return function->Evaluate(x * (y * Amount + 1.0f), y, z);
    default:
      // A kind outside the table passes the point through unchanged.
      return function->Evaluate(x, y, z);
  }
}
