// The continuation polygonizer: from one cube that straddles the surface it walks from cube to
// neighbouring cube across the faces the surface crosses, splits each cube into six
// tetrahedra and puts one vertex, found by bisection, on every lattice edge whose ends differ
// in sign. Only the connected piece of surface around the start is produced.
//
// Lattice: cube (i, j, k) is centred on StartPoint + (i, j, k) * size; its corner n (0..7) is
// the lattice point (i + bit 2 of n, j + bit 1 of n, k + bit 0 of n), which lies at
// StartPoint + (i - 0.5, j - 0.5, k - 0.5) * size. The field is evaluated once per lattice
// point, ten times per vertex (bisection) and four times per vertex (normal), always in the
// same order, so a field whose code has side effects still gives the same mesh every time.
#pragma once
#include <cstdint>
#include <vector>

#include "math/vector.h"

class TImplicitFunction;

struct TImpTriangle {
  int32_t V1, V2, V3;
};

// The polygonizer's output: vertices with outward unit normals (towards increasing values),
// and triangles as the tetrahedra give them (clockwise seen from outside).
struct TImpMesh {
  std::vector<TVector3> Vertices;
  std::vector<TVector3> Normals;
  std::vector<TImpTriangle> Triangles;
  void Clear() {
    Vertices.clear();
    Normals.clear();
    Triangles.clear();
  }
};

enum TImpOutcome : uint8_t {
  ImpComplete = 0,      // the whole connected piece (within the bounds) was walked
  ImpNoSurface = 1,     // no start pair of an inside and an outside point was found
  ImpVertexLimit = 2,   // the walk stopped when the next vertex would have passed the limit
};

struct TImpSettings {
  float CubeSize = 0.05f;
  int32_t Bounds = 100;                // largest |i|, |j|, |k| of a visited cube
  int32_t MaxVertices = INT32_MAX;     // the walk stops before making vertex number MaxVertices
};

// The polygonizer's random search for its start draws from this generator, which follows the
// engine's shared one (same steps, same scaling) from seed 0 without touching it, so the
// start is the same whatever another thread draws meanwhile.
struct TImpRandom {
  uint32_t Seed = 0;
  float Around(float base, float range);
};

// Polygonizes the zero set of `function` (already prepared) around (x, y, z) into `out`
// (cleared first). The function is evaluated in its parent's frame. On ImpVertexLimit `out`
// holds the triangles finished before the stop, all of whose vertices exist.
TImpOutcome Polygonize(TImplicitFunction* function, const TImpSettings& settings, float x, float y, float z,
                       TImpMesh& out);
