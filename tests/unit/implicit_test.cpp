// Implicit functions and the polygonizer: field values, the meshes the walk makes (closed,
// outward, deterministic), the forms that must not crash, and the kernel against its plain form.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/application.h"
#include "authoring/compiler.h"
#include "core/reader.h"
#include "implicit/implicit.h"
#include "implicit/polygonizer.h"
#include "math/random.h"
#include "app/startup.h"
#include "tests/unit/implicit_reference.h"

namespace {

// A field of one fixed value that records the last point it was asked about, in its own frame.
struct TProbeField : TImplicitFunction {
  ORVA_COMPONENT_DECL(TProbeField)
  float Value = 0;
  TVector3 Seen{};
  float EvaluateLocal(float x, float y, float z) override {
    Seen = {x, y, z};
    return Value;
  }
};
ORVA_COMPONENT_DEF(TProbeField, TImplicitFunction)

template <typename T>
T* Make(TNuComponentList* parent = nullptr) {
  return static_cast<T*>(CreateComponent(&T::Class, parent));
}

TImplicitPrimitive* Primitive(uint8_t kind, TNuComponentList* parent = nullptr) {
  auto* p = Make<TImplicitPrimitive>(parent);
  p->Kind = kind;
  return p;
}

// Scaling by the radius on every axis gives a sphere of that radius: PrimitiveValues shows scale 2
// moving the zero to x = 2.
TImplicitPrimitive* Sphere(TVector3 position, float radius, TNuComponentList* parent = nullptr) {
  auto* p = Primitive(0, parent);
  p->Position = position;
  p->Scale = {radius, radius, radius};
  return p;
}

TImplicitPrimitive* Torus(float ring, float tube, TNuComponentList* parent = nullptr) {
  auto* p = Primitive(1, parent);
  p->RingRadius = ring;
  p->TubeRadius = tube;
  return p;
}

TImplicitCombine* Combine(uint8_t kind, float blend, TNuComponentList* parent = nullptr) {
  auto* c = Make<TImplicitCombine>(parent);
  c->Kind = kind;
  c->Blend = blend;
  return c;
}

TProbeField* Probe(float value, TNuComponentList* parent = nullptr) {
  auto* p = Make<TProbeField>(parent);
  p->Value = value;
  return p;
}

// Prepare runs before every Evaluate because tests change placement and parameters between calls,
// as PrimitiveValues does with Scale and Position.
float At(TImplicitFunction* f, float x, float y, float z) {
  f->Prepare();
  return f->Evaluate(x, y, z);
}

class Implicit : public ::testing::Test {
 protected:
  // Starts the engine once for the whole suite.
  static void SetUpTestSuite() { StartEngine(false); }
};

// ---- functions

TEST_F(Implicit, PrimitiveValues) {
  TImplicitPrimitive* sphere = Primitive(0);
  // Kind 0 reads as x² + y² + z² - 1: -1 at the centre, 0 on the unit sphere, 3 at x = 2.
  EXPECT_EQ(At(sphere, 0, 0, 0), -1.0f);
  EXPECT_EQ(At(sphere, 1, 0, 0), 0.0f);
  EXPECT_EQ(At(sphere, 2, 0, 0), 3.0f);
  sphere->Scale = {2, 2, 2};
  EXPECT_EQ(At(sphere, 2, 0, 0), 0.0f);
  sphere->Position = {5, 0, 0};
  EXPECT_EQ(At(sphere, 5, 0, 0), -1.0f);
  sphere->Destroy();

  TImplicitPrimitive* torus = Torus(1, 0.25f);
  EXPECT_EQ(At(torus, 1.25f, 0, 0), 0.0f);
  // Matches (x² + R² - r²)² - 4R²x² with R = 1 and r = 0.25: (1 + 1 - 0.0625)² - 4 = 3.75390625 -
  // 4.
  EXPECT_EQ(At(torus, 1, 0, 0), -0.24609375f);
  EXPECT_GT(At(torus, 0, 0, 0), 0.0f);  // the hole
  torus->Destroy();

  TImplicitPrimitive* cube = Primitive(2);
  EXPECT_EQ(At(cube, 0, 0, 0), -1.0f);
  EXPECT_EQ(At(cube, 1, 0, 0), 0.0f);
  // Kind 2 reads as x⁸ + y⁸ + z⁸ - 1, here with two terms of 0.9⁸.
  EXPECT_NEAR(At(cube, 0.9f, 0.9f, 0), 2 * std::pow(0.9f, 8.0f) - 1, 1e-6f);
  cube->Destroy();

  TImplicitPrimitive* unknown = Primitive(7);
  EXPECT_EQ(At(unknown, 0, 0, 0), ImplicitEmpty);
  unknown->Destroy();
}

// A function's own rotation comes before its scale, so the rod is a group around a stretched
// sphere, turned as a whole.
TEST_F(Implicit, RotationTurnsWhatExtendsAlongXToY) {
  TImplicitCombine* rod = Combine(0, 0);
  Sphere({0, 0, 0}, 1, rod->Functions)->Scale = {2, 0.5f, 0.5f};
  // Before the turn the stretched sphere reaches 1.9 along x but not along y; after the turn it is
  // the reverse.
  EXPECT_LT(At(rod, 1.9f, 0, 0), 0.0f);
  EXPECT_GT(At(rod, 0, 1.9f, 0), 0.0f);
  rod->Rotation = {0, 0, 0.25f};
  EXPECT_GT(At(rod, 1.9f, 0, 0), 0.0f);
  EXPECT_LT(At(rod, 0, 1.9f, 0), 0.0f);
  rod->Destroy();
}

TEST_F(Implicit, CombinationValues) {
  struct TCase {
    uint8_t Kind;
    float Blend, A, B, Expected;
  };
  // With blend 1, the union is min(a, b) - (1/4 - |a - b|)² while |a - b| < 1/4, as in 0.1 - 0.15²
  // = 0.0775, or 0.2 - 0.25² for equal values. The intersection adds the same term to max(a, b).
  // The difference adds it to max(a, -b) using |a + b|: 0.2 + (0.25 - 0.1)².
  const TCase cases[] = {
      {0, 1, 0.1f, 0.2f, 0.0775f},  // union inside the blend
      {0, 1, 0.1f, 0.5f, 0.1f},     // union past k/4: the sharp minimum
      {0, 0, -0.3f, 0.2f, -0.3f},   // blend 0 is sharp
      {0, 1, 0.2f, 0.2f, 0.2f - 1.0f / 16},
      {1, 1, 0.1f, 0.2f, 0.2f + 0.0225f},  // intersection
      {1, 0, -0.3f, 0.2f, 0.2f},
      {2, 0, -0.3f, 0.2f, -0.2f},            // difference: max(a, -b)
      {2, 1, 0.1f, -0.2f, 0.2f + 0.0225f},   // blend on |a + b|
      {9, 1, -1.0f, -1.0f, ImplicitEmpty},   // unknown kind
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.Kind) << " a " << c.A << " b " << c.B);
    TImplicitCombine* combine = Combine(c.Kind, c.Blend);
    Probe(c.A, combine->Functions);
    Probe(c.B, combine->Functions);
    Probe(-100, combine->Functions);  // a third member is prepared but not evaluated
    EXPECT_NEAR(At(combine, 0, 0, 0), c.Expected, 1e-6f);
    combine->Destroy();
  }
}

