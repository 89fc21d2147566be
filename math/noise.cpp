// Sections: the plain form (the reference, step by step as the algorithm is written); the fast
// form (table-driven hash, the four corners side by side), which gives the same bits.
#include "math/noise.h"

#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace {

constexpr uint8_t Permutation[8] = {0x15, 0x38, 0x32, 0x2C, 0x0D, 0x13, 0x07, 0x2A};

// Truncation toward zero as the processor's conversion does it: a value outside the 32-bit
// range, or NaN, gives INT32_MIN instead of undefined behaviour.
int32_t TruncToInt(float f) {
  if (f >= -2147483648.0f && f < 2147483648.0f) return static_cast<int32_t>(f);
  return INT32_MIN;
}

// Bit n of each of a, b, c picks an entry of the permutation table.
constexpr uint32_t S(uint32_t a, uint32_t b, uint32_t c, int n) {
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

// Shuffle uses bits 0-7 of each cell coordinate: bits 0-3 and bits 4-7 of i, j and k each pick
// one entry of a table of the four terms they feed, so a corner's hash is two loads.
struct TNoiseTables {
  uint8_t Low[4096];
  uint8_t High[4096];
  TNoiseTables() {
    for (uint32_t index = 0; index < 4096; ++index) {
      const uint32_t i = index >> 8, j = (index >> 4) & 15, k = index & 15;
      Low[index] = static_cast<uint8_t>(S(i, j, k, 0) + S(j, k, i, 1) + S(k, i, j, 2) + S(i, j, k, 3));
      const uint32_t hi = i << 4, hj = j << 4, hk = k << 4;
      High[index] = static_cast<uint8_t>(S(hj, hk, hi, 4) + S(hk, hi, hj, 5) + S(hi, hj, hk, 6) + S(hj, hk, hi, 7));
    }
  }
};

// Made on first use rather than stored in the program: 8 KB that the size build would carry.
inline uint32_t FastShuffle(uint32_t i, uint32_t j, uint32_t k) {
  static const TNoiseTables tables;
  return static_cast<uint32_t>(tables.Low[(i & 15) << 8 | (j & 15) << 4 | (k & 15)]) +
         tables.High[(i & 0xF0) << 4 | (j & 0xF0) | (k & 0xF0) >> 4];
}

// The four corners side by side, one per lane of an SSE register: each lane does the plain
// form's arithmetic in its order, and the gradient's choices (which of the offsets are p, q and
// r, their signs, which of q + r, q or r is added) are masks made from the lane's hash, so
// nothing branches on the hash or on t.
inline __m128i Bit(__m128i h, int n) { return _mm_and_si128(_mm_srli_epi32(h, n), _mm_set1_epi32(1)); }
inline __m128 Select(__m128 mask, __m128 value) { return _mm_and_ps(mask, value); }

// What a simplex's four corners contribute besides the point: their offsets, and the masks of
// their gradients, made from each corner's hash.
struct TSimplexLanes {
  int32_t I = 0, J = 0, K = 0;
  int32_t Order = -1;  // hi * 3 + lo; -1 before the first call
  __m128 OffsetX, OffsetY, OffsetZ;
  // b = hash & 3: 1 takes (x, y, z) as (p, q, r), 2 takes (y, z, x), 0 and 3 take (z, x, y).
  __m128 B1, B2, Rest;
  // Sign bits: p flips when b5 == b3, q when b5 == b4, r when b5 != b4 ^ b3.
  __m128 FlipP, FlipQ, FlipR;
  // Added to p: q + r when b is 0, else q when bit 2 is clear, else r.
  __m128 TakeQR, TakeQ, TakeR;

  void Fill(int32_t i, int32_t j, int32_t k, int hi, int lo) {
    I = i;
    J = j;
    K = k;
    Order = hi * 3 + lo;
    const uint32_t ui = static_cast<uint32_t>(i), uj = static_cast<uint32_t>(j), uk = static_cast<uint32_t>(k);
    // Corner offsets: none, the highest axis, also the middle one, all three.
    const int h0 = hi == 0, h1 = hi == 1, h2 = hi == 2;
    const int m0 = h0 + (lo != 0 && hi != 0), m1 = h1 + (lo != 1 && hi != 1), m2 = h2 + (lo != 2 && hi != 2);
    const __m128i hash = _mm_setr_epi32(static_cast<int>(FastShuffle(ui, uj, uk)),
                                        static_cast<int>(FastShuffle(ui + h0, uj + h1, uk + h2)),
                                        static_cast<int>(FastShuffle(ui + m0, uj + m1, uk + m2)),
                                        static_cast<int>(FastShuffle(ui + 1, uj + 1, uk + 1)));
    OffsetX = _mm_cvtepi32_ps(_mm_setr_epi32(0, h0, m0, 1));
    OffsetY = _mm_cvtepi32_ps(_mm_setr_epi32(0, h1, m1, 1));
    OffsetZ = _mm_cvtepi32_ps(_mm_setr_epi32(0, h2, m2, 1));
    const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
    const __m128i b = _mm_and_si128(hash, _mm_set1_epi32(3));
    B1 = _mm_castsi128_ps(_mm_cmpeq_epi32(b, _mm_set1_epi32(1)));
    B2 = _mm_castsi128_ps(_mm_cmpeq_epi32(b, _mm_set1_epi32(2)));
    Rest = _mm_andnot_ps(_mm_or_ps(B1, B2), all);
    const __m128i b3 = Bit(hash, 3), b4 = Bit(hash, 4), b5 = Bit(hash, 5);
    const __m128i one = _mm_set1_epi32(1);
    FlipP = _mm_castsi128_ps(_mm_slli_epi32(_mm_andnot_si128(_mm_xor_si128(b5, b3), one), 31));
    FlipQ = _mm_castsi128_ps(_mm_slli_epi32(_mm_andnot_si128(_mm_xor_si128(b5, b4), one), 31));
    FlipR = _mm_castsi128_ps(_mm_slli_epi32(_mm_xor_si128(b5, _mm_xor_si128(b4, b3)), 31));
    TakeQR = _mm_castsi128_ps(_mm_cmpeq_epi32(b, _mm_setzero_si128()));
    const __m128 bit2Clear = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(hash, _mm_set1_epi32(4)), _mm_setzero_si128()));
    TakeQ = _mm_andnot_ps(TakeQR, bit2Clear);
    TakeR = _mm_andnot_ps(_mm_or_ps(TakeQR, bit2Clear), all);
  }
};

