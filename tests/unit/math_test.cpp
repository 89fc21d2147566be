/*
 * Tests the math helpers: 3- and 2-component vectors, scalar functions with their NaN and boundary
 * rules, powers, 4x4 matrices, 2D segment intersection, the shared random generator and noise.
 * Many checks compare floats exactly, so reordering the arithmetic inside these functions can
 * break them even when results stay close. The random tests write the global RandomSeed directly
 * and rely on its step seed * 134775813 + 1, including when two threads draw at once.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "math/matrix.h"
#include "math/noise.h"
#include "math/random.h"
#include "math/scalar.h"
#include "math/vector.h"

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// Compares each component within tolerance; a tolerance of 0 demands exact equality.
void ExpectVector(const TVector3& v, float x, float y, float z, float tolerance = 1e-6f) {
  EXPECT_NEAR(v.X, x, tolerance);
  EXPECT_NEAR(v.Y, y, tolerance);
  EXPECT_NEAR(v.Z, z, tolerance);
}

TEST(MathVector, NormalizeAndLimitLength) {
  TVector3 zero = {0, 0, 0};
  // A zero vector stays all zero instead of becoming NaN from a division by its zero length.
  VectorNormalize(zero);
  EXPECT_TRUE(VectorIsZero(zero));
  TVector3 v = {0, 3, 4};
  VectorNormalize(v);
  ExpectVector(v, 0, 0.6f, 0.8f);

  TVector3 w = {3, 4, 0}, out;
  VectorLimitLength(w, 10, out);
  ExpectVector(out, 3, 4, 0, 0);
  VectorLimitLength(w, 2.5f, out);
  ExpectVector(out, 1.5f, 2, 0);
  // Using the same vector as input and output must match the result with a separate output.
  VectorLimitLength(w, 2.5f, w);  // in place
  ExpectVector(w, 1.5f, 2, 0);

  TVector2 v2 = {3, 4}, zero2 = {0, 0};
  Vector2Normalize(v2);
  EXPECT_NEAR(v2.X, 0.6f, 1e-6f);
  Vector2Normalize(zero2);
  EXPECT_EQ(zero2.X, 0.0f);
  EXPECT_FLOAT_EQ(Vector2Distance({1, 1}, {4, 5}), 5.0f);
}

TEST(MathVector, ZeroAndOneTestsLookAtBits) {
  EXPECT_TRUE(VectorIsZero({0, 0, 0}));
  // Negative zero and the smallest denormal both count as nonzero, so these tests compare bit
  // patterns, not values.
  EXPECT_FALSE(VectorIsZero({-0.0f, 0, 0}));
  EXPECT_FALSE(VectorIsZero({0, 0, 1e-45f}));
  EXPECT_TRUE(VectorIsOne({1, 1, 1}));
  EXPECT_FALSE(VectorIsOne({1, 1, NaN}));
  const float four[4] = {0, 0, 0, -0.0f};
  EXPECT_FALSE(Float4IsZero(four));
  const float none[4] = {0, 0, 0, 0};
  EXPECT_TRUE(Float4IsZero(none));
}

TEST(MathVector, ComponentWiseOperations) {
  TVector3 a = {1, 2, 3}, b = {4, 5, 6}, out;
  VectorAdd(a, b, out);
  ExpectVector(out, 5, 7, 9, 0);
  VectorSub(a, b, a);
  ExpectVector(a, -3, -3, -3, 0);
  VectorMultiply(b, {2, 0.5f, -1});
  ExpectVector(b, 8, 2.5f, -6, 0);
  // Division by zero follows IEEE rules per component: 1/0 is +inf, -1/0 is -inf and 0/0 is NaN.
  VectorDivide({1, -1, 0}, 0, out);
  EXPECT_EQ(out.X, Inf);
  EXPECT_EQ(out.Y, -Inf);
  EXPECT_TRUE(std::isnan(out.Z));
  EXPECT_EQ(VectorDot({1, 2, 3}, {4, 5, 6}), 32.0f);
  EXPECT_EQ(VectorLength({2, 3, 6}), 7.0f);
}

TEST(MathScalar, NaNAndBoundaryRules) {
  EXPECT_EQ(MinF(1, 2), 1);
  EXPECT_EQ(MaxF(1, 2), 2);
  EXPECT_TRUE(std::isnan(MinF(NaN, 1)));  // a when either is NaN
  EXPECT_EQ(MinF(1, NaN), 1);
  EXPECT_EQ(MaxF(NaN, 1), 1);  // b when either is NaN
  EXPECT_TRUE(std::isnan(MaxF(1, NaN)));

  struct {
    float x, low, high, expected;
  } clamps[] = {{NaN, 0, 1, 0}, {-1, 0, 1, 0}, {2, 0, 1, 1}, {0.5f, 0, 1, 0.5f},
                // low above high: low below low, high otherwise
                {0, 2, 1, 2},   {5, 2, 1, 1}};
  // With low 2 and high 1, x = 0 is below low and gives 2, while x = 5 is not and gives high, 1.
  for (auto& c : clamps) EXPECT_EQ(ClampF(c.x, c.low, c.high), c.expected) << c.x << " " << c.low << " " << c.high;

  EXPECT_EQ(SmoothStep(0, 1, 1), 1.0f);
  EXPECT_EQ(SmoothStep(0, 1, 0.5f), 0.5f);
  // A NaN input gives 0, the low end, not NaN.
  EXPECT_EQ(SmoothStep(0, 1, NaN), 0.0f);
  EXPECT_EQ(SmoothStep(0, 1, -1), 0.0f);
  // x = 0.5 over 0 to 2 is t = 0.25, and 3t^2 - 2t^3 = 0.1875 - 0.03125 = 0.15625.
  EXPECT_NEAR(SmoothStep(0, 2, 0.5f), 0.15625f, 1e-7f);

  // TurnsToRadians takes turns: half a turn is pi. ArcTan2F takes y then x, so (1, 2) is atan(0.5)
  // and (0, -1) points along negative x.
  EXPECT_NEAR(TurnsToRadians(0.5f), 3.14159265f, 1e-6f);
  EXPECT_NEAR(ArcTan2F(1, 2), 0.4636476f, 1e-6f);
  EXPECT_NEAR(ArcTan2F(0, -1), 3.14159265f, 1e-6f);
  // TanF and SinCosF take radians, not turns: tan(0.25) is 0.2553.
  EXPECT_NEAR(TanF(0.25f), 0.2553419f, 1e-6f);
  float s, c;
  SinCosF(0.5f, s, c);
  EXPECT_NEAR(s, 0.4794255f, 1e-7f);
  EXPECT_NEAR(c, 0.8775826f, 1e-7f);
}

TEST(MathScalar, Power) {
  struct {
    float base, exponent, expected;
  } cases[] = {
      {0, 0, 1},          {NaN, 0, 1},        {0, 3, 0},          {2, 10, 1024},     {2, -1, 0.5f},
      {-2, 3, -8},        {-2, -2, 0.25f},    {0, -1, Inf},       {0, -0.5f, Inf},   {2, 0.5f, 1.4142135f},
      {10, 2.5f, 316.22777f}, {2, 3e9f, Inf}, {0.5f, 3e9f, 0},
  };
  // Any base to the power 0 gives 1, NaN included, and zero to a negative power gives +inf.
  // Exponents too large for the integer path still give inf or 0.
  for (auto& c : cases) EXPECT_FLOAT_EQ(PowerF(c.base, c.exponent), c.expected) << c.base << "^" << c.exponent;
  // A negative base with a non-integer exponent gives NaN, even near 1/3, where a real cube root
  // exists.
  EXPECT_TRUE(std::isnan(PowerF(-8, 1.0f / 3)));
  EXPECT_TRUE(std::isnan(PowerF(-2, 0.5f)));
  EXPECT_TRUE(std::isnan(PowerF(2, NaN)));
  // An exponent of exactly -2^31 is outside the integer path and must not overflow.
  EXPECT_EQ(PowerF(2, -2147483648.0f), 0.0f);
  // INT_MIN cannot be negated in int32, yet 2^INT_MIN must come out as 0 and (-1)^INT_MIN, an even
  // power, as 1.
  EXPECT_EQ(PowerInt(2, INT_MIN), 0.0f);
  EXPECT_EQ(PowerInt(-1, INT_MIN), 1.0f);
  EXPECT_EQ(PowerInt(3, 0), 1.0f);
  // Squaring accumulates in single precision: 1.1^20 by squaring, not by exp/ln.
  float square = 1.1f;
  float expected = 1.0f;
  // Mirrors square-and-multiply over the bits of 20 (binary 10100), multiplying in 1.1^4 and
  // 1.1^16.
  for (int bit = 0; bit < 5; ++bit) {
    if ((20 >> bit) & 1) expected *= square;
    square *= square;
  }
  EXPECT_EQ(PowerF(1.1f, 20), expected);
}

TEST(MathMatrix, RotationsAreRightHanded) {
  TMatrix4 m;
  TVector3 out;
  float quarter = TurnsToRadians(0.25f);
  // A quarter turn about Z takes X to Y, about X takes Y to Z, and about Y takes Z to X.
  MatrixRotationZ(m, quarter);
  TransformPoint({1, 0, 0}, m, out);
  ExpectVector(out, 0, 1, 0);
  MatrixRotationX(m, quarter);
  TransformPoint({0, 1, 0}, m, out);
  ExpectVector(out, 0, 0, 1);
  MatrixRotationY(m, quarter);
  TransformPoint({0, 0, 1}, m, out);
  ExpectVector(out, 1, 0, 0);
  EXPECT_EQ(m[15], 1.0f);
  EXPECT_EQ(m[3], 0.0f);
}

TEST(MathMatrix, MultiplyAppliesLeftFirst) {
  TMatrix4 rotate, scaleMove, both;
  MatrixRotationX(rotate, TurnsToRadians(0.25f));
  MatrixScaleTranslate({2, 3, 4}, {10, 20, 30}, scaleMove);
  MatrixMultiply(rotate, scaleMove, both);
  TVector3 out;
  // (0, 1, 0) rotates to (0, 0, 1), scales to (0, 0, 4), moves to (10, 20, 34).
  TransformPoint({0, 1, 0}, both, out);
  ExpectVector(out, 10, 20, 34, 1e-5f);
  TVector3 p = {1, 1, 1};
  TransformPoint(p, scaleMove, p);  // in place is safe
  ExpectVector(p, 12, 23, 34, 0);
}

TEST(MathMatrix, DeterminantAndInverse) {
  // Lower-triangular, so the determinant is the diagonal product 2 * 3 * 5 * 1 = 30.
  TMatrix4 m = {{2, 0, 0, 0, 1, 3, 0, 0, 0, 4, 5, 0, 7, 8, 9, 1}};
  EXPECT_FLOAT_EQ(Determinant4(m), 30.0f);
  // 1 * (50 - 48) - 2 * (40 - 42) + 3 * (32 - 35) = 2 + 4 - 9 = -3.
  EXPECT_FLOAT_EQ(Determinant3(1, 2, 3, 4, 5, 6, 7, 8, 10), -3.0f);
  TMatrix4 inverse = m, product;
  MatrixInvert(inverse);
  MatrixMultiply(m, inverse, product);
  // m times its inverse must equal the identity within 1e-5 per element.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], MatrixIdentity[i], 1e-5f) << i;

  TMatrix4 adj = {{1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  MatrixAdjugate(adj);  // 2x2 block [[4, -2], [-3, 1]], the rest keeps det -2
  const float expected[16] = {4, -2, 0, 0, -3, 1, 0, 0, 0, 0, -2, 0, 0, 0, 0, -2};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(adj[i], expected[i]) << i;

  // A singular matrix is replaced by the identity instead of being divided by its zero
  // determinant.
  TMatrix4 singular = {};
  MatrixInvert(singular);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(singular[i], MatrixIdentity[i]);
  // A determinant of 1e-39 is above the threshold (inverted, overflowing to infinity); 1e-41 is
  // below it (replaced by the identity).
  TMatrix4 tiny = MatrixIdentity;
  tiny[0] = 1e-39f;
  MatrixInvert(tiny);
  EXPECT_EQ(tiny[0], Inf);
  tiny = MatrixIdentity;
  tiny[0] = 1e-41f;
  MatrixInvert(tiny);
  EXPECT_EQ(tiny[0], 1.0f);
}

TEST(MathGeometry, SegmentIntersection) {
  float distance = -1;
  TVector2 point = {-1, -1};
  // The diagonals of the 2x2 square cross at (1, 1), sqrt(2) from the first segment's start.
  EXPECT_TRUE(SegmentIntersect2D({0, 0}, {2, 2}, {0, 2}, {2, 0}, distance, point));
  EXPECT_FLOAT_EQ(distance, std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(point.X, 1);
  EXPECT_FLOAT_EQ(point.Y, 1);

  // Touching at an end point: a miss that zeroes the distance and keeps the point.
  distance = -1;
  point = {-1, -1};
  EXPECT_FALSE(SegmentIntersect2D({0, 0}, {2, 2}, {2, 2}, {3, 0}, distance, point));
  EXPECT_EQ(distance, 0.0f);
  EXPECT_EQ(point.X, -1.0f);

  // Parallel: both outputs untouched.
  distance = -1;
  EXPECT_FALSE(SegmentIntersect2D({0, 0}, {1, 0}, {0, 1}, {1, 1}, distance, point));
  EXPECT_EQ(distance, -1.0f);
  // Lines cross but outside the second segment.
  EXPECT_FALSE(SegmentIntersect2D({0, 0}, {2, 2}, {0, 2}, {0.5f, 1.5f}, distance, point));
}

TEST(MathRandom, SequenceFromStart) {
  // Seed 0 steps to 1, so the first draw is 1 / 2^32. The next seed is 134775814, which gives the
  // second draw.
  RandomSeed.store(0);
  EXPECT_EQ(RandomFloat(), 2.3283064365386963e-10f);
  EXPECT_EQ(RandomSeed.load(), 1u);
  EXPECT_EQ(RandomFloat(), static_cast<float>(134775814.0 / 4294967296.0));
  RandomSeed.store(0);
  RandomFloat();
  uint32_t before = RandomSeed.load();
  // A spread of 0 still uses up one step of the seed.
  EXPECT_EQ(RandomAround(5, 0), 5.0f);
  EXPECT_EQ(RandomSeed.load(), before * 134775813u + 1u);
  RandomSeed.store(0);
  float r = RandomAround(10, 2);  // 10 + 2 * (2 * 2^-32 - 1)
  EXPECT_FLOAT_EQ(r, 8.0f);
}

TEST(MathRandom, StaysBelowOne) {
  // The seed whose successor is 0xFFFFFFFF: that value rounds to 1.0 as a float.
  RandomSeed.store(0x4d60ae66u);
  // EXPECT_LT checks that the draw stays below 1 despite that rounding.
  float top = RandomFloat();
  EXPECT_EQ(RandomSeed.load(), 0xFFFFFFFFu);
  EXPECT_LT(top, 1.0f);
  EXPECT_GT(top, 0.9999999f);
}

TEST(MathRandom, ConcurrentDrawsTakeDistinctSteps) {
  const int perThread = 50000;
  RandomSeed.store(0);
  uint32_t expected = 0;
  // The seed after 100,000 steps, computed serially; a lost update between the threads would leave
  // the shared seed elsewhere.
  for (int i = 0; i < 2 * perThread; ++i) expected = expected * 134775813u + 1u;
  RandomSeed.store(0);
  std::thread other([] {
    for (int i = 0; i < perThread; ++i) RandomFloat();
  });
  for (int i = 0; i < perThread; ++i) RandomFloat();
  other.join();
  EXPECT_EQ(RandomSeed.load(), expected);
}

TEST(MathNoise, ReferenceValues) {
  // Noise is exactly 0 at the origin.
  EXPECT_EQ(Noise3(0, 0, 0), 0.0f);
  EXPECT_NEAR(Noise3(0.5f, 0.25f, 0.125f), 0.09187f, 5e-5f);
  // Cells are truncated toward zero: flooring would give about -0.18115.
  EXPECT_NEAR(Noise3(-0.3f, -0.2f, -0.1f), -0.14328f, 5e-5f);
  const float points[][2] = {{0.3f, 0.7f}, {-1.5f, 2.25f}, {100.1f, -37.9f}, {0, 0}};
  // Noise2 must match Noise3 with z = 0 exactly.
  for (auto& p : points) EXPECT_EQ(Noise2(p[0], p[1]), Noise3(p[0], p[1], 0)) << p[0] << "," << p[1];
  // Samples along a line through the origin must all stay within plus or minus 1.1.
  for (float x = -4; x < 4; x += 0.173f) {
    float n = Noise3(x, x * 0.7f, -x * 1.3f);
    EXPECT_TRUE(n > -1.1f && n < 1.1f) << x;
  }
}

TEST(MathNoise, NonFiniteInputs) {
  EXPECT_TRUE(std::isnan(Noise3(0, 0, NaN)));
  EXPECT_TRUE(std::isnan(Noise3(NaN, NaN, 0)));
  EXPECT_TRUE(std::isnan(Noise3(NaN, 0, 0)));
  // Out of the integer range: no undefined conversion, a value or NaN, never a crash.
  Noise3(Inf, 0, 0);
  Noise3(3e9f, -3e9f, 1e30f);
  SUCCEED();
}

}  // namespace