TEST_F(Implicit, CombinationPlacementReachesTheMembers) {
  TImplicitCombine* combine = Combine(0, 0);
  // Placement passes down: the point (1, 2, 3), less the combine's (1, 0, 0) and the member's (0,
  // 2, 0), reaches a as (0, 0, 3).
  combine->Position = {1, 0, 0};
  TProbeField* a = Probe(1, combine->Functions);
  a->Position = {0, 2, 0};
  Probe(1, combine->Functions);
  At(combine, 1, 2, 3);
  EXPECT_EQ(a->Seen.X, 0.0f);
  EXPECT_EQ(a->Seen.Y, 0.0f);
  EXPECT_EQ(a->Seen.Z, 3.0f);
  combine->Destroy();
}

TEST_F(Implicit, WarpsMoveThePoint) {
  const float pi = 3.14159265f;
  struct TCase {
    uint8_t Kind;
    float Amount;
    TVector3 In, Expected;
  };
  // In the bend case t = A·x = π/2, so sin t = 1 and cos t = 0. With y - 1/A = -2/π, this gives x'
  // = 2/π and y' = 0 + 2/π.
  const TCase cases[] = {
      {0, pi / 2, {1, 1, 0}, {0, 1, 1}},        // twist a quarter turn at y = 1
      {0, 0, {1, 2, 3}, {1, 2, 3}},             // twist 0 is no twist
      {1, pi / 2, {1, 0, 5}, {2 / pi, 2 / pi, 5}},  // bend: x' = -sin t (y - 1/A), y' = cos t (y - 1/A) + 1/A
      {1, 0, {1, 2, 3}, {1, 2, 3}},             // bend 0 is its limit, no bend
      {1, 1e-40f, {1, 2, 3}, {1, 2, 3}},        // 1/A overflows: the same
      {2, 0.5f, {2, 2, 1}, {4, 2, 1}},          // taper
      {8, 3, {1, 2, 3}, {1, 2, 3}},             // unknown kind: unmoved
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.Kind) << " amount " << c.Amount);
    auto* warp = Make<TImplicitWarp>();
    warp->Kind = c.Kind;
    warp->Amount = c.Amount;
    TProbeField* probe = Probe(0.5f, warp->Functions);
    // The warp passes the field's value through unchanged; only the point moves.
    EXPECT_EQ(At(warp, c.In.X, c.In.Y, c.In.Z), 0.5f);
    EXPECT_NEAR(probe->Seen.X, c.Expected.X, 1e-5f);
    EXPECT_NEAR(probe->Seen.Y, c.Expected.Y, 1e-5f);
    EXPECT_NEAR(probe->Seen.Z, c.Expected.Z, 1e-5f);
    warp->Destroy();
  }
}

