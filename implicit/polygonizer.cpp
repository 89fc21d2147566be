// The continuation polygonizer's kernel. The walk, the order of evaluations and the numbering
// of vertices are fixed (a test holds this kernel to a plain form with chained hash slots);
// speed comes from the bookkeeping: flat open-addressing tables keyed by lattice point (and by
// edge direction for vertices), corners stored once in one array and shared by index between
// cubes, and a cube stack of plain records, so nothing is allocated per cube.
#include "implicit/polygonizer.h"

#include <cmath>
#include <cstdlib>

#include "implicit/implicit.h"

float TImpRandom::Around(float base, float range) {
  Seed = Seed * 134775813u + 1u;
  float value = static_cast<float>(static_cast<double>(Seed) * 2.3283064365386963e-10);
  if (!(value < 1.0f)) value = 0x1.fffffep-1f;
  return base + range * (2.0f * value - 1.0f);
}

namespace {

// A set of lattice keys (i, j, k, w) with an int32 value each; -1 marks an empty slot.
class TLatticeTable {
 public:
  struct TEntry {
    int32_t I, J, K, W;
    int32_t Value;
  };

  explicit TLatticeTable(int32_t capacity) { Reset(capacity); }

  // The entry holding the key, or the empty slot where it belongs (Value -1). Fill that slot
  // and call Filled() before the next Probe.
  TEntry* Probe(int32_t i, int32_t j, int32_t k, int32_t w) {
    uint32_t h = uint32_t(i) * 0x8da6b343u ^ uint32_t(j) * 0xd8163841u ^ uint32_t(k) * 0xcb1ab31fu ^
                 uint32_t(w) * 0x9e3779b9u;
    h ^= h >> 15;
    for (uint32_t slot = h & Mask;; slot = (slot + 1) & Mask) {
      TEntry* e = &Entries[slot];
      if (e->Value < 0 || (e->I == i && e->J == j && e->K == k && e->W == w)) return e;
    }
  }
  void Filled() {
    if (++Count * 2 > int32_t(Mask)) Grow();
  }

 private:
  std::vector<TEntry> Entries;
  uint32_t Mask = 0;
  int32_t Count = 0;

