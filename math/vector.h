// Three- and two-component float vectors. Component-wise functions accept the same vector as
// input and output.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

struct TVector3 {
  float X, Y, Z;
};

struct TVector2 {
  float X, Y;
};

inline void MakeVector2(TVector2& out, float x, float y) { out = {x, y}; }
inline void MakeVector3(TVector3& out, float x, float y, float z) { out = {x, y, z}; }
inline void VectorCopy(const TVector3& src, TVector3& dst) { dst = src; }
inline void VectorAdd(const TVector3& a, const TVector3& b, TVector3& out) {
  out = {a.X + b.X, a.Y + b.Y, a.Z + b.Z};
}
inline void VectorSub(const TVector3& a, const TVector3& b, TVector3& out) {
  out = {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}
inline void VectorScale(const TVector3& v, float s, TVector3& out) { out = {v.X * s, v.Y * s, v.Z * s}; }
inline void VectorDivide(const TVector3& v, float s, TVector3& out) { out = {v.X / s, v.Y / s, v.Z / s}; }
// a = a * b component-wise.
inline void VectorMultiply(TVector3& a, const TVector3& b) {
  a.X *= b.X;
  a.Y *= b.Y;
  a.Z *= b.Z;
}
inline float VectorDot(const TVector3& a, const TVector3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
inline float VectorLengthSquared(const TVector3& v) { return v.X * v.X + v.Y * v.Y + v.Z * v.Z; }
inline float VectorLength(const TVector3& v) { return std::sqrt(VectorLengthSquared(v)); }
// Leaves a vector of squared length exactly 0 unchanged.
inline void VectorNormalize(TVector3& v) {
  float q = VectorLengthSquared(v);
  if (q == 0.0f) return;
  VectorScale(v, 1.0f / std::sqrt(q), v);
}
inline void VectorLimitLength(const TVector3& v, float max, TVector3& out) {
  float q = VectorLengthSquared(v);
  if (q > max * max)
    VectorScale(v, max / std::sqrt(q), out);
  else
    out = v;
}
// All bits zero: a negative zero is not zero here.
inline bool Float4IsZero(const float* f) {
  uint32_t bits[4];
  std::memcpy(bits, f, sizeof bits);
  return (bits[0] | bits[1] | bits[2] | bits[3]) == 0;
}
inline bool VectorIsZero(const TVector3& v) {
  uint32_t bits[3];
  std::memcpy(bits, &v, sizeof bits);
  return (bits[0] | bits[1] | bits[2]) == 0;
}
inline bool VectorIsOne(const TVector3& v) { return v.X == 1.0f && v.Y == 1.0f && v.Z == 1.0f; }

inline void Vector2Add(const TVector2& a, const TVector2& b, TVector2& out) { out = {a.X + b.X, a.Y + b.Y}; }
inline void Vector2AddTo(TVector2& a, const TVector2& b) {
  a.X += b.X;
  a.Y += b.Y;
}
inline void Vector2Sub(const TVector2& a, const TVector2& b, TVector2& out) { out = {a.X - b.X, a.Y - b.Y}; }
inline void Vector2Scale(const TVector2& v, float s, TVector2& out) { out = {v.X * s, v.Y * s}; }
inline float Vector2Length(const TVector2& v) { return std::sqrt(v.X * v.X + v.Y * v.Y); }
inline void Vector2Normalize(TVector2& v) {
  float l = Vector2Length(v);
  if (l == 0.0f) return;
  Vector2Scale(v, 1.0f / l, v);
}
inline float Vector2Distance(const TVector2& a, const TVector2& b) {
  float dy = b.Y - a.Y, dx = b.X - a.X;
  return std::sqrt(dy * dy + dx * dx);
}
// Intersection of segment a-b with segment c-d, end points excluded. On a hit, distance is how
// far along a-b the point lies. Parallel segments leave both outputs unchanged; a miss sets
// distance to 0 and leaves the point.
bool SegmentIntersect2D(const TVector2& a, const TVector2& b, const TVector2& c, const TVector2& d,
                        float& distance, TVector2& point);