// A bend warp with no member is empty space, and so is a combine of any kind with none. With one
// member, union and difference give that member while intersection stays empty.
TEST_F(Implicit, MissingMembersAreEmptySpace) {
  auto* warp = Make<TImplicitWarp>();
  warp->Kind = 1;
  EXPECT_EQ(At(warp, 0, 0, 0), ImplicitEmpty);
  warp->Destroy();

  for (uint8_t kind : {0, 1, 2}) {
    TImplicitCombine* none = Combine(kind, 1);
    EXPECT_EQ(At(none, 0, 0, 0), ImplicitEmpty);
    Probe(-0.5f, none->Functions);
    EXPECT_EQ(At(none, 0, 0, 0), kind == 1 ? ImplicitEmpty : -0.5f) << "kind " << int(kind);
    none->Destroy();
  }
}

// Loads a compiled fragment: `xml` is one Mesh element.
TMesh* LoadMesh(const std::string& xml) {
  // Each compile error becomes its own test failure before the null return, so its message shows
  // in the test log.
  TCompileResult built = CompileProject(xml, {});
  for (const TDiagnostic& error : built.Errors) ADD_FAILURE() << FormatDiagnostic(error);
  if (!built.Ok()) return nullptr;
  TNuInputStream stream(built.Image.data(), static_cast<int32_t>(built.Image.size()), false);
  // No class is demanded of the root, so the cast relies on the fragment being one Mesh element.
  return static_cast<TMesh*>(ReadProject(&stream, nullptr, "implicit test"));
}

TEST_F(Implicit, ExpressionFieldReadsThePoint) {
  TMesh* mesh = LoadMesh(R"(<Mesh><Producers><MeshImplicit CubeSize="0.3"><Functions>
      <ImplicitExpression Position="0 1 0"><Expression>return X * X + Y * Y + Z * Z - 4;</Expression>
      </ImplicitExpression></Functions></MeshImplicit></Producers></Mesh>)");
  ASSERT_NE(mesh, nullptr);
  auto* producer = static_cast<TMeshImplicit*>(mesh->Producers->At(0));
  auto* field = static_cast<TImplicitExpression*>(producer->Functions->At(0));
  // Position (0, 1, 0) turns (1, 3, 0) into (1, 2, 0), giving 1 + 4 + 0 - 4 = 1. The expression's
  // Y keeps the 2 it was last given.
  EXPECT_EQ(At(field, 1, 3, 0), 1.0f);
  EXPECT_EQ(field->Y, 2.0f);
  mesh->EnsureUpToDate();
  ASSERT_GT(mesh->VertexCount, 0);
  for (int32_t v = 0; v < mesh->VertexCount; ++v) {
    TVector3 p = mesh->Vertices[v];
    p.Y -= 1;
    // The surface is the sphere of radius 2 about (0, 1, 0); each vertex must lie within 1 % of
    // the cube size, 0.003.
    ASSERT_NEAR(VectorLength(p), 2.0f, 0.3f * 0.01f);
  }
  mesh->Destroy();
}

// ---- meshes

TMesh* Produce(TImplicitFunction* root, float cubeSize, int32_t bounds = 100) {
  TMesh* mesh = NewMesh();
  auto* producer = Make<TMeshImplicit>(mesh->Producers);
  producer->CubeSize = cubeSize;
  producer->Bounds = bounds;
  AddComponent(producer->Functions, root);
  mesh->EnsureUpToDate();
  return mesh;
}

struct TTopology {
  int32_t Edges = 0;
  int32_t Boundary = 0;     // edges used once
  int32_t NonManifold = 0;  // edges used more than twice, or twice in the same direction
  int32_t Pieces = 0;
};

