// 4x4 float matrix, element r*4+c for row r and column c. Points are row vectors multiplied on
// the left (p' = p * M), translation in elements 12-14: the element order OpenGL's fixed
// pipeline takes, so a matrix can be handed to it as is.
#pragma once
#include "math/vector.h"

struct TMatrix4 {
  float M[16];
  float& operator[](int i) { return M[i]; }
  float operator[](int i) const { return M[i]; }
};

inline constexpr TMatrix4 MatrixIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// out = a * b: applies a first, then b. out must be a third matrix.
void MatrixMultiply(const TMatrix4& a, const TMatrix4& b, TMatrix4& out);
// Right-handed rotations by `angle` radians about each axis.
void MatrixRotationX(TMatrix4& out, float angle);
void MatrixRotationY(TMatrix4& out, float angle);
void MatrixRotationZ(TMatrix4& out, float angle);
void MatrixScaleTranslate(const TVector3& scale, const TVector3& translation, TMatrix4& out);
// p * m without division by w.
void TransformPoint(const TVector3& p, const TMatrix4& m, TVector3& out);
float Determinant3(float p1, float p2, float p3, float p4, float p5, float p6, float p7, float p8, float p9);
float Determinant4(const TMatrix4& m);
// In place: m becomes its classical adjoint (the transposed cofactor matrix).
void MatrixAdjugate(TMatrix4& m);
void MatrixScaleAll(TMatrix4& m, float s);
// In place; a (nearly) singular matrix becomes the identity.
void MatrixInvert(TMatrix4& m);