  void Reset(int32_t capacity) {
    Entries.assign(size_t(capacity), TEntry{0, 0, 0, 0, -1});
    Mask = uint32_t(capacity - 1);
    Count = 0;
  }
  void Grow() {
    std::vector<TEntry> old;
    old.swap(Entries);
    Reset(int32_t(old.size() * 2));
    for (const TEntry& e : old) {
      if (e.Value < 0) continue;
      *Probe(e.I, e.J, e.K, e.W) = e;
      ++Count;
    }
  }
};

struct TCorner {
  int32_t I, J, K;
  float X, Y, Z;
  float Value;
  bool Positive() const { return Value > 0.0f; }
};

struct TCube {
  int32_t I, J, K;
  int32_t Corners[8];  // indexes into TProcess::Corners
};

// Triangles of a tetrahedron by the sign index of its corners a, b, c, d (8, 4, 2, 1), as
// edge numbers: 1 ab, 2 ac, 3 ad, 4 bc, 5 bd, 6 cd.
constexpr int8_t TetTriangles[16][6] = {
    {0, 0, 0, 0, 0, 0}, {5, 6, 3, 0, 0, 0}, {2, 6, 4, 0, 0, 0}, {3, 5, 4, 3, 4, 2},
    {1, 4, 5, 0, 0, 0}, {3, 1, 4, 3, 4, 6}, {1, 2, 6, 1, 6, 5}, {1, 2, 3, 0, 0, 0},
    {1, 3, 2, 0, 0, 0}, {1, 5, 6, 1, 6, 2}, {1, 3, 6, 1, 6, 4}, {1, 5, 4, 0, 0, 0},
    {3, 2, 4, 3, 4, 5}, {6, 2, 4, 0, 0, 0}, {5, 3, 6, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};

constexpr int8_t Tetrahedra[6][4] = {{0, 2, 4, 1}, {6, 2, 1, 4}, {6, 2, 3, 1},
                                     {6, 4, 1, 5}, {6, 1, 3, 5}, {6, 3, 7, 5}};

struct TFace {
  int8_t DI, DJ, DK;
  int8_t Corners[4];
  int8_t Bit;
};
constexpr TFace Faces[6] = {{-1, 0, 0, {0, 1, 2, 3}, 2}, {1, 0, 0, {4, 5, 6, 7}, 2},
                            {0, -1, 0, {0, 1, 4, 5}, 1}, {0, 1, 0, {2, 3, 6, 7}, 1},
                            {0, 0, -1, {0, 2, 4, 6}, 0}, {0, 0, 1, {1, 3, 5, 7}, 0}};

class TProcess {
 public:
  TProcess(TImplicitFunction* function, const TImpSettings& settings, TImpMesh& out)
      : Function(function), Size(settings.CubeSize), Delta(settings.CubeSize / 100.0f),
        Bounds(settings.Bounds), MaxVertices(settings.MaxVertices), Out(out), CornerTable(16384),
        CenterTable(8192), EdgeTable(32768) {
    Corners.reserve(2048);
    Cubes.reserve(256);
  }

  TImpOutcome Run(float x, float y, float z) {
    TVector3 in, out;
    float inValue, outValue;
    bool foundIn = Find(true, x, y, z, in, inValue);
    bool foundOut = Find(false, x, y, z, out, outValue);
    if (!foundIn || !foundOut) return ImpNoSurface;
    Start = Converge(in, out, inValue);

    TCube first{0, 0, 0, {}};
    for (int32_t n = 0; n < 8; ++n) first.Corners[n] = SetCorner(n >> 2 & 1, n >> 1 & 1, n & 1);
    SetCenter(0, 0, 0);
    Cubes.push_back(first);
    while (!Cubes.empty()) {
      TCube c = Cubes.back();
      for (const auto& t : Tetrahedra)
        if (!DoTet(c, t[0], t[1], t[2], t[3])) return ImpVertexLimit;
      Cubes.pop_back();
      for (const TFace& f : Faces) TestFace(c, f);
    }
    return ImpComplete;
  }

 private:
  TImplicitFunction* Function;
  float Size, Delta;
  int32_t Bounds, MaxVertices;
  TImpMesh& Out;
  TVector3 Start{};
  TImpRandom Random;
  std::vector<TCorner> Corners;
  std::vector<TCube> Cubes;
  TLatticeTable CornerTable, CenterTable, EdgeTable;

  float Evaluate(const TVector3& p) { return Function->Evaluate(p.X, p.Y, p.Z); }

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

  TVector3 Converge(const TVector3& p1, const TVector3& p2, float w) {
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

  TVector3 Normal(const TVector3& v) {
    float f0 = Evaluate(v);
    TVector3 n = {Function->Evaluate(v.X + Delta, v.Y, v.Z) - f0, Function->Evaluate(v.X, v.Y + Delta, v.Z) - f0,
                  Function->Evaluate(v.X, v.Y, v.Z + Delta) - f0};
    float length = std::sqrt(n.X * n.X + n.Y * n.Y + n.Z * n.Z);
    if (length != 0.0f) {
      float s = 1.0f / length;
      n = {n.X * s, n.Y * s, n.Z * s};
    }
    return n;
  }

  int32_t SetCorner(int32_t i, int32_t j, int32_t k) {
    TLatticeTable::TEntry* e = CornerTable.Probe(i, j, k, 0);
    if (e->Value >= 0) return e->Value;
    TCorner c{i, j, k, Start.X + (float(i) - 0.5f) * Size, Start.Y + (float(j) - 0.5f) * Size,
              Start.Z + (float(k) - 0.5f) * Size, 0.0f};
    c.Value = Function->Evaluate(c.X, c.Y, c.Z);
    int32_t index = int32_t(Corners.size());
    Corners.push_back(c);
    *e = {i, j, k, 0, index};
    CornerTable.Filled();
    return index;
  }

  // True when the cube was visited before; marks it otherwise.
  bool SetCenter(int32_t i, int32_t j, int32_t k) {
    TLatticeTable::TEntry* e = CenterTable.Probe(i, j, k, 0);
    if (e->Value >= 0) return true;
    *e = {i, j, k, 0, 0};
    CenterTable.Filled();
    return false;
  }

  // The vertex on the edge between two corners of different sign, made on first use; -1 when
  // it would pass the vertex limit.
  int32_t VertexId(const TCorner& c1, const TCorner& c2) {
    const TCorner *p = &c1, *q = &c2;
    if (p->I > q->I || (p->I == q->I && (p->J > q->J || (p->J == q->J && p->K > q->K)))) std::swap(p, q);
    int32_t w = (q->I - p->I + 1) * 9 + (q->J - p->J + 1) * 3 + (q->K - p->K + 1);
    TLatticeTable::TEntry* e = EdgeTable.Probe(p->I, p->J, p->K, w);
    if (e->Value >= 0) return e->Value;
    int32_t id = int32_t(Out.Vertices.size());
    if (id >= MaxVertices) return -1;
    TVector3 v = Converge({c1.X, c1.Y, c1.Z}, {c2.X, c2.Y, c2.Z}, c1.Value);
    Out.Vertices.push_back(v);
    Out.Normals.push_back(Normal(v));
    *e = {p->I, p->J, p->K, w, id};
    EdgeTable.Filled();
    return id;
  }

  bool DoTet(const TCube& cube, int32_t n1, int32_t n2, int32_t n3, int32_t n4) {
    const TCorner* corner[4] = {&Corners[size_t(cube.Corners[n1])], &Corners[size_t(cube.Corners[n2])],
                                &Corners[size_t(cube.Corners[n3])], &Corners[size_t(cube.Corners[n4])]};
    bool positive[4];
    int32_t index = 0;
    for (int32_t n = 0; n < 4; ++n) {
      positive[n] = corner[n]->Positive();
      index = index * 2 + (positive[n] ? 1 : 0);
    }
    if (index == 0 || index == 15) return true;
    // Edges ab, ac, ad, bc, bd, cd, in the order that numbers new vertices.
    static constexpr int8_t Ends[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    int32_t e[7] = {0, 0, 0, 0, 0, 0, 0};
    for (int32_t n = 0; n < 6; ++n) {
      int32_t a = Ends[n][0], b = Ends[n][1];
      if (positive[a] == positive[b]) continue;
      e[n + 1] = VertexId(*corner[a], *corner[b]);
      if (e[n + 1] < 0) return false;
    }
    const int8_t* t = TetTriangles[index];
    Out.Triangles.push_back({e[t[0]], e[t[1]], e[t[2]]});
    if (t[3]) Out.Triangles.push_back({e[t[3]], e[t[4]], e[t[5]]});
    return true;
  }

  void TestFace(const TCube& old, const TFace& face) {
    bool first = Corners[size_t(old.Corners[face.Corners[0]])].Positive();
    bool mixed = false;
    for (int32_t n = 1; n < 4; ++n) mixed |= Corners[size_t(old.Corners[face.Corners[n]])].Positive() != first;
    if (!mixed) return;
    int32_t i = old.I + face.DI, j = old.J + face.DJ, k = old.K + face.DK;
    if (std::abs(i) > Bounds || std::abs(j) > Bounds || std::abs(k) > Bounds) return;
    if (SetCenter(i, j, k)) return;
    TCube cube{i, j, k, {-1, -1, -1, -1, -1, -1, -1, -1}};
    for (int32_t n = 0; n < 4; ++n) cube.Corners[face.Corners[n] ^ (1 << face.Bit)] = old.Corners[face.Corners[n]];
    for (int32_t n = 0; n < 8; ++n)
      if (cube.Corners[n] < 0) cube.Corners[n] = SetCorner(i + (n >> 2 & 1), j + (n >> 1 & 1), k + (n & 1));
    Cubes.push_back(cube);
  }
};

}  // namespace

TImpOutcome Polygonize(TImplicitFunction* function, const TImpSettings& settings, float x, float y, float z,
                       TImpMesh& out) {
  out.Clear();
  // A lattice needs a positive finite step; anything else has no surface to walk.
  if (!(settings.CubeSize > 0.0f) || !std::isfinite(settings.CubeSize)) return ImpNoSurface;
  TProcess process(function, settings, out);
  return process.Run(x, y, z);
}
