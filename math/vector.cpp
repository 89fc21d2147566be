/*
 * Finds where two 2D segments cross by the parametric form, with t along a-b and u along c-d.
 */
#include "math/vector.h"

bool SegmentIntersect2D(const TVector2& a, const TVector2& b, const TVector2& c, const TVector2& d,
                        float& distance, TVector2& point) {
  // Cross product of the two directions, which is zero when they are parallel.
  float den = (b.X - a.X) * (d.Y - c.Y) - (b.Y - a.Y) * (d.X - c.X);
  if (den == 0.0f) return false;
  float t = ((a.Y - c.Y) * (d.X - c.X) - (a.X - c.X) * (d.Y - c.Y)) / den;
  float u = ((a.Y - c.Y) * (b.X - a.X) - (a.X - c.X) * (b.Y - a.Y)) / den;
  if (t > 0.0f && t < 1.0f && u > 0.0f && u < 1.0f) {
    distance = t * Vector2Distance(a, b);
    point = {a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y)};
    return true;
  }
  distance = 0.0f;
  return false;
}
