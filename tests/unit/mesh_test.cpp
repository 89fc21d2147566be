/*
 * Tests mesh building. A TMesh is made under the fixture's Holder list and given a stack of
 * producers. EnsureUpToDate runs them in order: generators such as box and sphere fill the arrays,
 * and modifiers such as noise and expression change them. Helper checks confirm that indices stay
 * below the vertex count and that closed meshes face outward. The cases cover exact vertex
 * layouts, the 65,536-vertex limit, counts that cannot be built, rebuilding only after a producer
 * changes, and the fatal error when a modifier has no mesh below it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/command.h"
#include "expr/expression.h"
#include "models/mesh.h"
#include "app/startup.h"

namespace {

class Meshes : public ::testing::Test {
 public:
  // Started once for the whole suite.
  static void SetUpTestSuite() { StartEngine(false); }

  TNuComponentList Holder;  // destroys what a test made

  TMesh* MeshWith(std::initializer_list<TMeshProducer*> producers) {
    TMesh* mesh = static_cast<TMesh*>(CreateComponent(&TMesh::Class, &Holder));
    // Producers are added after the mesh is created; EnsureUpToDate then builds from them in the
    // order given.
    for (TMeshProducer* p : producers) AddComponent(mesh->Producers, p);
    mesh->EnsureUpToDate();
    return mesh;
  }
  template <typename T>
  static T* Make() {
    // Made without a parent; MeshWith then adds it to a mesh's Producers list.
    return static_cast<T*>(CreateComponent(&T::Class, nullptr));
  }
  static TMeshSphere* Sphere(int32_t levels, int32_t slices) {
    auto* s = Make<TMeshSphere>();
    s->Levels = levels;
    s->Slices = slices;
    return s;
  }
  static TMeshBox* Box(int32_t x, int32_t y) {
    auto* b = Make<TMeshBox>();
    b->XCount = x;
    b->YCount = y;
    return b;
  }
};

TVector3 Cross(const TVector3& u, const TVector3& w) {
  // Cross product u x w; by the right-hand rule its direction gives the side a triangle faces.
  return {u.Y * w.Z - u.Z * w.Y, u.Z * w.X - u.X * w.Z, u.X * w.Y - u.Y * w.X};
}

// Every index addresses a vertex of the mesh.
void ExpectIndicesInRange(const TMesh* mesh) {
  // ASSERT stops at the first bad index, so one wrong mesh does not flood the output.
  ASSERT_EQ(mesh->IndexCount % 3, 0);
  for (int32_t i = 0; i < mesh->IndexCount; ++i) ASSERT_LT(mesh->Indices[i], mesh->VertexCount) << "index " << i;
}

// For a closed mesh around the origin: every non-degenerate triangle is counter-clockwise seen
// from outside.
void ExpectFacingOutward(const TMesh* mesh) {
  for (int32_t t = 0; t < mesh->IndexCount; t += 3) {
    const TVector3& a = mesh->Vertices[mesh->Indices[t]];
    const TVector3& b = mesh->Vertices[mesh->Indices[t + 1]];
    const TVector3& c = mesh->Vertices[mesh->Indices[t + 2]];
    TVector3 u, w, centre;
    VectorSub(b, a, u);
    // u = b - a and w = c - b, so their cross product points out of the front of a
    // counter-clockwise triangle.
    VectorSub(c, b, w);
    TVector3 n = Cross(u, w);
    // Near-zero-area triangles, such as slivers at a sphere pole, have no reliable direction and
    // are skipped.
    if (VectorLength(n) < 1e-6f) continue;
    centre = {(a.X + b.X + c.X) / 3, (a.Y + b.Y + c.Y) / 3, (a.Z + b.Z + c.Z) / 3};
    // For a closed shape around the origin, an outward normal points the same way as the
    // triangle's centre seen from the origin.
    EXPECT_GT(VectorDot(n, centre), 0.0f) << "triangle " << t / 3 << " faces inward";
  }
}

TEST_F(Meshes, GridOfNoSubdivisionIsOneQuad) {
  TMesh* grid = MeshWith({});
  // BuildGrid(0, 0) gives one quad spanning -0.5 to 0.5, with every normal along +Z.
  grid->BuildGrid(0, 0);
  ASSERT_EQ(grid->VertexCount, 4);
  ASSERT_EQ(grid->IndexCount, 6);
  const float positions[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
  const float coords[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(grid->Vertices[i].X, positions[i][0]);
    EXPECT_EQ(grid->Vertices[i].Y, positions[i][1]);
    EXPECT_EQ(grid->Vertices[i].Z, 0.0f);
    EXPECT_EQ(grid->TexCoords[i].X, coords[i][0]);
    EXPECT_EQ(grid->TexCoords[i].Y, coords[i][1]);
    EXPECT_EQ(grid->Normals[i].X, 0.0f);
    EXPECT_EQ(grid->Normals[i].Y, 0.0f);
    EXPECT_EQ(grid->Normals[i].Z, 1.0f);
  }
  // Two triangles that share edge 1-2, both counter-clockwise seen from +Z.
  const uint16_t triangles[6] = {0, 1, 2, 1, 3, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(grid->Indices[i], triangles[i]);
}

TEST_F(Meshes, GridRowsSkipTheLastVertexOfEachRow) {
  TMesh* grid = MeshWith({});
  grid->BuildGrid(2, 1);  // 4 vertices per row, 3 rows
  ASSERT_EQ(grid->VertexCount, 12);
  // 3 quads across times 2 rows of quads, each quad being two triangles of three indices.
  ASSERT_EQ(grid->IndexCount, 3 * 2 * 3 * 2);
  // The first quad of the second row starts at vertex 4, not 3.
  EXPECT_EQ(grid->Indices[18], 4);
  EXPECT_EQ(grid->Indices[19], 5);
  // Quad 3, the first of the second row, begins at index 3 * 6 = 18: vertex 4, its right neighbour
  // 5, and vertex 8 above it.
  EXPECT_EQ(grid->Indices[20], 8);
  // Vertex 11, the last of the top row, is the (+0.5, +0.5) corner.
  EXPECT_FLOAT_EQ(grid->Vertices[11].X, 0.5f);
  EXPECT_FLOAT_EQ(grid->Vertices[11].Y, 0.5f);
  ExpectIndicesInRange(grid);
}

TEST_F(Meshes, AllocateKeepsArraysOfTheSameSizes) {
  TMesh* mesh = MeshWith({});
  // The second argument counts triangles (4 gives IndexCount 12); the flag asks for texture
  // coordinates.
  mesh->Allocate(10, 4, true);
  TVector3* vertices = mesh->Vertices;
  mesh->Vertices[3] = {1, 2, 3};
  mesh->Allocate(10, 4, true);
  // The same sizes keep the old arrays and their contents instead of reallocating.
  EXPECT_EQ(mesh->Vertices, vertices);
  EXPECT_EQ(mesh->Vertices[3].Y, 2.0f);
  // Without the flag, the texture coordinates are dropped.
  mesh->Allocate(10, 4, false);
  EXPECT_EQ(mesh->TexCoords, nullptr);
  EXPECT_EQ(mesh->IndexCount, 12);
  mesh->FreeArrays();
  EXPECT_EQ(mesh->Vertices, nullptr);
  EXPECT_EQ(mesh->Normals, nullptr);
  EXPECT_EQ(mesh->Indices, nullptr);
  EXPECT_EQ(mesh->VertexCount, 0);
  EXPECT_EQ(mesh->IndexCount, 0);
}

TEST_F(Meshes, DefaultBoxHasOutwardAxisNormals) {
  TMesh* box = MeshWith({Box(0, 0)});
  // Six faces, each with its own four vertices and two triangles, so faces share no vertices and
  // keep separate normals.
  ASSERT_EQ(box->VertexCount, 24);
  ASSERT_EQ(box->IndexCount, 36);
  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(box->Vertices[i].X, corners[i][0]);
    EXPECT_EQ(box->Vertices[i].Y, corners[i][1]);
    EXPECT_EQ(box->Vertices[i].Z, 1.0f);
  }
  // Counts vertices per axis and sign; each of the six faces must contribute exactly four.
  int perAxis[3][2] = {};
  for (int32_t i = 0; i < box->VertexCount; ++i) {
    const TVector3& n = box->Normals[i];
    const float c[3] = {n.X, n.Y, n.Z};
    int axis = -1;
    for (int k = 0; k < 3; ++k)
      if (std::fabs(c[k]) > 0.999f) axis = k;
    ASSERT_GE(axis, 0) << "normal " << i << " is not along an axis";
    const float p[3] = {box->Vertices[i].X, box->Vertices[i].Y, box->Vertices[i].Z};
    EXPECT_NEAR(p[axis], c[axis], 1e-5f) << "vertex " << i << " is not on the face its normal names";
    // Slot 0 counts the negative face of the axis, slot 1 the positive one.
    ++perAxis[axis][c[axis] > 0];
  }
  for (auto& axis : perAxis) {
    EXPECT_EQ(axis[0], 4);
    EXPECT_EQ(axis[1], 4);
  }
  ExpectIndicesInRange(box);
  ExpectFacingOutward(box);
}

TEST_F(Meshes, SubdividedBoxKeepsFacesApart) {
  TMesh* box = MeshWith({Box(3, 2)});
  // Each face has (XCount + 2) x (YCount + 2) vertices and (XCount + 1) x (YCount + 1) quads: 5 x
  // 4 and 4 x 3 here.
  EXPECT_EQ(box->VertexCount, 6 * 5 * 4);
  EXPECT_EQ(box->IndexCount, 6 * 2 * 4 * 3 * 3);
  ExpectIndicesInRange(box);
  ExpectFacingOutward(box);
}

TEST_F(Meshes, SphereCountsAndOrientation) {
  TMesh* sphere = MeshWith({Sphere(10, 10)});
  // Levels - 2 rings of Slices + 1 vertices each (the seam vertex is repeated) plus two poles: 8 *
  // 11 + 2 = 90. The triangles are 7 gaps between rings * 10 * 2, plus 2 pole fans of 10, which
  // makes 160.
  EXPECT_EQ(sphere->VertexCount, 90);
  EXPECT_EQ(sphere->IndexCount, 160 * 3);
  ExpectIndicesInRange(sphere);
  ExpectFacingOutward(sphere);
  for (int32_t i = 0; i < sphere->VertexCount; ++i) {
    EXPECT_NEAR(VectorLength(sphere->Vertices[i]), 1.0f, 1e-5f);
    // On a unit sphere the normal equals the position, so their dot product is 1.
    EXPECT_NEAR(VectorDot(sphere->Normals[i], sphere->Vertices[i]), 1.0f, 1e-5f);
  }
}

TEST_F(Meshes, SphereOfThreeLevelsIsOneRingAndTwoPoles) {
  TMesh* sphere = MeshWith({Sphere(3, 4)});
  ASSERT_EQ(sphere->VertexCount, 7);
  ASSERT_EQ(sphere->IndexCount, 24);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sphere->Vertices[i].Z, 0.0f);
  // Vertex 4 repeats vertex 0 exactly, closing the seam of the ring.
  EXPECT_EQ(std::memcmp(&sphere->Vertices[4], &sphere->Vertices[0], sizeof(TVector3)), 0);
  // The poles come after the rings: the one at Z = -1 first, then the one at Z = 1.
  EXPECT_EQ(sphere->Vertices[5].Z, -1.0f);
  EXPECT_EQ(sphere->Vertices[6].Z, 1.0f);
  ExpectIndicesInRange(sphere);
  ExpectFacingOutward(sphere);
}

// Counts the producers cannot build give a built mesh with nothing in it: never an array
// overrun, and no rebuild at every use.
TEST_F(Meshes, UnbuildableCountsGiveAnEmptyBuiltMesh) {
  struct TCase {
    const char* Name;
    TMeshProducer* Producer;
  };
  // For the limit cases, Sphere(70000, 10) needs 69998 * 11 + 2 vertices and Box(103, 103) needs 6
  // * 105 * 105 = 66,150, both past 65,536.
  const TCase cases[] = {
      {"sphere of two levels", Sphere(2, 10)},     {"sphere of no levels", Sphere(0, 10)},
      {"sphere of negative levels", Sphere(-5, 10)}, {"sphere of no slices", Sphere(10, 0)},
      {"sphere of negative slices", Sphere(10, -3)}, {"sphere past 65,536 vertices", Sphere(70000, 10)},
      {"sphere of huge counts", Sphere(0x7fffffff, 0x7fffffff)}, {"box past 65,536 vertices", Box(103, 103)},
      {"box of huge counts", Box(0x7fffffff, 5)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMesh* mesh = MeshWith({c.Producer});
    // The arrays exist even though they are empty; the pointer kept here shows that the next
    // EnsureUpToDate does not build again.
    EXPECT_NE(mesh->Vertices, nullptr);
    EXPECT_EQ(mesh->VertexCount, 0);
    EXPECT_EQ(mesh->IndexCount, 0);
    TVector3* arrays = mesh->Vertices;
    mesh->EnsureUpToDate();
    EXPECT_EQ(mesh->Vertices, arrays) << "an empty result was rebuilt";
  }
}

TEST_F(Meshes, LargestMeshesThatFitUseEveryIndexBit) {
  TMesh* sphere = MeshWith({Sphere(6555, 9)});  // 6553 rings of 10 + 2 poles = 65,532
  EXPECT_EQ(sphere->VertexCount, 65532);
  ExpectIndicesInRange(sphere);
  TMesh* box = MeshWith({Box(102, 102)});  // 6 * 104 * 104 = 64,896
  EXPECT_EQ(box->VertexCount, 64896);
  ExpectIndicesInRange(box);
  ExpectFacingOutward(box);
}

TEST_F(Meshes, NegativeGridCountsAreTakenAsZero) {
  TMesh* grid = MeshWith({});
  // Negative counts act as 0: the same single quad as BuildGrid(0, 0).
  grid->BuildGrid(-4, -1);
  EXPECT_EQ(grid->VertexCount, 4);
  EXPECT_EQ(grid->IndexCount, 6);
  TMesh* box = MeshWith({Box(-2, -2)});
  // Box(-2, -2) builds the 24-vertex default box.
  EXPECT_EQ(box->VertexCount, 24);
}

TEST_F(Meshes, ScaleOfOneIsBitExactAndOtherScalesRenormalise) {
  TMesh* plain = MeshWith({Sphere(10, 10)});
  std::vector<TVector3> vertices(plain->Vertices, plain->Vertices + plain->VertexCount);
  std::vector<TVector3> normals(plain->Normals, plain->Normals + plain->VertexCount);
  // A scale of one must leave positions and normals unchanged bit for bit.
  plain->ApplyScale({1, 1, 1});
  EXPECT_EQ(std::memcmp(vertices.data(), plain->Vertices, vertices.size() * sizeof(TVector3)), 0);
  EXPECT_EQ(std::memcmp(normals.data(), plain->Normals, normals.size() * sizeof(TVector3)), 0);

  TMeshSphere* stretched = Sphere(10, 10);
  stretched->Scale = {2, 1, 1};
  TMesh* mesh = MeshWith({stretched});
  for (int32_t i = 0; i < mesh->VertexCount; ++i) {
    // The expected normal is the unscaled one with X doubled, then normalised again.
    TVector3 expected = {normals[i].X * 2, normals[i].Y, normals[i].Z};
    VectorNormalize(expected);
    EXPECT_FLOAT_EQ(mesh->Normals[i].X, expected.X);
    EXPECT_FLOAT_EQ(mesh->Normals[i].Y, expected.Y);
    EXPECT_FLOAT_EQ(mesh->Normals[i].Z, expected.Z);
    EXPECT_EQ(mesh->Vertices[i].X, vertices[i].X * 2);
  }
}

TEST_F(Meshes, NoiseDisplacesAlongItsAmplitudeAndMirrorsWhenSymmetric) {
  TMesh* reference = MeshWith({Sphere(8, 12)});
  auto* quiet = Make<TMeshNoise>();
  // Amplitude keeps its default, which the exact comparison below shows moves no vertex.
  quiet->NoiseScale = {3, 3, 3};
  TMesh* unchanged = MeshWith({Sphere(8, 12), quiet});
  for (int32_t i = 0; i < reference->VertexCount; ++i)
    EXPECT_EQ(std::memcmp(&reference->Vertices[i], &unchanged->Vertices[i], sizeof(TVector3)), 0);

  auto* noise = Make<TMeshNoise>();
  noise->NoiseScale = {2.5f, 2.5f, 2.5f};
  noise->Amplitude = {0.5f, 0.5f, 0.5f};
  // SymmetricX set to 255 turns on mirroring in X.
  noise->SymmetricX = 255;
  TMesh* bumpy = MeshWith({Sphere(8, 12), noise});
  bool moved = false;
  for (int32_t i = 0; i < bumpy->VertexCount; ++i) {
    moved |= std::fabs(VectorLength(bumpy->Vertices[i]) - 1.0f) > 1e-3f;
    EXPECT_NEAR(VectorLength(bumpy->Normals[i]), 1.0f, 1e-5f);
  }
  EXPECT_TRUE(moved);
  // With 12 slices, vertex k and vertex 6 - k of a ring are mirror images in X.
  for (int32_t ring = 0; ring < 6; ++ring)
    for (int32_t k = 0; k <= 6; ++k) {
      // Each ring of the 12-slice sphere holds 13 vertices because the seam vertex is repeated, so
      // ring r starts at r * 13.
      const TVector3& a = bumpy->Vertices[ring * 13 + k];
      const TVector3& b = bumpy->Vertices[ring * 13 + (6 - k)];
      EXPECT_NEAR(a.X, -b.X, 1e-5f);
      EXPECT_NEAR(a.Y, b.Y, 1e-5f);
    }
}

TEST_F(Meshes, ExpressionMovesEveryVertexAndRecomputesNormals) {
  auto* doubling = Make<TMeshExpression>();
  TNuComponentList* steps = doubling->Expression;
  // Refers to one element of the expression's Vertex property; element 2 is Z.
  auto ref = [&](int32_t element) {
    TPropertyValue value{};
    value.Ref = {doubling, FindPropertyByName(GetProperties(doubling), "Vertex"), element};
    return value;
  };
  // Creates one expression step of class cls and sets its named property from value.
  auto step = [&](const TNuClass* cls, const char* property, const TPropertyValue& value) {
    TNuComponent* s = CreateComponent(cls, steps);
    SetProperty(s, FindPropertyByName(GetProperties(s), property), &value);
  };
  // Vertex.Z = Vertex.Z * 2
  step(&TExpPropPtr::Class, "Target", ref(2));
  step(&TExpPropValue::Class, "Source", ref(2));
  TPropertyValue two{};
  two.Floats[0] = 2;
  step(&TExpConstant::Class, "Constant", two);
  // Read as a stack program, the steps are: target Z, value of Z, constant 2, multiply, then
  // assign the product to the target.
  static_cast<TExpOpBinary*>(CreateComponent(&TExpOpBinary::Class, steps))->Kind = OpMul;
  static_cast<TExpOpBinary*>(CreateComponent(&TExpOpBinary::Class, steps))->Kind = OpAssign;

  TMesh* reference = MeshWith({Box(1, 1)});
  TMesh* tall = MeshWith({Box(1, 1), doubling});
  // The expression changes positions only, so the counts and texture coordinates match the
  // unmodified box.
  ASSERT_EQ(tall->VertexCount, reference->VertexCount);
  for (int32_t i = 0; i < tall->VertexCount; ++i) {
    EXPECT_EQ(tall->Vertices[i].X, reference->Vertices[i].X);
    EXPECT_EQ(tall->Vertices[i].Z, reference->Vertices[i].Z * 2);
    EXPECT_EQ(tall->TexCoords[i].X, reference->TexCoords[i].X);
  }
  ExpectFacingOutward(tall);

  // Code that does nothing keeps the positions and recomputes the normals from the triangles:
  // the analytic normals of a coarse sphere give way to averaged face normals.
  auto* idle = Make<TMeshExpression>();
  TMesh* analytic = MeshWith({Sphere(4, 3)});
  TMesh* recomputed = MeshWith({Sphere(4, 3), idle});
  bool differs = false;
  for (int32_t i = 0; i < recomputed->VertexCount; ++i) {
    EXPECT_EQ(std::memcmp(&recomputed->Vertices[i], &analytic->Vertices[i], sizeof(TVector3)), 0);
    differs |= std::fabs(recomputed->Normals[i].Z - analytic->Normals[i].Z) > 1e-3f;
  }
  EXPECT_TRUE(differs);
}

TEST_F(Meshes, RebuildsOnlyWhenAProducerChanged) {
  TMeshSphere* sphere = Sphere(5, 6);
  TMesh* mesh = MeshWith({sphere});
  // An unchanged Vertices pointer shows that nothing was rebuilt without a change.
  TVector3* arrays = mesh->Vertices;
  mesh->EnsureUpToDate();
  EXPECT_EQ(mesh->Vertices, arrays);
  TPropertyValue value{};
  value.Integer = 7;
  // Setting Slices through SetProperty marks the producer list dirty; the rebuild that follows
  // clears MemberDirty again.
  SetProperty(sphere, FindPropertyByName(GetProperties(sphere), "Slices"), &value);
  mesh->EnsureUpToDate();
  // 3 rings of 8 vertices plus two poles: 26.
  EXPECT_EQ(mesh->VertexCount, 3 * 8 + 2);
  EXPECT_FALSE(mesh->Producers->MemberDirty);
}

TEST_F(Meshes, ProducersThatLeaveNothingKeepThePreviousMesh) {
  TMesh* mesh = MeshWith({Sphere(5, 6)});
  int32_t count = mesh->VertexCount;
  // Destroying the only producer and marking the list dirty forces a rebuild from an empty stack.
  mesh->Producers->At(0)->Destroy();
  mesh->Producers->MemberDirty = true;
  mesh->EnsureUpToDate();
  EXPECT_EQ(mesh->VertexCount, count);
}

TEST_F(Meshes, ModifierOnAnEmptyStackIsAFatalError) {
  // A modifier needs a mesh below it; with none, building exits with code 1 and a bad index
  // message.
  EXPECT_EXIT(MeshWith({Make<TMeshNoise>()}), ::testing::ExitedWithCode(1), "bad index");
}

}  // namespace
