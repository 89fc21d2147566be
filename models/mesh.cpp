/*
 * Meshes are indexed triangle lists: positions, unit normals and optional texture coordinates,
 * each in an array the mesh owns and frees. Producers work on a stack. Box and sphere producers
 * create a mesh and push it, and the noise producer pops the mesh below it, reshapes it and pushes
 * it back. AdoptData moves a pushed mesh's arrays into this mesh. EnsureUpToDate calls
 * RebuildContent when the mesh was never built or its producer list reports a changed member.
 */
#include "models/mesh.h"

#include <cmath>
#include <cstdlib>

#include "math/matrix.h"
#include "math/noise.h"

ORVA_COMPONENT_DEF(TMesh, TContent)
ORVA_ABSTRACT_COMPONENT_DEF(TMeshProducer, TContentProducer)
ORVA_COMPONENT_DEF(TMeshBox, TMeshProducer)
ORVA_COMPONENT_DEF(TMeshSphere, TMeshProducer)
ORVA_COMPONENT_DEF(TMeshNoise, TMeshProducer)

// ---- TMesh

TMesh::~TMesh() { FreeArrays(); }

void TMesh::DescribeProperties(TNuPropertyList* list) {
  TContent::DescribeProperties(list);
  FindPropertyById(list, 1)->SetRefClass(&TMeshProducer::Class);
}

// Pointers and counts are zeroed too, so a freed mesh has a null Vertices and looks never built to
// EnsureUpToDate.
void TMesh::FreeArrays() {
  delete[] Vertices;
  delete[] Normals;
  delete[] Indices;
  delete[] TexCoords;
  Vertices = nullptr;
  Normals = nullptr;
  Indices = nullptr;
  TexCoords = nullptr;
  VertexCount = 0;
  IndexCount = 0;
}

// Arrays are always made, even of length 0, so that a built mesh with no triangles is told
// apart from one that was never built (and is not rebuilt at every use).
void TMesh::Allocate(int32_t vertexCount, int32_t triangleCount, bool withTexCoords) {
  if (vertexCount < 0) vertexCount = 0;
  if (triangleCount < 0) triangleCount = 0;
  // When the sizes and the presence of texture coordinates match, the existing arrays are kept,
  // and their old contents stay until the caller writes them.
  if (Vertices && VertexCount == vertexCount && IndexCount == 3 * triangleCount &&
      (TexCoords != nullptr) == withTexCoords)
    return;
  FreeArrays();
  VertexCount = vertexCount;
  IndexCount = 3 * triangleCount;
  Vertices = new TVector3[vertexCount];
  Normals = new TVector3[vertexCount];
  Indices = new uint16_t[IndexCount];
  if (withTexCoords) TexCoords = new TVector2[vertexCount];
}

void TMesh::ComputeNormals() {
  for (int32_t i = 0; i < VertexCount; ++i) Normals[i] = {0, 0, 0};
  for (int32_t t = 0; t + 2 < IndexCount; t += 3) {
    uint16_t a = Indices[t], b = Indices[t + 1], c = Indices[t + 2];
    // Indices come from this mesh's own producers; one past the vertices is skipped, not read.
    if (a >= VertexCount || b >= VertexCount || c >= VertexCount) continue;
    TVector3 u, w;
    VectorSub(Vertices[b], Vertices[a], u);
    VectorSub(Vertices[c], Vertices[b], w);
    // This is the cross product of two edges. Its length is twice the triangle's area, so bigger
    // triangles weigh more in each vertex's sum, which is normalized only after every triangle has
    // been added.
    TVector3 n = {u.Y * w.Z - u.Z * w.Y, u.Z * w.X - u.X * w.Z, u.X * w.Y - u.Y * w.X};
    VectorAdd(Normals[a], n, Normals[a]);
    VectorAdd(Normals[b], n, Normals[b]);
    VectorAdd(Normals[c], n, Normals[c]);
  }
  for (int32_t i = 0; i < VertexCount; ++i) VectorNormalize(Normals[i]);
}