// Counts each undirected edge once, from its directed uses. One use in all is a boundary, exactly
// one use each way is manifold, and anything else (two uses the same way, or three or more) is
// non-manifold. Pieces come from a union-find over triangle corners, so a vertex no triangle uses
// counts as a piece of its own.
TTopology TopologyOf(const TMesh* mesh) {
  std::map<std::pair<int, int>, int> directed;
  for (int32_t t = 0; t < mesh->IndexCount; t += 3)
    for (int32_t e = 0; e < 3; ++e) ++directed[{mesh->Indices[t + e], mesh->Indices[t + (e + 1) % 3]}];
  TTopology result;
  std::set<std::pair<int, int>> seen;
  for (const auto& [edge, count] : directed) {
    std::pair<int, int> key = std::minmax(edge.first, edge.second);
    if (!seen.insert(key).second) continue;
    ++result.Edges;
    auto back = directed.find({edge.second, edge.first});
    int32_t backCount = back == directed.end() ? 0 : back->second;
    if (count + backCount == 1) ++result.Boundary;
    else if (count != 1 || backCount != 1) ++result.NonManifold;
  }
  // Connected pieces by union-find over the triangles.
  std::vector<int32_t> parent(size_t(mesh->VertexCount));
  for (int32_t v = 0; v < mesh->VertexCount; ++v) parent[size_t(v)] = v;
  auto root = [&](int32_t v) {
    while (parent[size_t(v)] != v) v = parent[size_t(v)] = parent[size_t(parent[size_t(v)])];
    return v;
  };
  for (int32_t t = 0; t < mesh->IndexCount; t += 3) {
    parent[size_t(root(mesh->Indices[t + 1]))] = root(mesh->Indices[t]);
    parent[size_t(root(mesh->Indices[t + 2]))] = root(mesh->Indices[t]);
  }
  for (int32_t v = 0; v < mesh->VertexCount; ++v) result.Pieces += root(v) == v;
  return result;
}

TEST_F(Implicit, UnitSphereIsClosedAndFacesOutward) {
  TMesh* mesh = Produce(Primitive(0), 0.25f);
  ASSERT_GT(mesh->VertexCount, 50);
  TTopology topology = TopologyOf(mesh);
  EXPECT_EQ(topology.Boundary, 0);
  EXPECT_EQ(topology.NonManifold, 0);
  // Euler's formula: a closed surface of one piece with no holes has V - E + F = 2.
  EXPECT_EQ(mesh->VertexCount - topology.Edges + mesh->IndexCount / 3, 2);
  EXPECT_EQ(topology.Pieces, 1);
  for (int32_t v = 0; v < mesh->VertexCount; ++v) {
    const TVector3& p = mesh->Vertices[v];
    ASSERT_NEAR(VectorLength(p), 1.0f, 0.25f * 0.002f) << "vertex " << v;  // bisected to 1/1024 of an edge
    ASSERT_NEAR(VectorLength(mesh->Normals[v]), 1.0f, 1e-5f);
    // On the unit sphere the position is the outward direction, so each normal must lie within
    // about 8° of it.
    ASSERT_GT(VectorDot(mesh->Normals[v], p), 0.99f) << "vertex " << v;
  }
  for (int32_t t = 0; t < mesh->IndexCount; t += 3) {
    const TVector3 &a = mesh->Vertices[mesh->Indices[t]], &b = mesh->Vertices[mesh->Indices[t + 1]],
                   &c = mesh->Vertices[mesh->Indices[t + 2]];
    TVector3 u, w;
    VectorSub(b, a, u);
    VectorSub(c, a, w);
    // Cross product of the two edges from a. A positive dot with the centroid means
    // counter-clockwise seen from outside, since the origin is inside.
    TVector3 n = {u.Y * w.Z - u.Z * w.Y, u.Z * w.X - u.X * w.Z, u.X * w.Y - u.Y * w.X};
    TVector3 centre = {(a.X + b.X + c.X) / 3, (a.Y + b.Y + c.Y) / 3, (a.Z + b.Z + c.Z) / 3};
    ASSERT_GT(VectorDot(n, centre), 0.0f) << "triangle " << t / 3 << " is clockwise seen from outside";
  }
  mesh->Destroy();
}

