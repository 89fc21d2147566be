// The continuation polygonizer's kernel. The walk, the numbering of vertices and every value are
// fixed (a test holds this kernel to a plain form with chained hash slots, bit for bit); a field
// whose code runs is also evaluated in the plain form's order. Speed comes from the bookkeeping
// and the field:
// - corners are records in one array, shared by index between the cubes that meet at them, and
//   each holds the vertices on its edges and the visited mark of the cube it is corner 0 of, so
//   edges and cubes need no tables: only a new cube's new corners are looked up;
// - the lattice is stored in bricks of 8^3 points, so a lookup is mostly an index into the brick
//   used last;
// - the tables stay with the thread between productions, so a walk allocates nothing once they
//   have grown to its surface;
// - a tree of the built-in functions is flattened (implicit/field.h) and evaluated without
//   virtual calls, and the walk is compiled for it; such a field has no side effects, so its
//   vertices are bisected after the walk, eight side by side (Place).
//
// Sections: the workspace and its bricks; the tetrahedra and faces; the walk; Polygonize.
#include "implicit/polygonizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "implicit/field.h"
#include "implicit/implicit.h"

float TImpRandom::Around(float base, float range) {
  Seed = Seed * 134775813u + 1u;
  float value = static_cast<float>(static_cast<double>(Seed) * 2.3283064365386963e-10);
  if (!(value < 1.0f)) value = 0x1.fffffep-1f;
  return base + range * (2.0f * value - 1.0f);
}

namespace {

// ---- the workspace and its bricks

struct TCorner {
  float X, Y, Z, Value;
  // The vertex on the lattice edge from this point to its upper neighbour in each of the seven
  // directions the tetrahedra use, or -1: edges need no table of their own.
  int32_t Edge[7];
  // The cube of which this point is corner 0 has been visited.
  int32_t Visited;
};

// A vertex still to be placed: the corners of its edge, the first as Converge takes it.
struct TEdgeEnds {
  int32_t First, Second;
};

struct TCube {
  int32_t I, J, K;
  int32_t Corners[8];  // indexes into the workspace's corners
};

// The lattice is stored in bricks of 8 x 8 x 8 points holding corner indexes (-1 for none),
// found by brick coordinates in a small open-addressing table. Points of one neighbourhood share
// a brick, and the walk mostly stays in the brick it used last, which is kept at hand.
constexpr int32_t BrickBits = 3;
constexpr int32_t BrickSide = 1 << BrickBits;
struct TBrick {
  int32_t I, J, K;
  int32_t Corner[BrickSide * BrickSide * BrickSide];
};

// What one polygonization needs besides its output. Kept by the thread between productions,
// so a walk allocates nothing once the tables have grown to the surfaces it meets.
struct TWorkspace {
  struct TBrickSlot {
    int32_t I, J, K;
    int32_t Brick;  // index into Bricks, -1 for an empty slot
  };
  std::vector<TCorner> Corners;
  std::vector<TCube> Cubes;
  std::vector<TEdgeEnds> Pending;
  std::vector<std::unique_ptr<TBrick>> Bricks;  // the first UsedBricks are this walk's
  int32_t UsedBricks = 0;
  std::vector<TBrickSlot> BrickTable = std::vector<TBrickSlot>(256, TBrickSlot{0, 0, 0, -1});
  bool Busy = false;

  void Begin() {
    Corners.clear();
    Cubes.clear();
    Pending.clear();
    std::fill(BrickTable.begin(), BrickTable.end(), TBrickSlot{0, 0, 0, -1});
    UsedBricks = 0;
  }
  // Gives back memory a very large surface took, so that one such production does not hold it
  // for the rest of the run.
  void End() {
    constexpr size_t KeepCorners = 1 << 20, KeepBricks = 2048;
    if (Corners.capacity() > KeepCorners) std::vector<TCorner>().swap(Corners);
    if (Cubes.capacity() > KeepCorners) std::vector<TCube>().swap(Cubes);
    if (Pending.capacity() > KeepCorners) std::vector<TEdgeEnds>().swap(Pending);
    if (Bricks.size() > KeepBricks) {
      Bricks.clear();
      BrickTable.assign(256, TBrickSlot{0, 0, 0, -1});
    }
    UsedBricks = std::min(UsedBricks, int32_t(Bricks.size()));
  }

