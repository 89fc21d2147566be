// Sections: the plain form (the reference, step by step as the algorithm is written); the fast
// form (table-driven hash, branch-free corners), which gives the same bits.
#include "math/noise.h"

#include <cstdint>
#include <cstring>

#include <emmintrin.h>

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

float Noise3Reference(float x, float y, float z) {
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

namespace {

float BitsAsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Shuffle uses bits 0-7 of each cell coordinate: bits 0-3 and bits 4-7 of i, j and k each pick
// one entry of a table of the four terms they feed, so a corner's hash is two loads.
struct TNoiseTables {
  uint8_t Low[4096];
  uint8_t High[4096];
  // Per hash value (up to 2 * 4 * 0x38): which of px, py, pz are p, q and r, their sign flips,
  // and which of q + r, q, r is added to p.
  struct TGradient {
    uint8_t P, Q, R;
    // Sign flips of p, q, r, and masks picking q + r, q or r: bit patterns held as floats.
    float FlipP, FlipQ, FlipR, TakeQR, TakeQ, TakeR;
  } Gradients[512];

  TNoiseTables() {
    for (uint32_t index = 0; index < 4096; ++index) {
      const uint32_t i = index >> 8, j = (index >> 4) & 15, k = index & 15;
      Low[index] = static_cast<uint8_t>(S(i, j, k, 0) + S(j, k, i, 1) + S(k, i, j, 2) + S(i, j, k, 3));
      const uint32_t hi = i << 4, hj = j << 4, hk = k << 4;
      High[index] = static_cast<uint8_t>(S(hj, hk, hi, 4) + S(hk, hi, hj, 5) + S(hi, hj, hk, 6) + S(hj, hk, hi, 7));
    }
    for (uint32_t h = 0; h < 512; ++h) {
      const uint32_t b5 = (h >> 5) & 1u, b4 = (h >> 4) & 1u, b3 = (h >> 3) & 1u, b2 = (h >> 2) & 1u, b = h & 3u;
      TGradient& g = Gradients[h];
      g.P = static_cast<uint8_t>(b == 1 ? 0 : b == 2 ? 1 : 2);
      g.Q = static_cast<uint8_t>(b == 1 ? 1 : b == 2 ? 2 : 0);
      g.R = static_cast<uint8_t>(b == 1 ? 2 : b == 2 ? 0 : 1);
      g.FlipP = BitsAsFloat(b5 == b3 ? 0x80000000u : 0);
      g.FlipQ = BitsAsFloat(b5 == b4 ? 0x80000000u : 0);
      g.FlipR = BitsAsFloat(b5 != (b4 ^ b3) ? 0x80000000u : 0);
      const int mode = b == 0 ? 0 : b2 == 0 ? 1 : 2;
      g.TakeQR = BitsAsFloat(mode == 0 ? ~0u : 0);
      g.TakeQ = BitsAsFloat(mode == 1 ? ~0u : 0);
      g.TakeR = BitsAsFloat(mode == 2 ? ~0u : 0);
    }
  }
};

const TNoiseTables Tables;

inline uint32_t FastShuffle(uint32_t i, uint32_t j, uint32_t k) {
  return static_cast<uint32_t>(Tables.Low[(i & 15) << 8 | (j & 15) << 4 | (k & 15)]) +
         Tables.High[(i & 0xF0) << 4 | (j & 0xF0) | (k & 0xF0) >> 4];
}

// Single-float SSE operations on bit patterns: sign flips and selections stay in the float
// registers, and nothing branches on the hash or on t.
inline __m128 Ss(float value) { return _mm_set_ss(value); }

// One corner at integer offset (a0, a1, a2), whose sum over 6 is c: the plain form's
// arithmetic in its order; its early return for t < 0 is a mask (a NaN t computes on there too).
inline float FastCorner(float u, float v, float w, uint32_t i, uint32_t j, uint32_t k, int a0, int a1, int a2,
                        float c) {
  float d[3];
  d[0] = u - static_cast<float>(a0) + c;
  d[1] = v - static_cast<float>(a1) + c;
  d[2] = w - static_cast<float>(a2) + c;
  const float t = 0.6f - d[0] * d[0] - d[1] * d[1] - d[2] * d[2];
  const TNoiseTables::TGradient& g =
      Tables.Gradients[FastShuffle(i + static_cast<uint32_t>(a0), j + static_cast<uint32_t>(a1), k + static_cast<uint32_t>(a2))];
  const __m128 p = _mm_xor_ps(Ss(d[g.P]), Ss(g.FlipP));
  const __m128 q = _mm_xor_ps(Ss(d[g.Q]), Ss(g.FlipQ));
  const __m128 r = _mm_xor_ps(Ss(d[g.R]), Ss(g.FlipR));
  const __m128 e = _mm_or_ps(_mm_or_ps(_mm_and_ps(_mm_add_ss(q, r), Ss(g.TakeQR)), _mm_and_ps(q, Ss(g.TakeQ))),
                             _mm_and_ps(r, Ss(g.TakeR)));
  const float t2 = t * t;
  const __m128 value = _mm_mul_ss(Ss(8.0f * t2 * t2), _mm_add_ss(p, e));
  return _mm_cvtss_f32(_mm_and_ps(value, _mm_cmpnlt_ss(Ss(t), _mm_setzero_ps())));
}

}  // namespace

float Noise3(float x, float y, float z) {
  float s = (x + y + z) * (1.0f / 3.0f);
  int32_t i = TruncToInt(x + s), j = TruncToInt(y + s), k = TruncToInt(z + s);
  uint32_t sum = static_cast<uint32_t>(i) + static_cast<uint32_t>(j) + static_cast<uint32_t>(k);
  float g = static_cast<float>(static_cast<int32_t>(sum)) * (1.0f / 6.0f);
  const float u = x - static_cast<float>(i) + g;
  const float v = y - static_cast<float>(j) + g;
  const float w = z - static_cast<float>(k) + g;
  int hi = u >= w ? (u >= v ? 0 : 1) : (v >= w ? 1 : 2);
  int lo = u < w ? (u < v ? 0 : 1) : (v < w ? 1 : 2);
  if (hi == lo) return u + v + w;  // only a NaN gets here, as in the plain form
  const uint32_t ui = static_cast<uint32_t>(i), uj = static_cast<uint32_t>(j), uk = static_cast<uint32_t>(k);
  // The second corner adds the highest axis, the third also the middle one.
  const int h0 = hi == 0, h1 = hi == 1, h2 = hi == 2;
  const int m0 = h0 + (lo != 0 && hi != 0), m1 = h1 + (lo != 1 && hi != 1), m2 = h2 + (lo != 2 && hi != 2);
  float result = FastCorner(u, v, w, ui, uj, uk, 0, 0, 0, 0.0f / 6.0f);
  result += FastCorner(u, v, w, ui, uj, uk, h0, h1, h2, 1.0f / 6.0f);
  result += FastCorner(u, v, w, ui, uj, uk, m0, m1, m2, 2.0f / 6.0f);
  result += FastCorner(u, v, w, ui, uj, uk, 1, 1, 1, 3.0f / 6.0f);
  return result;
}