TEST_F(Implicit, OnlyTheSeededPieceIsMeshed) {
  TImplicitCombine* pair = Combine(0, 0);
  Sphere({-3, 0, 0}, 1, pair->Functions);
  Sphere({3, 0, 0}, 1, pair->Functions);
  // Seeded at the origin, the search meets the one sphere it converges on.
  TMesh* mesh = Produce(pair, 0.2f);
  TTopology topology = TopologyOf(mesh);
  EXPECT_EQ(topology.Pieces, 1);
  EXPECT_EQ(topology.Boundary, 0);
  ASSERT_GT(mesh->VertexCount, 0);
  // The walk may land on either sphere; side picks the one it took, whose surface spans |x| from 2
  // to 4.
  float side = mesh->Vertices[0].X > 0 ? 1.0f : -1.0f;
  // The bound of 1.9 leaves room below the nearest possible surface point, at |x| = 2.
  for (int32_t v = 0; v < mesh->VertexCount; ++v) ASSERT_GT(mesh->Vertices[v].X * side, 1.9f);
  int32_t oneSphere = mesh->VertexCount;

  // Seeding the kernel at each centre gives both pieces, the same size.
  pair->Prepare();
  TImpMesh left, right;
  // The third field caps the vertices, as the vertex-limit test shows with 10; INT32_MAX lifts the
  // cap.
  EXPECT_EQ(Polygonize(pair, {0.2f, 100, INT32_MAX}, -3, 0, 0, left), ImpComplete);
  EXPECT_EQ(Polygonize(pair, {0.2f, 100, INT32_MAX}, 3, 0, 0, right), ImpComplete);
  for (const TVector3& p : left.Vertices) ASSERT_LT(p.X, -1.9f);
  for (const TVector3& p : right.Vertices) ASSERT_GT(p.X, 1.9f);
  // Each piece must match the first mesh's vertex count within 20 %.
  EXPECT_NEAR(double(left.Vertices.size()), double(oneSphere), oneSphere * 0.2);
  EXPECT_NEAR(double(right.Vertices.size()), double(oneSphere), oneSphere * 0.2);
  mesh->Destroy();  // with the pair
}

TEST_F(Implicit, SecondProductionIsIdenticalAndLeavesTheRandomSequence) {
  TImplicitCombine* blob = Combine(0, 0.8f);
  Sphere({-0.4f, 0, 0}, 0.6f, blob->Functions);
  Torus(0.7f, 0.2f, blob->Functions)->Rotation = {0.1f, 0.2f, 0};
  // expected holds the next two floats from seed 12345, so a production that draws nothing leaves
  // RandomFloat returning them in turn.
  RandomSeed.store(12345);
  float expected[2] = {RandomFloat(), RandomFloat()};
  RandomSeed.store(12345);
  TMesh* first = Produce(blob, 0.1f);
  float next = RandomFloat();
  auto* producer = static_cast<TMeshImplicit*>(first->Producers->At(0));
  std::vector<TVector3> vertices(first->Vertices, first->Vertices + first->VertexCount);
  std::vector<uint16_t> indices(first->Indices, first->Indices + first->IndexCount);
  // Both lists are marked dirty so that EnsureUpToDate produces the mesh a second time from the
  // same functions.
  producer->Functions->MemberDirty = true;
  first->Producers->MemberDirty = true;
  first->EnsureUpToDate();
  EXPECT_EQ(next, expected[0]);
  EXPECT_EQ(RandomFloat(), expected[1]);
  ASSERT_GT(first->VertexCount, 0);
  ASSERT_EQ(first->VertexCount, int32_t(vertices.size()));
  ASSERT_EQ(first->IndexCount, int32_t(indices.size()));
  // Byte comparison: the second production must repeat the first bit for bit.
  EXPECT_EQ(0, std::memcmp(first->Vertices, vertices.data(), vertices.size() * sizeof(TVector3)));
  EXPECT_EQ(0, std::memcmp(first->Indices, indices.data(), indices.size() * sizeof(uint16_t)));
  first->Destroy();
}

TEST_F(Implicit, BoundsCutTheSurfaceOpen) {
  TMesh* open = Produce(Primitive(0), 0.25f, 2);  // eight cubes across, five allowed
  TTopology topology = TopologyOf(open);
  EXPECT_GT(open->VertexCount, 0);
  EXPECT_GT(topology.Boundary, 0);
  EXPECT_EQ(topology.NonManifold, 0);
  open->Destroy();

  // Bounds 0, or less, walks the start cube alone: a patch of a few triangles.
  for (int32_t bounds : {0, -5}) {
    TMesh* patch = Produce(Primitive(0), 0.25f, bounds);
    EXPECT_GT(patch->IndexCount, 0);
    EXPECT_LE(patch->IndexCount / 3, 12);
    EXPECT_GT(TopologyOf(patch).Boundary, 0);
    patch->Destroy();
  }
}

