/*
 * Row-vector 4x4 matrix routines; inversion divides the adjugate by the determinant, and both are
 * built from the same 3x3 minor helper.
 */
#include "math/matrix.h"

#include "math/scalar.h"

void MatrixMultiply(const TMatrix4& a, const TMatrix4& b, TMatrix4& out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.M[r * 4 + k] * b.M[k * 4 + c];
      out.M[r * 4 + c] = sum;
    }
}

namespace {
// Zero matrix with the given cos/sin at the four places of a rotation, and 1 at `one` and 15.
void Rotation(TMatrix4& out, float angle, int one, int cosA, int sinA, int negSin, int cosB) {
  float s, c;
  SinCosF(angle, s, c);
  out = {};
  out.M[one] = 1.0f;
  out.M[15] = 1.0f;
  out.M[cosA] = c;
  out.M[sinA] = s;
  out.M[negSin] = -s;
  out.M[cosB] = c;
}
}  // namespace

// For X, row 1 becomes (0, c, s, 0) and row 2 becomes (0, -s, c, 0), so p * M gives y' = y c - z s
// and z' = y s + z c.
void MatrixRotationX(TMatrix4& out, float angle) { Rotation(out, angle, 0, 5, 6, 9, 10); }
void MatrixRotationY(TMatrix4& out, float angle) { Rotation(out, angle, 5, 0, 8, 2, 10); }
void MatrixRotationZ(TMatrix4& out, float angle) { Rotation(out, angle, 10, 0, 1, 4, 5); }

void MatrixScaleTranslate(const TVector3& scale, const TVector3& translation, TMatrix4& out) {
  out = MatrixIdentity;
  out.M[0] = scale.X;
  out.M[5] = scale.Y;
  out.M[10] = scale.Z;
  out.M[12] = translation.X;
  out.M[13] = translation.Y;
  out.M[14] = translation.Z;
}

void TransformPoint(const TVector3& p, const TMatrix4& m, TVector3& out) {
  const float* e = m.M;
  // Takes w as 1, so elements 12-14 add the translation, and column 3 is never read.
  TVector3 r = {p.X * e[0] + p.Y * e[4] + p.Z * e[8] + e[12], p.X * e[1] + p.Y * e[5] + p.Z * e[9] + e[13],
                p.X * e[2] + p.Y * e[6] + p.Z * e[10] + e[14]};
  out = r;
}

float Determinant3(float p1, float p2, float p3, float p4, float p5, float p6, float p7, float p8, float p9) {
  // Cofactor expansion down the first column of the row-major 3x3 p1..p9, which equals the row
  // expansion because a matrix and its transpose share a determinant.
  return p1 * (p5 * p9 - p6 * p8) - p4 * (p2 * p9 - p3 * p8) + p7 * (p2 * p6 - p3 * p5);
}

namespace {
// Determinant of the 3x3 minor of m without row `row` and column `col`.
float Minor(const TMatrix4& m, int row, int col) {
  float p[9];
  int n = 0;
  for (int r = 0; r < 4; ++r) {
    if (r == row) continue;
    for (int c = 0; c < 4; ++c)
      if (c != col) p[n++] = m.M[r * 4 + c];
  }
  return Determinant3(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
}
}  // namespace

float Determinant4(const TMatrix4& m) {
  return m.M[0] * Minor(m, 0, 0) - m.M[1] * Minor(m, 0, 1) + m.M[2] * Minor(m, 0, 2) - m.M[3] * Minor(m, 0, 3);
}

void MatrixAdjugate(TMatrix4& m) {
  TMatrix4 adj;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float cofactor = Minor(m, r, c);
      // The cofactor of (r, c) goes to (c, r) with the checkerboard sign; for example, the minor
      // of (0, 1) is negated into element 4.
      adj.M[c * 4 + r] = ((r + c) & 1) ? -cofactor : cofactor;
    }
  m = adj;
}

void MatrixScaleAll(TMatrix4& m, float s) {
  for (float& e : m.M) e *= s;
}

void MatrixInvert(TMatrix4& m) {
  float d = Determinant4(m);
  // 1e-40f is the denormal nearest to 1e-40.
  if (std::fabs(d) < 1e-40f) {
    m = MatrixIdentity;
    return;
  }
  // Since m times adj(m) equals det(m) times the identity, scaling by 1/d gives the inverse.
  MatrixAdjugate(m);
  MatrixScaleAll(m, 1.0f / d);
}
