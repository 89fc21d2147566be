// Noise3 against its plain step-by-step form: the same bits everywhere, on moving points, on
// cell edges, far from the origin, and for any bit pattern at all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "math/noise.h"

namespace {

uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// A NaN result must be NaN in both; its sign bit is left to the compiler, which keeps or flips
// it differently in the plain form at different optimisation levels.
void ExpectSame(float x, float y, float z) {
  const float fast = Noise3(x, y, z), plain = Noise3Reference(x, y, z);
  if (std::isnan(plain)) {
    ASSERT_TRUE(std::isnan(fast)) << x << ", " << y << ", " << z;
    return;
  }
  ASSERT_EQ(Bits(fast), Bits(plain)) << x << ", " << y << ", " << z;
}

TEST(NoiseFast, SameBitsAsThePlainForm) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> near(-300, 300), far(-3e9f, 3e9f);
  for (int n = 0; n < 300000; ++n) ExpectSame(near(random), near(random), near(random));
  for (int n = 0; n < 50000; ++n) ExpectSame(far(random), near(random), far(random));
  // Every bit pattern, so NaNs, infinities, zeros of both signs and subnormals come up.
  for (int n = 0; n < 200000; ++n) {
    uint32_t b[3] = {static_cast<uint32_t>(random()), static_cast<uint32_t>(random()), static_cast<uint32_t>(random())};
    float f[3];
    std::memcpy(f, b, sizeof f);
    ExpectSame(f[0], f[1], f[2]);
  }
  // Cell edges and the origin, where truncation and the corner order turn.
  const float edges[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1.0f / 3, -1.0f / 3, 2.0f / 3, 1e-30f, -1e-30f,
                         std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 2147483520.0f};
  for (float x : edges)
    for (float y : edges)
      for (float z : edges) ExpectSame(x, y, z);
  // A moving point, as producers and steering feed it.
  float x = 0.1f;
  for (int n = 0; n < 100000; ++n, x += 0.0137f) {
    ExpectSame(x, x * 0.7f, x * -1.3f);
    ASSERT_EQ(Bits(Noise2(x, -x)), Bits(Noise3Reference(x, -x, 0))) << x;
  }
}

}  // namespace