void TMesh::ApplyScale(const TVector3& scale) {
  if (VectorIsOne(scale)) return;
  for (int32_t i = 0; i < VertexCount; ++i) VectorMultiply(Vertices[i], scale);
  if (!Normals) return;
  // Normals get the same component factors and are then brought back to unit length.
  for (int32_t i = 0; i < VertexCount; ++i) {
    VectorMultiply(Normals[i], scale);
    VectorNormalize(Normals[i]);
  }
}

// Builds a unit square in the XY plane, centred on the origin, with xCount+2 by yCount+2 vertices.
// For xCount = yCount = 1 that is 3 by 3 vertices 0.5 apart, 4 cells and 8 triangles.
void TMesh::BuildGrid(int32_t xCount, int32_t yCount) {
  if (xCount < 0) xCount = 0;
  if (yCount < 0) yCount = 0;
  int64_t width = int64_t(xCount) + 2;
  int64_t rows = int64_t(yCount) + 2;
  if (width * rows > MeshMaxVertices) {
    Allocate(0, 0, true);
    return;
  }
  int32_t w = int32_t(width);
  Allocate(int32_t(width * rows), 2 * (xCount + 1) * (yCount + 1), true);
  float dx = 1.0f / float(xCount + 1);
  float dy = 1.0f / float(yCount + 1);
  int32_t v = 0;
  float y = -0.5f;
  for (int32_t row = 0; row < rows; ++row) {
    float x = -0.5f;
    for (int32_t col = 0; col < w; ++col, ++v) {
      Vertices[v] = {x, y, 0.0f};
      TexCoords[v] = {x + 0.5f, 1.0f - (0.5f - y)};
      x = x + dx;
    }
    y = y + dy;
  }
  int32_t f = 0;
  int32_t i = 0;
  // Each cell starting at f gives the triangles (f, f+1, f+w) and (f+1, f+w+1, f+w), both wound
  // the same way. The extra ++f after each row skips the last column, which starts no cell.
  for (int32_t row = 0; row <= yCount; ++row) {
    for (int32_t col = 0; col <= xCount; ++col) {
      Indices[i++] = uint16_t(f);
      Indices[i++] = uint16_t(f + 1);
      Indices[i++] = uint16_t(f + w);
      Indices[i++] = uint16_t(f + 1);
      Indices[i++] = uint16_t(f + w + 1);
      Indices[i++] = uint16_t(f + w);
      ++f;
    }
    ++f;
  }
  ComputeNormals();
}

// Takes a mesh source's arrays without copying them. A source of another class leaves this mesh as
// it was, and the source is destroyed either way.
void TMesh::AdoptData(TContent* source) {
  // Only mesh producers can be in a mesh's list; anything else pushed is dropped unread.
  if (IsA(source, &TMesh::Class)) {
    TMesh* mesh = static_cast<TMesh*>(source);
    // This mesh's own arrays are freed first. Nulling the source's pointers afterwards stops its
    // destruction from freeing what was just taken.
    FreeArrays();
    Vertices = mesh->Vertices;
    VertexCount = mesh->VertexCount;
    Indices = mesh->Indices;
    IndexCount = mesh->IndexCount;
    Normals = mesh->Normals;
    TexCoords = mesh->TexCoords;
    mesh->Vertices = nullptr;
    mesh->Normals = nullptr;
    mesh->Indices = nullptr;
    mesh->TexCoords = nullptr;
    mesh->VertexCount = 0;
    mesh->IndexCount = 0;
  }
  if (source) source->Destroy();
}

void TMesh::EnsureUpToDate() {
  if (!Vertices || (Producers && Producers->MemberDirty)) RebuildContent(this);
}

// ---- producers

void TMeshProducer::DescribeProperties(TNuPropertyList* list) {
  TContentProducer::DescribeProperties(list);
  AddProperty(list, this, &Scale, PropVector3, "Scale")->SetDefaultFloats(1, 1, 1);
}

TMesh* NewMesh() { return static_cast<TMesh*>(CreateComponent(&TMesh::Class, nullptr)); }

TMesh* PopMesh(TNuArrayList* stack) { return static_cast<TMesh*>(stack->Pop()); }

