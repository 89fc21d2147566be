#include "math/noise.h"

#include <cstdint>

namespace {

const uint8_t Permutation[8] = {0x15, 0x38, 0x32, 0x2C, 0x0D, 0x13, 0x07, 0x2A};

// Truncation toward zero as the processor's conversion does it: a value outside the 32-bit
// range, or NaN, gives INT32_MIN instead of undefined behaviour.
int32_t TruncToInt(float f) {
  if (f >= -2147483648.0f && f < 2147483648.0f) return static_cast<int32_t>(f);
  return INT32_MIN;
}

// Bit n of each of a, b, c picks an entry of the permutation table.
inline uint32_t S(uint32_t a, uint32_t b, uint32_t c, int n) {
  return Permutation[4 * ((a >> n) & 1u) + 2 * ((b >> n) & 1u) + ((c >> n) & 1u)];
}

uint32_t Shuffle(uint32_t i, uint32_t j, uint32_t k) {
  return S(i, j, k, 0) + S(j, k, i, 1) + S(k, i, j, 2) + S(i, j, k, 3) + S(j, k, i, 4) + S(k, i, j, 5) +
         S(i, j, k, 6) + S(j, k, i, 7);
}

struct TSimplex {
  float U, V, W;
  uint32_t I, J, K;  // cell coordinates, wrapping as two's complement
  int A[3] = {0, 0, 0};

  // Contribution of one simplex corner; advances offset a.
  float Corner(int a) {
    float c = static_cast<float>(A[0] + A[1] + A[2]) / 6.0f;
    float px = U - static_cast<float>(A[0]) + c;
    float py = V - static_cast<float>(A[1]) + c;
    float pz = W - static_cast<float>(A[2]) + c;
    float t = 0.6f - px * px - py * py - pz * pz;
    uint32_t h = Shuffle(I + static_cast<uint32_t>(A[0]), J + static_cast<uint32_t>(A[1]),
                         K + static_cast<uint32_t>(A[2]));
    ++A[a];
    if (t < 0.0f) return 0.0f;
    uint32_t b5 = (h >> 5) & 1u, b4 = (h >> 4) & 1u, b3 = (h >> 3) & 1u, b2 = (h >> 2) & 1u, b = h & 3u;
    float p = b == 1 ? px : b == 2 ? py : pz;
    float q = b == 1 ? py : b == 2 ? pz : px;
    float r = b == 1 ? pz : b == 2 ? px : py;
    if (b5 == b3) p = -p;
    if (b5 == b4) q = -q;
    if (b5 != (b4 ^ b3)) r = -r;
    t = t * t;
    return 8.0f * t * t * (p + (b == 0 ? q + r : b2 == 0 ? q : r));
  }
};

}  // namespace

float Noise3(float x, float y, float z) {
  float s = (x + y + z) * (1.0f / 3.0f);
  int32_t i = TruncToInt(x + s), j = TruncToInt(y + s), k = TruncToInt(z + s);
  uint32_t sum = static_cast<uint32_t>(i) + static_cast<uint32_t>(j) + static_cast<uint32_t>(k);
  float g = static_cast<float>(static_cast<int32_t>(sum)) * (1.0f / 6.0f);
  TSimplex n;
  n.U = x - static_cast<float>(i) + g;
  n.V = y - static_cast<float>(j) + g;
  n.W = z - static_cast<float>(k) + g;
  n.I = static_cast<uint32_t>(i);
  n.J = static_cast<uint32_t>(j);
  n.K = static_cast<uint32_t>(k);
  int hi = n.U >= n.W ? (n.U >= n.V ? 0 : 1) : (n.V >= n.W ? 1 : 2);
  int lo = n.U < n.W ? (n.U < n.V ? 0 : 1) : (n.V < n.W ? 1 : 2);
  // Only a NaN makes both orderings pick the same corner; the middle corner would then be
  // offset -1. Every corner's value would be NaN anyway.
  if (hi == lo) return n.U + n.V + n.W;
  // Four corners in this exact order: each one moves the offsets for the next.
  float result = n.Corner(hi);
  result += n.Corner(3 - hi - lo);
  result += n.Corner(lo);
  result += n.Corner(0);
  return result;
}