  TBrickSlot* Probe(int32_t i, int32_t j, int32_t k) {
    uint32_t mask = uint32_t(BrickTable.size() - 1);
    uint32_t h = uint32_t(i) * 0x8da6b343u ^ uint32_t(j) * 0xd8163841u ^ uint32_t(k) * 0xcb1ab31fu;
    for (uint32_t slot = (h ^ h >> 15) & mask;; slot = (slot + 1) & mask) {
      TBrickSlot* s = &BrickTable[slot];
      if (s->Brick < 0 || (s->I == i && s->J == j && s->K == k)) return s;
    }
  }

  TBrick* FindBrick(int32_t i, int32_t j, int32_t k) {
    TBrickSlot* s = Probe(i, j, k);
    if (s->Brick >= 0) return Bricks[size_t(s->Brick)].get();
    if (UsedBricks == int32_t(Bricks.size())) Bricks.push_back(std::make_unique<TBrick>());
    TBrick* brick = Bricks[size_t(UsedBricks)].get();
    brick->I = i;
    brick->J = j;
    brick->K = k;
    std::fill(std::begin(brick->Corner), std::end(brick->Corner), -1);
    *s = {i, j, k, UsedBricks++};
    if (size_t(UsedBricks) * 2 > BrickTable.size()) {
      BrickTable.assign(BrickTable.size() * 2, TBrickSlot{0, 0, 0, -1});
      for (int32_t b = 0; b < UsedBricks; ++b) {
        const TBrick* each = Bricks[size_t(b)].get();
        *Probe(each->I, each->J, each->K) = {each->I, each->J, each->K, b};
      }
    }
    return brick;
  }
};

// ---- the tetrahedra and faces

// Corner n of a cube is the lattice point (i + bit 2, j + bit 1, k + bit 0): numeric order of
// corner numbers is the lattice order of their points, so the lower end of an edge is its
// smaller corner number.
constexpr int32_t DirectionOf(int32_t low, int32_t high) {
  int32_t code = ((high >> 2 & 1) - (low >> 2 & 1) + 1) * 9 + ((high >> 1 & 1) - (low >> 1 & 1) + 1) * 3 +
                 ((high & 1) - (low & 1) + 1);
  // The seven differences the tetrahedra's edges have: (0,0,1) (0,1,0) (1,0,0) (0,1,-1)
  // (1,0,-1) (1,-1,0) (1,1,-1).
  switch (code) {
    case 14: return 0;
    case 16: return 1;
    case 22: return 2;
    case 15: return 3;
    case 21: return 4;
    case 19: return 5;
    case 24: return 6;
    default: return -1;
  }
}

// The six tetrahedra of a cube, corners a, b, c, d.
constexpr int8_t Tetrahedra[6][4] = {{0, 2, 4, 1}, {6, 2, 1, 4}, {6, 2, 3, 1},
                                     {6, 4, 1, 5}, {6, 1, 3, 5}, {6, 3, 7, 5}};

// Each tetrahedron's edges ab, ac, ad, bc, bd, cd, in the order that numbers new vertices: the
// two cube corners (as converged, first end first), the lower one and the direction.
struct TTetEdge {
  int8_t A, B, Low, Direction;
};
struct TTetEdges {
  TTetEdge Edge[6][6];
};
constexpr TTetEdges MakeTetEdges() {
  TTetEdges t{};
  constexpr int8_t Ends[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (int32_t tet = 0; tet < 6; ++tet)
    for (int32_t e = 0; e < 6; ++e) {
      int8_t a = Tetrahedra[tet][Ends[e][0]], b = Tetrahedra[tet][Ends[e][1]];
      int8_t low = a < b ? a : b, high = a < b ? b : a;
      t.Edge[tet][e] = {a, b, low, int8_t(DirectionOf(low, high))};
    }
  return t;
}
constexpr TTetEdges TetEdges = MakeTetEdges();
static_assert([] {
  for (const auto& tet : TetEdges.Edge)
    for (const TTetEdge& e : tet)
      if (e.Direction < 0) return false;
  return true;
}());

// Triangles of a tetrahedron by the sign index of its corners a, b, c, d (8, 4, 2, 1), as
// edge numbers: 1 ab, 2 ac, 3 ad, 4 bc, 5 bd, 6 cd.
constexpr int8_t TetTriangles[16][6] = {
    {0, 0, 0, 0, 0, 0}, {5, 6, 3, 0, 0, 0}, {2, 6, 4, 0, 0, 0}, {3, 5, 4, 3, 4, 2},
    {1, 4, 5, 0, 0, 0}, {3, 1, 4, 3, 4, 6}, {1, 2, 6, 1, 6, 5}, {1, 2, 3, 0, 0, 0},
    {1, 3, 2, 0, 0, 0}, {1, 5, 6, 1, 6, 2}, {1, 3, 6, 1, 6, 4}, {1, 5, 4, 0, 0, 0},
    {3, 2, 4, 3, 4, 5}, {6, 2, 4, 0, 0, 0}, {5, 3, 6, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};

struct TFace {
  int8_t DI, DJ, DK;
  int8_t Corners[4];
  int8_t Bit;
  uint8_t Mask;  // the face's corners as bits of a cube's sign mask
};
constexpr TFace Faces[6] = {{-1, 0, 0, {0, 1, 2, 3}, 2, 0x0f}, {1, 0, 0, {4, 5, 6, 7}, 2, 0xf0},
                            {0, -1, 0, {0, 1, 4, 5}, 1, 0x33}, {0, 1, 0, {2, 3, 6, 7}, 1, 0xcc},
                            {0, 0, -1, {0, 2, 4, 6}, 0, 0x55}, {0, 0, 1, {1, 3, 5, 7}, 0, 0xaa}};

// ---- the walk

// The field as the tree evaluates it, for trees that do not flatten.
struct TTreeField {
  static constexpr bool Pure = false;
  TImplicitFunction* Function;
  float Evaluate(float x, float y, float z) const { return Function->Evaluate(x, y, z); }
};

template <typename TField>
class TProcess {
 public:
  TProcess(const TField& field, const TImpSettings& settings, TWorkspace& work, TImpMesh& out)
      : Field(field), Size(settings.CubeSize), Delta(settings.CubeSize / 100.0f), Bounds(settings.Bounds),
        MaxVertices(settings.MaxVertices), Work(work), Corners(work.Corners), Out(out) {}

  TImpOutcome Run(float x, float y, float z) {
    TImpOutcome outcome = Walk(x, y, z);
    if constexpr (TField::Pure) Place();
    return outcome;
  }

 private:
  TImpOutcome Walk(float x, float y, float z) {
    TVector3 in, out;
    float inValue, outValue;
    bool foundIn = Find(true, x, y, z, in, inValue);
    bool foundOut = Find(false, x, y, z, out, outValue);
    if (!foundIn || !foundOut) return ImpNoSurface;
    Start = Converge(in, out, inValue);

    TCube first{0, 0, 0, {}};
    for (int32_t n = 0; n < 8; ++n) first.Corners[n] = SetCorner(n >> 2 & 1, n >> 1 & 1, n & 1);
    Corners[size_t(first.Corners[0])].Visited = 1;
    std::vector<TCube>& cubes = Work.Cubes;
    cubes.push_back(first);
    while (!cubes.empty()) {
      TCube c = cubes.back();
      uint32_t signs = 0;
      for (int32_t n = 0; n < 8; ++n) signs |= uint32_t(Corners[size_t(c.Corners[n])].Value > 0.0f) << n;
      for (int32_t t = 0; t < 6; ++t)
        if (!DoTet(c, signs, t)) return ImpVertexLimit;
      cubes.pop_back();
      for (const TFace& f : Faces) TestFace(c, signs, f);
    }
    return ImpComplete;
  }

  const TField& Field;
  float Size, Delta;
  int32_t Bounds, MaxVertices;
  TWorkspace& Work;
  std::vector<TCorner>& Corners;
  TImpMesh& Out;
  TVector3 Start{};
  TImpRandom Random;
  int32_t VertexCount = 0;
  TBrick* Brick = nullptr;  // the brick used last
  int32_t BrickI = 0, BrickJ = 0, BrickK = 0;

  float Evaluate(const TVector3& p) const { return Field.Evaluate(p.X, p.Y, p.Z); }

  bool Find(bool positive, float x, float y, float z, TVector3& p, float& value) {
    float range = Size;
    for (int32_t n = 0; n < 10001; ++n) {
      p.X = Random.Around(x, range * 0.5f);
      p.Y = Random.Around(y, range * 0.5f);
      p.Z = Random.Around(z, range * 0.5f);
      value = Evaluate(p);
      if ((value > 0.0f) == positive) return true;
      range = range * 1.0005f;
    }
    return false;
  }

  TVector3 Converge(const TVector3& p1, const TVector3& p2, float w) const {
    TVector3 pos = p1, neg = p2;
    if (!(w >= 0.0f)) {
      pos = p2;
      neg = p1;
    }
    for (int32_t n = 0;; ++n) {
      TVector3 m = {(pos.X + neg.X) * 0.5f, (pos.Y + neg.Y) * 0.5f, (pos.Z + neg.Z) * 0.5f};
      if (n == 10) return m;
      if (Evaluate(m) > 0.0f)
        pos = m;
      else
        neg = m;
    }
  }

  TVector3 Normal(const TVector3& v) const {
    float f0 = Evaluate(v);
    TVector3 n = {Field.Evaluate(v.X + Delta, v.Y, v.Z) - f0, Field.Evaluate(v.X, v.Y + Delta, v.Z) - f0,
                  Field.Evaluate(v.X, v.Y, v.Z + Delta) - f0};
    float length = std::sqrt(n.X * n.X + n.Y * n.Y + n.Z * n.Z);
    if (length != 0.0f) {
      float s = 1.0f / length;
      n = {n.X * s, n.Y * s, n.Z * s};
    }
    return n;
  }

  // The lattice point's entry in its brick: a corner index or -1.
  int32_t* Slot(int32_t i, int32_t j, int32_t k) {
    int32_t bi = i >> BrickBits, bj = j >> BrickBits, bk = k >> BrickBits;
    if (!Brick || bi != BrickI || bj != BrickJ || bk != BrickK) {
      Brick = Work.FindBrick(bi, bj, bk);
      BrickI = bi;
      BrickJ = bj;
      BrickK = bk;
    }
    constexpr int32_t m = BrickSide - 1;
    return &Brick->Corner[(i & m) << (2 * BrickBits) | (j & m) << BrickBits | (k & m)];
  }

  // The corner at a lattice point with an empty entry: the field is evaluated here, once per
  // lattice point.
  int32_t NewCorner(int32_t i, int32_t j, int32_t k, int32_t* slot) {
    TCorner c{Start.X + (float(i) - 0.5f) * Size,
              Start.Y + (float(j) - 0.5f) * Size,
              Start.Z + (float(k) - 0.5f) * Size,
              0.0f,
              {-1, -1, -1, -1, -1, -1, -1},
              0};
    c.Value = Field.Evaluate(c.X, c.Y, c.Z);
    int32_t index = int32_t(Corners.size());
    Corners.push_back(c);
    *slot = index;
    return index;
  }

  int32_t SetCorner(int32_t i, int32_t j, int32_t k) {
    int32_t* slot = Slot(i, j, k);
    return *slot >= 0 ? *slot : NewCorner(i, j, k, slot);
  }

  // The vertex on a tetrahedron's edge, made on first use; -1 when it would pass the vertex
  // limit.
  int32_t VertexId(const TCube& cube, const TTetEdge& edge) {
    int32_t id = Corners[size_t(cube.Corners[edge.Low])].Edge[edge.Direction];
    if (id >= 0) return id;
    id = VertexCount;
    if (id >= MaxVertices) return -1;
    ++VertexCount;
    Corners[size_t(cube.Corners[edge.Low])].Edge[edge.Direction] = id;
    // A pure field's vertices are placed after the walk, many at a time (Place).
    if constexpr (TField::Pure) {
      Work.Pending.push_back({cube.Corners[edge.A], cube.Corners[edge.B]});
      return id;
    }
    const TCorner& c1 = Corners[size_t(cube.Corners[edge.A])];
    const TCorner& c2 = Corners[size_t(cube.Corners[edge.B])];
    TVector3 v = Converge({c1.X, c1.Y, c1.Z}, {c2.X, c2.Y, c2.Z}, c1.Value);
    TVector3 normal = Normal(v);
    Out.Vertices.push_back(v);
    Out.Normals.push_back(normal);
    return id;
  }

  // Converge and Normal for every pending vertex. The walk depends only on the signs at the
  // corners, so the positions can wait for it; vertices are then bisected eight side by side, in
  // two groups of lanes, without branches, where one bisection would wait on each value in turn
  // and mispredict every other step. The arithmetic per vertex is Converge's and Normal's.
  void Place() {
    const std::vector<TEdgeEnds>& pending = Work.Pending;
    size_t count = pending.size();
    Out.Vertices.resize(count);
    Out.Normals.resize(count);
    constexpr size_t Lanes = ImpLaneCount, Groups = 2, Block = Lanes * Groups;
    for (size_t base = 0; base < count; base += Block) {
      TImpLanes posX[Groups], posY[Groups], posZ[Groups], negX[Groups], negY[Groups], negZ[Groups];
      for (size_t g = 0; g < Groups; ++g)
        for (size_t l = 0; l < Lanes; ++l) {
          size_t v = base + g * Lanes + l;
          const TEdgeEnds& e = pending[v < count ? v : base];
          const TCorner& c1 = Corners[size_t(e.First)];
          const TCorner& c2 = Corners[size_t(e.Second)];
          bool firstPositive = c1.Value >= 0.0f;
          const TCorner& pos = firstPositive ? c1 : c2;
          const TCorner& neg = firstPositive ? c2 : c1;
          posX[g][l] = pos.X;
          posY[g][l] = pos.Y;
          posZ[g][l] = pos.Z;
          negX[g][l] = neg.X;
          negY[g][l] = neg.Y;
          negZ[g][l] = neg.Z;
        }
      TImpLanes mx[Groups], my[Groups], mz[Groups];
      for (int32_t n = 0;; ++n) {
        for (size_t g = 0; g < Groups; ++g) {
          mx[g] = (posX[g] + negX[g]) * 0.5f;
          my[g] = (posY[g] + negY[g]) * 0.5f;
          mz[g] = (posZ[g] + negZ[g]) * 0.5f;
        }
        if (n == 10) break;
        for (size_t g = 0; g < Groups; ++g) {
          TImpMask positive = Field.Evaluate(mx[g], my[g], mz[g]) > 0.0f;
          posX[g] = ImpSelect(positive, mx[g], posX[g]);
          posY[g] = ImpSelect(positive, my[g], posY[g]);
          posZ[g] = ImpSelect(positive, mz[g], posZ[g]);
          negX[g] = ImpSelect(positive, negX[g], mx[g]);
          negY[g] = ImpSelect(positive, negY[g], my[g]);
          negZ[g] = ImpSelect(positive, negZ[g], mz[g]);
        }
      }
      for (size_t g = 0; g < Groups; ++g) {
        TImpLanes f0 = Field.Evaluate(mx[g], my[g], mz[g]);
        TImpLanes nx = Field.Evaluate(mx[g] + Delta, my[g], mz[g]) - f0;
        TImpLanes ny = Field.Evaluate(mx[g], my[g] + Delta, mz[g]) - f0;
        TImpLanes nz = Field.Evaluate(mx[g], my[g], mz[g] + Delta) - f0;
        for (size_t l = 0; l < Lanes; ++l) {
          size_t v = base + g * Lanes + l;
          if (v >= count) break;
          TVector3 n = {nx[l], ny[l], nz[l]};
          float length = std::sqrt(n.X * n.X + n.Y * n.Y + n.Z * n.Z);
          if (length != 0.0f) {
            float s = 1.0f / length;
            n = {n.X * s, n.Y * s, n.Z * s};
          }
          Out.Vertices[v] = {mx[g][l], my[g][l], mz[g][l]};
          Out.Normals[v] = n;
        }
      }
    }
  }

  bool DoTet(const TCube& cube, uint32_t signs, int32_t tet) {
    const int8_t* corner = Tetrahedra[tet];
    uint32_t index = (signs >> corner[0] & 1) << 3 | (signs >> corner[1] & 1) << 2 | (signs >> corner[2] & 1) << 1 |
                     (signs >> corner[3] & 1);
    if (index == 0 || index == 15) return true;
    int32_t e[7] = {0, 0, 0, 0, 0, 0, 0};
    for (int32_t n = 0; n < 6; ++n) {
      const TTetEdge& edge = TetEdges.Edge[tet][n];
      if ((signs >> edge.A & 1) == (signs >> edge.B & 1)) continue;
      e[n + 1] = VertexId(cube, edge);
      if (e[n + 1] < 0) return false;
    }
    const int8_t* t = TetTriangles[index];
    Out.Triangles.push_back({e[t[0]], e[t[1]], e[t[2]]});
    if (t[3]) Out.Triangles.push_back({e[t[3]], e[t[4]], e[t[5]]});
    return true;
  }

  void TestFace(const TCube& old, uint32_t signs, const TFace& face) {
    uint32_t on = signs & face.Mask;
    if (on == 0 || on == face.Mask) return;
    int32_t i = old.I + face.DI, j = old.J + face.DJ, k = old.K + face.DK;
    if (std::abs(i) > Bounds || std::abs(j) > Bounds || std::abs(k) > Bounds) return;
    // A cube is marked visited on its corner 0. Across a face in a positive direction that
    // corner is shared with the old cube; otherwise it is the first corner the new cube makes.
    int32_t first;
    if (face.DI + face.DJ + face.DK > 0) {
      first = old.Corners[1 << face.Bit];
      if (Corners[size_t(first)].Visited) return;
    } else {
      int32_t* slot = Slot(i, j, k);
      if (*slot >= 0 && Corners[size_t(*slot)].Visited) return;
      first = *slot >= 0 ? *slot : NewCorner(i, j, k, slot);
    }
    Corners[size_t(first)].Visited = 1;
    TCube cube{i, j, k, {first, -1, -1, -1, -1, -1, -1, -1}};
    for (int32_t n = 0; n < 4; ++n) cube.Corners[face.Corners[n] ^ (1 << face.Bit)] = old.Corners[face.Corners[n]];
    for (int32_t n = 1; n < 8; ++n)
      if (cube.Corners[n] < 0) cube.Corners[n] = SetCorner(i + (n >> 2 & 1), j + (n >> 1 & 1), k + (n & 1));
    Work.Cubes.push_back(cube);
  }
};

template <typename TField>
TImpOutcome Walk(const TField& field, const TImpSettings& settings, TWorkspace& work, float x, float y, float z,
                 TImpMesh& out) {
  work.Begin();
  TProcess<TField> process(field, settings, work, out);
  TImpOutcome outcome = process.Run(x, y, z);
  work.End();
  return outcome;
}

}  // namespace

// ---- Polygonize

TImpOutcome Polygonize(TImplicitFunction* function, const TImpSettings& settings, float x, float y, float z,
                       TImpMesh& out) {
  out.Clear();
  // A lattice needs a positive finite step; anything else has no surface to walk.
  if (!(settings.CubeSize > 0.0f) || !std::isfinite(settings.CubeSize)) return ImpNoSurface;
  thread_local TWorkspace shared;
  // A field's code could start another polygonization; that one works in tables of its own.
  std::unique_ptr<TWorkspace> own;
  TWorkspace* work = &shared;
  if (shared.Busy) {
    own = std::make_unique<TWorkspace>();
    work = own.get();
  }
  work->Busy = true;
#if ORVA_SMALL_CODE
  // The size build walks every field as its tree evaluates it: the same mesh, more slowly.
  TImpOutcome outcome = Walk(TTreeField{function}, settings, *work, x, y, z, out);
#else
  thread_local TImpField flat;
  TImpOutcome outcome;
  TImpField nested;
  TImpField& field = work == &shared ? flat : nested;
  if (!field.Compile(function))
    outcome = Walk(TTreeField{function}, settings, *work, x, y, z, out);
  // A lone torus or sphere gets a walk compiled for it.
  else if (field.IsTorus())
    outcome = Walk(TImpPrimitiveField<TImpField::OpTorus>{field.Root()}, settings, *work, x, y, z, out);
  else if (field.IsSphere())
    outcome = Walk(TImpPrimitiveField<TImpField::OpSphere>{field.Root()}, settings, *work, x, y, z, out);
  else
    outcome = Walk(field, settings, *work, x, y, z, out);
#endif
  work->Busy = false;
  return outcome;
}