// Per thread: the noise users of a worker thread keep their own.
thread_local TSimplexLanes LastSimplex;

}  // namespace

float Noise3(float x, float y, float z) {
  float s = (x + y + z) * (1.0f / 3.0f);
  // The processor's truncation gives INT32_MIN outside the 32-bit range and for NaN, as TruncToInt.
  const int32_t i = _mm_cvttss_si32(_mm_set_ss(x + s)), j = _mm_cvttss_si32(_mm_set_ss(y + s)),
                k = _mm_cvttss_si32(_mm_set_ss(z + s));
  uint32_t sum = static_cast<uint32_t>(i) + static_cast<uint32_t>(j) + static_cast<uint32_t>(k);
  float g = static_cast<float>(static_cast<int32_t>(sum)) * (1.0f / 6.0f);
  const float u = x - static_cast<float>(i) + g;
  const float v = y - static_cast<float>(j) + g;
  const float w = z - static_cast<float>(k) + g;
  int hi = u >= w ? (u >= v ? 0 : 1) : (v >= w ? 1 : 2);
  int lo = u < w ? (u < v ? 0 : 1) : (v < w ? 1 : 2);
  if (hi == lo) return u + v + w;  // only a NaN gets here, as in the plain form
  // Points that move slowly stay in one cell and one of its simplices for many calls: what
  // depends only on those is kept from the last call.
  TSimplexLanes& lanes = LastSimplex;
  const int32_t order = hi * 3 + lo;
  if (i != lanes.I || j != lanes.J || k != lanes.K || order != lanes.Order) [[unlikely]]
    lanes.Fill(i, j, k, hi, lo);
  const __m128 c = _mm_setr_ps(0.0f, 1.0f / 6.0f, 2.0f / 6.0f, 3.0f / 6.0f);
  const __m128 dx = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(u), lanes.OffsetX), c);
  const __m128 dy = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(v), lanes.OffsetY), c);
  const __m128 dz = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(w), lanes.OffsetZ), c);
  const __m128 t = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(_mm_set1_ps(0.6f), _mm_mul_ps(dx, dx)), _mm_mul_ps(dy, dy)),
                              _mm_mul_ps(dz, dz));
  const __m128 b1 = lanes.B1, b2 = lanes.B2, rest = lanes.Rest;
  const __m128 flipP = lanes.FlipP, flipQ = lanes.FlipQ, flipR = lanes.FlipR;
  const __m128 p = _mm_xor_ps(_mm_or_ps(_mm_or_ps(Select(b1, dx), Select(b2, dy)), Select(rest, dz)), flipP);
  const __m128 q = _mm_xor_ps(_mm_or_ps(_mm_or_ps(Select(b1, dy), Select(b2, dz)), Select(rest, dx)), flipQ);
  const __m128 r = _mm_xor_ps(_mm_or_ps(_mm_or_ps(Select(b1, dz), Select(b2, dx)), Select(rest, dy)), flipR);
  // Added to p: q + r when b is 0, else q when bit 2 is clear, else r.
  const __m128 takeQR = lanes.TakeQR, takeQ = lanes.TakeQ, takeR = lanes.TakeR;
  const __m128 e = _mm_or_ps(_mm_or_ps(Select(takeQR, _mm_add_ps(q, r)), Select(takeQ, q)), Select(takeR, r));
  const __m128 t2 = _mm_mul_ps(t, t);
  const __m128 value = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(8.0f), t2), t2), _mm_add_ps(p, e));
  // The plain form's early 0 for t < 0 (a NaN t computes on there too).
  const __m128 corner = _mm_and_ps(value, _mm_cmpnlt_ps(t, _mm_setzero_ps()));
  // In the plain form's order: ((c0 + c1) + c2) + c3.
  __m128 result = _mm_add_ss(corner, _mm_shuffle_ps(corner, corner, 1));
  result = _mm_add_ss(result, _mm_movehl_ps(corner, corner));
  result = _mm_add_ss(result, _mm_shuffle_ps(corner, corner, 3));
  return _mm_cvtss_f32(result);
}