void TMeshBox::DescribeProperties(TNuPropertyList* list) {
  TMeshProducer::DescribeProperties(list);
  AddProperty(list, this, &XCount, PropInteger, "XCount");
  AddProperty(list, this, &YCount, PropInteger, "YCount");
}

// One grid is made and copied six times into the box. Each copy is transformed by toFace, built
// from scale (2,2,1) and offset (0,0,1), combined with a face rotation: quarter turns 0 to 3 about
// Y for faces 0 to 3, then -90 and +90 degrees about X.
void TMeshBox::Produce(TContent*, TNuArrayList* stack) {
  TMesh* grid = NewMesh();
  grid->BuildGrid(XCount, YCount);
  TMesh* box = NewMesh();
  // Six faces must still fit the 16-bit indices; a larger box is an empty mesh.
  if (int64_t(grid->VertexCount) * 6 > MeshMaxVertices || grid->VertexCount == 0) {
    box->Allocate(0, 0, true);
    grid->Destroy();
    stack->Push(box);
    return;
  }
  int32_t gridTriangles = grid->IndexCount / 3;
  box->Allocate(6 * grid->VertexCount, 6 * gridTriangles, true);
  TMatrix4 toFace, rotation, transform;
  MatrixScaleTranslate(TVector3{2, 2, 1}, TVector3{0, 0, 1}, toFace);
  const float halfPi = 3.14159265358979f / 2.0f;
  int32_t v = 0, i = 0;
  for (int32_t face = 0; face < 6; ++face) {
    if (face < 4)
      MatrixRotationY(rotation, float(face) * halfPi);
    else
      MatrixRotationX(rotation, float(2 * (face - 4) - 1) * halfPi);
    MatrixMultiply(toFace, rotation, transform);
    uint16_t base = uint16_t(face * grid->VertexCount);
    for (int32_t k = 0; k < grid->VertexCount; ++k, ++v) {
      TransformPoint(grid->Vertices[k], transform, box->Vertices[v]);
      box->TexCoords[v] = grid->TexCoords[k];
    }
    for (int32_t k = 0; k < grid->IndexCount; ++k) box->Indices[i++] = uint16_t(grid->Indices[k] + base);
  }
  grid->Destroy();
  // Normals are computed after scaling, so they follow the scaled shape.
  box->ApplyScale(Scale);
  box->ComputeNormals();
  stack->Push(box);
}

void TMeshSphere::DescribeProperties(TNuPropertyList* list) {
  TMeshProducer::DescribeProperties(list);
  AddProperty(list, this, &Levels, PropInteger, "Levels")->SetDefaultInteger(10);
  AddProperty(list, this, &Slices, PropInteger, "Slices")->SetDefaultInteger(10);
}