// Forms that give no surface: an empty mesh that is built (not rebuilt at every use).
TEST_F(Implicit, NoSurfaceGivesAnEmptyBuiltMesh) {
  const float nan = std::nanf(""), inf = INFINITY;
  struct TCase {
    const char* Name;
    float Value;      // of a constant field, unless a sphere is used
    float CubeSize;
  };
  const TCase cases[] = {
      {"positive everywhere", 0.5f, 0.25f}, {"negative everywhere", -0.5f, 0.25f},
      {"NaN everywhere", nan, 0.25f},       {"infinite everywhere", inf, 0.25f},
      {"minus infinity everywhere", -inf, 0.25f},
      {"sphere, cube size 0", 0, 0.0f},     {"sphere, negative cube size", 0, -0.25f},
      {"sphere, NaN cube size", 0, nan},    {"sphere, infinite cube size", 0, inf},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A Value of 0 selects the unit sphere instead of a constant field.
    TImplicitFunction* f = c.Value == 0 ? static_cast<TImplicitFunction*>(Primitive(0)) : Probe(c.Value);
    TMesh* mesh = Produce(f, c.CubeSize);
    EXPECT_NE(mesh->Vertices, nullptr);
    EXPECT_EQ(mesh->VertexCount, 0);
    EXPECT_EQ(mesh->IndexCount, 0);
    mesh->Destroy();
  }
  // A sphere scaled so far down that no sample falls inside.
  TMesh* tiny = Produce(Sphere({0, 0, 0}, 1e-4f), 0.25f);
  EXPECT_EQ(tiny->VertexCount, 0);
  tiny->Destroy();
}

TEST_F(Implicit, SurfaceOverTheVertexLimitIsCutAtIt) {
  // About 170,000 vertices at this size: the walk stops at the limit with valid indices.
  TMesh* mesh = Produce(Primitive(0), 0.012f);
  EXPECT_GT(mesh->VertexCount, 60000);
  EXPECT_LE(mesh->VertexCount, MeshMaxVertices);
  EXPECT_GT(mesh->IndexCount, 0);
  for (int32_t i = 0; i < mesh->IndexCount; ++i) ASSERT_LT(mesh->Indices[i], mesh->VertexCount);
  mesh->Destroy();

  TImplicitPrimitive* sphere = Primitive(0);
  sphere->Prepare();
  TImpMesh out;
  // With a cap of 10 the kernel reports ImpVertexLimit, keeps exactly 10 vertices, and keeps only
  // triangles among them.
  EXPECT_EQ(Polygonize(sphere, {0.25f, 100, 10}, 0, 0, 0, out), ImpVertexLimit);
  EXPECT_EQ(out.Vertices.size(), 10u);
  for (const TImpTriangle& t : out.Triangles) ASSERT_TRUE(t.V1 < 10 && t.V2 < 10 && t.V3 < 10);
  sphere->Destroy();
}

TEST_F(Implicit, EmptyFunctionListIsAClearFatalError) {
  TMesh* mesh = NewMesh();
  auto* producer = Make<TMeshImplicit>(mesh->Producers);
  producer->CubeSize = 0.1f;
  // A death test: the build must end the process with code 1 and the given message.
  EXPECT_EXIT(mesh->EnsureUpToDate(), ::testing::ExitedWithCode(1), "ORVA Error: MeshImplicit: the Functions list is empty");
  mesh->Destroy();
}

// The Blobs demo moves its functions by expressions, which mark nothing, and refreshes the
// producers so that the meshes are polygonized again: every frame shows new shapes.
TEST_F(Implicit, BlobsDemoPolygonizesItsMeshesAgainEveryFrame) {
  TCompileResult built = CompileProjectFile(ORVA_FIXTURES "/../../demos/blobs.xml", true);
  ASSERT_TRUE(built.Ok());
  TNuInputStream stream(built.Image.data(), int32_t(built.Image.size()), false);
  auto* app = static_cast<TNuApplication*>(ReadProject(&stream, &TNuApplication::Class, "blobs.xml"));
  std::vector<TMesh*> meshes;
  for (int32_t i = 0; i < app->Content->Count; ++i)
    if (IsA(app->Content->At(i), &TMesh::Class)) meshes.push_back(static_cast<TMesh*>(app->Content->At(i)));
  ASSERT_EQ(meshes.size(), 3u);
  std::vector<std::vector<TVector3>> before;
  app->Update(4.0f, TMousePoint{});  // the blobs are merged from 3.3 s to 7.1 s
  for (TMesh* mesh : meshes) {
    // Each mesh is built at 4.0 s, and its vertices are copied for the later comparison.
    mesh->EnsureUpToDate();
    ASSERT_GT(mesh->VertexCount, 1000);
    before.emplace_back(mesh->Vertices, mesh->Vertices + mesh->VertexCount);
  }
  app->Update(4.2f, TMousePoint{});
  for (size_t m = 0; m < meshes.size(); ++m) {
    meshes[m]->EnsureUpToDate();
    std::vector<TVector3> after(meshes[m]->Vertices, meshes[m]->Vertices + meshes[m]->VertexCount);
    // A changed size, or any changed byte, counts as a new polygonization.
    EXPECT_TRUE(after.size() != before[m].size() ||
                std::memcmp(after.data(), before[m].data(), after.size() * sizeof(TVector3)) != 0)
        << "mesh " << m << " was not polygonized again";
  }
  app->WindowClosed = 1;
  app->Destroy();
}

