// TMeshImplicit: polygonizes its function tree into a new mesh on the producer stack.
#include "implicit/implicit.h"
#include "implicit/polygonizer.h"
#include "math/random.h"
#include "platform/system.h"

void TMeshImplicit::Produce(TContent*, TNuArrayList* stack) {
  if (!Functions || Functions->Count == 0) FatalError("MeshImplicit: the Functions list is empty");
  TMesh* mesh = NewMesh();
  // The start search draws from its own copy of the generator; the shared seed is still set
  // to 0 for the run and restored after it, so code inside the field draws the same numbers
  // on every production and the caller's sequence goes on as if nothing had been produced.
  uint32_t savedSeed = RandomSeed.load();
  RandomSeed.store(0);
  auto* root = static_cast<TImplicitFunction*>(Functions->At(0));
  root->Prepare();
  TImpSettings settings;
  settings.CubeSize = CubeSize;
  settings.Bounds = Bounds;
  settings.MaxVertices = MeshMaxVertices;
  TImpMesh result;
  Polygonize(root, settings, 0.0f, 0.0f, 0.0f, result);
  RandomSeed.store(savedSeed);

  int32_t vertexCount = int32_t(result.Vertices.size());
  int32_t triangleCount = int32_t(result.Triangles.size());
  mesh->Allocate(vertexCount, triangleCount, false);
  for (int32_t v = 0; v < vertexCount; ++v) {
    mesh->Vertices[v] = result.Vertices[size_t(v)];
    mesh->Normals[v] = result.Normals[size_t(v)];
  }
  // Reversed, so that every triangle is counter-clockwise seen from outside.
  uint16_t* index = mesh->Indices;
  for (const TImpTriangle& t : result.Triangles) {
    *index++ = uint16_t(t.V3);
    *index++ = uint16_t(t.V2);
    *index++ = uint16_t(t.V1);
  }
  stack->Push(mesh);
}