// Levels counts rings from pole to pole, with each pole a single vertex. The L-2 inner rings each
// hold S vertices plus a copy of the first, which closes the seam. For L = S = 10 this gives 8
// rings of 11 vertices plus 2 poles, 90 vertices in all, and 160 triangles.
void TMeshSphere::Produce(TContent*, TNuArrayList* stack) {
  TMesh* mesh = NewMesh();
  int64_t levels = Levels, slices = Slices;
  // Fewer than three levels (only the poles) or no slices have no surface; a sphere whose
  // vertices would pass the 16-bit indices is not made either. Both give an empty mesh.
  if (levels < 3 || slices < 1 || (levels - 2) * (slices + 1) + 2 > MeshMaxVertices) {
    mesh->Allocate(0, 0, false);
    stack->Push(mesh);
    return;
  }
  int32_t L = int32_t(levels), S = int32_t(slices);
  mesh->Allocate((L - 2) * (S + 1) + 2, 2 * (L - 2) * S, false);

  float* cosines = new float[S];
  float* sines = new float[S];
  float step = 1.0f / float(S);
  for (int32_t k = 0; k < S; ++k) {
    double t = 2.0 * 3.14159265358979323846 * double(step) * double(k);
    cosines[k] = float(std::cos(t));
    sines[k] = float(std::sin(t));
  }
  float levelStep = 2.0f / float(L - 1);
  int32_t v = 0;
  for (int32_t g = 1; g <= L - 2; ++g) {
    // z starts at -1 and climbs in steps of 2/(L-1); g skips the first and last steps, which are
    // the poles. fabs keeps the square root's argument non-negative.
    float z = float(g) * levelStep - 1.0f;
    float r = std::sqrt(std::fabs(1.0f - z * z));
    int32_t first = v;
    for (int32_t k = 0; k < S; ++k, ++v) {
      mesh->Vertices[v] = {r * cosines[k], r * sines[k], z};
      mesh->Normals[v] = mesh->Vertices[v];
      VectorNormalize(mesh->Normals[v]);
    }
    mesh->Vertices[v] = mesh->Vertices[first];
    mesh->Normals[v] = mesh->Normals[first];
    ++v;
  }
  delete[] cosines;
  delete[] sines;
  int32_t P = (L - 2) * (S + 1);
  mesh->Vertices[P] = {0, 0, -1};
  mesh->Normals[P] = {0, 0, -1};
  mesh->Vertices[P + 1] = {0, 0, 1};
  mesh->Normals[P + 1] = {0, 0, 1};

  uint16_t* out = mesh->Indices;
  auto triangle = [&out](int32_t a, int32_t b, int32_t c) {
    *out++ = uint16_t(a);
    *out++ = uint16_t(b);
    *out++ = uint16_t(c);
  };
  for (int32_t q = 0; q <= L - 4; ++q) {
    int32_t i = q * (S + 1), j = i + S + 1;
    for (int32_t k = 0; k < S; ++k) {
      triangle(i + k, i + k + 1, j + k);
      triangle(i + k + 1, j + k + 1, j + k);
    }
  }
  // Each cap fans from a pole to its nearest ring: ring 0, and ring L-3 starting at d. The last
  // triangle of each fan uses that ring's seam vertex.
  for (int32_t k = 0; k < S; ++k) triangle(k, P, k + 1);
  int32_t d = (L - 3) * (S + 1);
  for (int32_t k = 0; k < S; ++k) triangle(P + 1, d + k, d + k + 1);

  mesh->ApplyScale(Scale);
  stack->Push(mesh);
}

void TMeshNoise::DescribeProperties(TNuPropertyList* list) {
  TMeshProducer::DescribeProperties(list);
  AddProperty(list, this, &NoiseScale, PropVector3, "NoiseScale");
  AddProperty(list, this, &Amplitude, PropVector3, "Amplitude");
  AddProperty(list, this, &SymmetricX, PropBoolean, "SymmetricX");
  AddProperty(list, this, &SymmetricY, PropBoolean, "SymmetricY");
  AddProperty(list, this, &SymmetricZ, PropBoolean, "SymmetricZ");
}

// Reshapes the mesh below this one on the stack. Each vertex component is multiplied by 1 + n
// times that axis's amplitude, where n is the noise at the position scaled by NoiseScale. For n =
// 0.5 and Amplitude.X = 0.2, X grows by a factor of 1.1. A symmetric flag samples at the absolute
// coordinate, so the change mirrors across that axis's plane.
void TMeshNoise::Produce(TContent*, TNuArrayList* stack) {
  TMesh* mesh = PopMesh(stack);
  for (int32_t i = 0; i < mesh->VertexCount; ++i) {
    TVector3& v = mesh->Vertices[i];
    TVector3 p = v;
    if (SymmetricX) p.X = std::fabs(p.X);
    if (SymmetricY) p.Y = std::fabs(p.Y);
    if (SymmetricZ) p.Z = std::fabs(p.Z);
    float n = Noise3(NoiseScale.X * p.X, NoiseScale.Y * p.Y, NoiseScale.Z * p.Z);
    TVector3 f = {n * Amplitude.X + 1.0f, n * Amplitude.Y + 1.0f, n * Amplitude.Z + 1.0f};
    VectorMultiply(v, f);
    // Normals take the same factors and are renormalized rather than recomputed from the new
    // triangles.
    if (mesh->Normals) {
      VectorMultiply(mesh->Normals[i], f);
      VectorNormalize(mesh->Normals[i]);
    }
  }
  mesh->ApplyScale(Scale);
  stack->Push(mesh);
}