// ---- the kernel against its plain form

// Returns the number of triangles.
// `reset` runs before each polygonization.
size_t ExpectSameMesh(TImplicitFunction* root, float size, int32_t bounds, TVector3 seed = {0, 0, 0},
                      const std::function<void()>& reset = [] {}) {
  root->Prepare();
  TImpMesh fast, plain;
  uint32_t before = RandomSeed.load();
  // reset puts fields with side effects back before each run, so both runs start from the same
  // state.
  reset();
  TImpOutcome outcome = Polygonize(root, {size, bounds, INT32_MAX}, seed.X, seed.Y, seed.Z, fast);
  // The kernel must leave the shared generator where it found it; the plain form restores it
  // itself.
  EXPECT_EQ(RandomSeed.load(), before) << "the kernel drew from the shared generator";
  reset();
  bool found = implicit_reference::Polygonize(root, size, bounds, seed.X, seed.Y, seed.Z, plain);
  // A complete kernel walk must pair with a plain form that found its start point.
  EXPECT_EQ(outcome == ImpComplete, found);
  EXPECT_EQ(fast.Vertices.size(), plain.Vertices.size());
  EXPECT_EQ(fast.Triangles.size(), plain.Triangles.size());
  if (fast.Vertices.size() != plain.Vertices.size() || fast.Triangles.size() != plain.Triangles.size()) return 0;
  if (fast.Vertices.empty()) return 0;  // memcmp may not be handed the null data of an empty vector
  EXPECT_EQ(0, std::memcmp(fast.Vertices.data(), plain.Vertices.data(), fast.Vertices.size() * sizeof(TVector3)));
  EXPECT_EQ(0, std::memcmp(fast.Normals.data(), plain.Normals.data(), fast.Normals.size() * sizeof(TVector3)));
  EXPECT_EQ(0, std::memcmp(fast.Triangles.data(), plain.Triangles.data(),
                           fast.Triangles.size() * sizeof(TImpTriangle)));
  return fast.Triangles.size();
}

TEST_F(Implicit, KernelGivesThePlainFormsMesh) {
  {
    SCOPED_TRACE("unit sphere");
    TImplicitPrimitive* sphere = Primitive(0);
    ExpectSameMesh(sphere, 0.25f, 100);
    // Bounds 2 cuts the surface open; the next call starts off-centre at a finer size.
    ExpectSameMesh(sphere, 0.25f, 2);
    ExpectSameMesh(sphere, 0.07f, 100, {0.5f, 0.2f, 0});
    sphere->Destroy();
  }
  {
    SCOPED_TRACE("benchmark torus");
    TImplicitPrimitive* torus = Torus(0.5f, 0.1f);
    ExpectSameMesh(torus, 0.05f, 100);
    ExpectSameMesh(torus, 0.02f, 100);
    torus->Destroy();
  }
  // Random trees of blended, warped and placed primitives, at random cube sizes and bounds; the
  // walk crosses the hash's 32-cube wrap in every axis on the larger ones.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  int32_t withSurface = 0;
  for (int32_t n = 0; n < 24; ++n) {
    SCOPED_TRACE(testing::Message() << "random tree " << n);
    // n cycles the combine kind with n % 3, the warp kind with n / 3 % 3, and torus or cube with n
    // % 2. Every fourth tree gets size 0.03, and every fifth gets bounds 6.
    TImplicitCombine* root = Combine(uint8_t(n % 3), 0.5f + 0.5f * unit(random));
    auto* warp = Make<TImplicitWarp>(root->Functions);
    warp->Kind = uint8_t(n / 3 % 3);
    warp->Amount = 0.8f * unit(random);
    TImplicitPrimitive* first = n % 2 ? Torus(0.6f, 0.25f, warp->Functions) : Primitive(2, warp->Functions);
    first->Rotation = {unit(random), unit(random), unit(random)};
    first->Scale = {0.7f + 0.2f * unit(random), 0.7f + 0.2f * unit(random), 0.7f + 0.2f * unit(random)};
    Sphere({unit(random), unit(random), 0.5f * unit(random)}, 0.6f + 0.2f * unit(random), root->Functions);
    // Apart from every fourth tree, sizes fall between 0.06 and 0.26, since unit spans -1 to 1.
    float size = n % 4 == 0 ? 0.03f : 0.06f + 0.1f * (unit(random) + 1);
    // Every fifth tree is held to bounds 6, so its surface is cut; seeds vary within 0.3 of the
    // origin in x and y.
    withSurface += ExpectSameMesh(root, size, n % 5 == 0 ? 6 : 100, {0.3f * unit(random), 0.3f * unit(random), 0}) > 0;
    root->Destroy();
  }
  // At least 18 of the 24 trees must give triangles, so the comparison is not made on empty meshes
  // alone.
  EXPECT_GE(withSurface, 18);
}

