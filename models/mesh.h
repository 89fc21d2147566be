// Triangle meshes built from a pipeline of producers over the producer stack: generators
// (box, sphere) push a new mesh, modifiers (noise, expression) change the mesh on top.
#pragma once
#include <cstdint>

#include "core/command.h"
#include "math/vector.h"

// A mesh addresses its vertices with 16-bit indices.
constexpr int32_t MeshMaxVertices = 65536;

class TMesh : public TContent {
  ORVA_COMPONENT_DECL(TMesh)
  TVector3* Vertices = nullptr;  // VertexCount positions, or none while the mesh is empty
  int32_t VertexCount = 0;
  uint16_t* Indices = nullptr;  // three per triangle
  int32_t IndexCount = 0;
  TVector3* Normals = nullptr;     // VertexCount unit normals
  TVector2* TexCoords = nullptr;   // VertexCount coordinates, only on grid-based meshes

  ~TMesh() override;
  void DescribeProperties(TNuPropertyList* list) override;
  void AdoptData(TContent* source) override;

  // Gives the mesh arrays of the requested sizes; arrays of the same sizes stay as they are.
  // Negative counts are taken as 0.
  void Allocate(int32_t vertexCount, int32_t triangleCount, bool withTexCoords);
  void FreeArrays();
  // Area-weighted vertex normals from the triangles; unused vertices get (0, 0, 0).
  void ComputeNormals();
  // Component-wise scale of the vertices (normals follow and are renormalised).
  void ApplyScale(const TVector3& scale);
  // A unit square in the plane Z = 0 facing +Z, subdivided by xCount and yCount inner lines,
  // with texture coordinates. Negative counts are taken as 0; counts whose grid would pass
  // the 16-bit index range give an empty mesh.
  void BuildGrid(int32_t xCount, int32_t yCount);
  // Builds or rebuilds the mesh when it is empty or a producer changed.
  void EnsureUpToDate();
};

// A new mesh in no list: a producer's result until a mesh adopts it.
TMesh* NewMesh();
// The mesh a modifier works on, popped off the producer stack; an empty stack is the list's
// index error.
TMesh* PopMesh(TNuArrayList* stack);

class TMeshProducer : public TContentProducer {
  ORVA_COMPONENT_DECL(TMeshProducer)
  TVector3 Scale = {0, 0, 0};
  void DescribeProperties(TNuPropertyList* list) override;
};

class TMeshBox : public TMeshProducer {
  ORVA_COMPONENT_DECL(TMeshBox)
  int32_t XCount = 0;
  int32_t YCount = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  void Produce(TContent* target, TNuArrayList* stack) override;
};

class TMeshSphere : public TMeshProducer {
  ORVA_COMPONENT_DECL(TMeshSphere)
  int32_t Levels = 0;
  int32_t Slices = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  void Produce(TContent* target, TNuArrayList* stack) override;
};

class TMeshNoise : public TMeshProducer {
  ORVA_COMPONENT_DECL(TMeshNoise)
  TVector3 NoiseScale = {0, 0, 0};
  TVector3 Amplitude = {0, 0, 0};
  uint8_t SymmetricX = 0;
  uint8_t SymmetricY = 0;
  uint8_t SymmetricZ = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  void Produce(TContent* target, TNuArrayList* stack) override;
};

class TMeshExpression : public TMeshProducer {
  ORVA_COMPONENT_DECL(TMeshExpression)
  TNuComponentList* Expression = nullptr;
  TVector3 Vertex = {0, 0, 0};  // the vertex being processed, read and written by the code
  void DescribeProperties(TNuPropertyList* list) override;
  void Produce(TContent* target, TNuArrayList* stack) override;
};