// The kernel flattens trees of the built-in functions and evaluates any other tree through the
// tree itself: both ways, and the flattened forms of missing members and kinds outside the
// tables, give the plain form's mesh. A field whose code thickens a torus a little at every
// evaluation also holds the kernel to the plain form's order of evaluations.
TEST_F(Implicit, KernelGivesThePlainFormsMeshForEveryKindOfTree) {
  TMesh* coded = LoadMesh(R"(<Mesh><Producers><MeshImplicit><Functions>
      <ImplicitCombine Kind="0" Blend="0.4"><Functions>
        <ImplicitPrimitive Name="Ring" Kind="1" RingRadius="0.6" TubeRadius="0.25"/>
        <ImplicitExpression Position="0.3 0 0">
          <Expression>Ring.TubeRadius = Ring.TubeRadius + 0.0000001; return X * X + Y * Y + Z * Z - 0.25;</Expression>
        </ImplicitExpression>
      </Functions></ImplicitCombine></Functions></MeshImplicit></Producers></Mesh>)");
  ASSERT_NE(coded, nullptr);
  auto* codedRoot = static_cast<TImplicitCombine*>(static_cast<TMeshImplicit*>(coded->Producers->At(0))->Functions->At(0));
  auto* ring = static_cast<TImplicitPrimitive*>(codedRoot->Functions->At(0));
  // reset restores the tube radius before each run. Since the expression grows the radius at every
  // evaluation, any difference in which points are evaluated, or in their order, changes the
  // surface.
  EXPECT_GT(ExpectSameMesh(codedRoot, 0.05f, 100, {}, [&] { ring->TubeRadius = 0.25f; }), 1000u) << "code field";
  // The radius grew, so the expression ran.
  EXPECT_GT(ring->TubeRadius, 0.251f) << "the code ran";
  coded->Destroy();

  struct TCase {
    const char* Name;
    // Each case builds a fresh tree, destroyed after its comparison.
    TImplicitFunction* (*Make)();
  };
  const TCase cases[] = {
      {"another class below a union",
       []() -> TImplicitFunction* {
         TImplicitCombine* c = Combine(0, 0.5f);
         Primitive(0, c->Functions);
         Probe(0.3f, c->Functions);
         return c;
       }},
      {"union and difference of one function",
       []() -> TImplicitFunction* {
         TImplicitCombine* outer = Combine(2, 0.3f);
         Sphere({0.2f, 0, 0}, 0.8f, Combine(0, 1, outer->Functions)->Functions);
         // The outer difference has one member, a union of one sphere, so both combine kinds meet
         // a single member.
         return outer;
       }},
      {"union with an intersection of one, a union of none and a kind outside the table",
       []() -> TImplicitFunction* {
         TImplicitCombine* c = Combine(0, 0.2f);
         TImplicitCombine* inner = Combine(0, 0.2f, c->Functions);
         Primitive(2, inner->Functions)->Scale = {0.7f, 0.7f, 0.7f};
         Primitive(0, Combine(1, 0.2f, inner->Functions)->Functions);
         TImplicitCombine* other = Combine(0, 0.1f, c->Functions);
         Combine(0, 0.1f, other->Functions);
         // Kind 9 lies outside the combine kinds; CombinationValues shows it yields ImplicitEmpty.
         Combine(9, 0.1f, other->Functions);
         Primitive(0, other->Functions);
         return c;
       }},
      {"warps: bend by 0, none, kind outside the table, without a function",
       []() -> TImplicitFunction* {
         TImplicitCombine* c = Combine(0, 0.3f);
         // The bend's Amount is left unset, and kind 7, outside the warp kinds, leaves points
         // unmoved, as WarpsMoveThePoint shows.
         auto* bend = Make<TImplicitWarp>(c->Functions);
         bend->Kind = 1;
         auto* odd = Make<TImplicitWarp>(bend->Functions);
         odd->Kind = 7;
         odd->Amount = 3;
         Torus(0.6f, 0.2f, odd->Functions)->Rotation = {0.2f, 0, 0.1f};
         TImplicitCombine* rest = Combine(0, 0.3f, c->Functions);
         Make<TImplicitWarp>(rest->Functions);
         Primitive(5, rest->Functions);
         return c;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TImplicitFunction* root = c.Make();
    // More than 100 triangles each, so every tree reaches a real surface.
    EXPECT_GT(ExpectSameMesh(root, 0.04f, 100), 100u);
    root->Destroy();
  }
}

}  // namespace
