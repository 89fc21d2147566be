// The polygonizer in its plain form: chained hash slots of 5 bits per axis, one record object
// per corner, centre and edge, searched from the last entry to the first, and the shared random
// generator for the start search. The engine's kernel must give exactly this mesh; the tests
// check that, and the benchmark measures the kernel against this form.
#pragma once
#include <cmath>
#include <cstdlib>

#include "core/list.h"
#include "implicit/implicit.h"
#include "implicit/polygonizer.h"
#include "math/random.h"

namespace implicit_reference {

struct TImpCorner : TNuObject {
  int32_t I = 0, J = 0, K = 0;
  float X = 0, Y = 0, Z = 0;
  float Value = 0;
};
struct TImpCenter : TNuObject {
  int32_t I, J, K;
  TImpCenter(int32_t i, int32_t j, int32_t k) : I(i), J(j), K(k) {}
};
// Corner n sits at grid offset (bit 2, bit 1, bit 0 of n) in I, J, K, as SetCorner is called in
// TestFace and Polygonize: corner 6 is (1, 1, 0).
struct TImpCube : TNuObject {
  int32_t I = 0, J = 0, K = 0;
  TImpCorner* Corners[8] = {};
};
struct TImpEdge : TNuObject {
  int32_t I1, J1, K1, I2, J2, K2;
  int32_t VertexId;
  TImpEdge(const TImpCorner* p, const TImpCorner* q, int32_t id)
      : I1(p->I), J1(p->J), K1(p->K), I2(q->I), J2(q->J), K2(q->K), VertexId(id) {}
};

// Keeps the low 5 bits of each index, so results run 0 to 32767: (1, 2, 3) gives 1024 + 64 + 3 =
// 1091. Indices 32 apart share a value, and -1 shares with 31, so every lookup compares the full
// indices.
inline int32_t Hash(int32_t i, int32_t j, int32_t k) { return ((i & 31) << 10) | ((j & 31) << 5) | (k & 31); }

// Triangles by sign index, as edge numbers 1..6 (ab ac ad bc bd cd); 0 ends the row.
inline constexpr int8_t TetTable[16][7] = {
    {0}, {5, 6, 3, 0}, {2, 6, 4, 0}, {3, 5, 4, 3, 4, 2, 0}, {1, 4, 5, 0}, {3, 1, 4, 3, 4, 6, 0},
    {1, 2, 6, 1, 6, 5, 0}, {1, 2, 3, 0}, {1, 3, 2, 0}, {1, 5, 6, 1, 6, 2, 0}, {1, 3, 6, 1, 6, 4, 0},
    {1, 5, 4, 0}, {3, 2, 4, 3, 4, 5, 0}, {6, 2, 4, 0}, {5, 3, 6, 0}, {0}};

struct TImpProcess {
  float Delta = 0;
  // Corner (0, 0, 0) lies half a cube below this point in each axis, which makes the point the
  // centre of cube (0, 0, 0).
  TVector3 StartPoint{};
  float Size = 0;
  // Largest absolute grid index a new cube may have; 0 or less keeps the walk to the start cube.
  int32_t Bounds = 0;
  TImplicitFunction* Function = nullptr;
  TNuArrayList Cubes{true};
  TNuArrayList AllCorners;
  TNuArrayList* CornerCache[32769] = {};
  TNuArrayList* CenterTable[32769] = {};
  // Indexed by the sum of two Hash values, at most 65534.
  TNuArrayList* EdgeTable[65537] = {};
  TImpMesh* Out = nullptr;

  ~TImpProcess() {
    for (TNuArrayList* l : CornerCache) delete l;
    for (TNuArrayList* l : CenterTable) delete l;
    for (TNuArrayList* l : EdgeTable) delete l;
    while (Cubes.Count > 0) delete static_cast<TImpCube*>(Cubes.Pop());
  }

  float Evaluate(float x, float y, float z) { return Function->Evaluate(x, y, z); }

  // Samples each coordinate with RandomAround about (x, y, z) at half the current range, from the
  // shared generator, until the sign matches positive. Each miss multiplies range by 1.0005, about
  // 148 times Size after 10000 misses. A value of exactly 0, or NaN, counts as not positive.
  bool Find(bool positive, float x, float y, float z, TVector3& p, float& value) {
    float range = Size;
    for (int32_t n = 0; n < 10001; ++n) {
      p.X = RandomAround(x, range * 0.5f);
      p.Y = RandomAround(y, range * 0.5f);
      p.Z = RandomAround(z, range * 0.5f);
      value = Evaluate(p.X, p.Y, p.Z);
      if ((value > 0.0f) == positive) return true;
      range = range * 1.0005f;
    }
    return false;
  }

  // p1, whose value is w, is taken as the positive end when w >= 0, so a value of exactly 0 counts
  // as positive here but not in DoTet. Ten evaluations shrink the segment to 1/1024 of its length,
  // and the midpoint of what is left is returned unevaluated.
  TVector3 Converge(TVector3 p1, TVector3 p2, float w) {
    TVector3 pos, neg;
    if (w >= 0.0f) {
      pos = p1;
      neg = p2;
    } else {
      pos = p2;
      neg = p1;
    }
    int32_t evaluations = 0;
    while (true) {
      TVector3 m = {(pos.X + neg.X) * 0.5f, (pos.Y + neg.Y) * 0.5f, (pos.Z + neg.Z) * 0.5f};
      if (evaluations == 10) return m;
      ++evaluations;
      if (Evaluate(m.X, m.Y, m.Z) > 0.0f)
        pos = m;
      else
        neg = m;
    }
  }

  // Each call makes a new record at StartPoint + (index - 0.5) * Size per axis. Its value is
  // copied from the newest cached record with the same indices, or else evaluated once and cached
  // in a separate record, so each grid point is evaluated only once.
  TImpCorner* SetCorner(int32_t i, int32_t j, int32_t k) {
    auto* c = new TImpCorner;
    c->I = i;
    c->J = j;
    c->K = k;
    c->X = StartPoint.X + (float(i) - 0.5f) * Size;
    c->Y = StartPoint.Y + (float(j) - 0.5f) * Size;
    c->Z = StartPoint.Z + (float(k) - 0.5f) * Size;
    AllCorners.Add(c);
    TNuArrayList*& slot = CornerCache[Hash(i, j, k)];
    if (slot)
      for (int32_t n = slot->Count - 1; n >= 0; --n) {
        auto* e = static_cast<TImpCorner*>(slot->Get(n));
        if (e->I == i && e->J == j && e->K == k) {
          c->Value = e->Value;
          return c;
        }
      }
    c->Value = Evaluate(c->X, c->Y, c->Z);
    if (!slot) slot = new TNuArrayList;
    auto* cached = new TImpCorner;
    cached->I = i;
    cached->J = j;
    cached->K = k;
    cached->Value = c->Value;
    slot->Add(cached);
    return c;
  }

  // Returns false on the first call for a cube, recording it, and true on every later call.
  bool SetCenter(int32_t i, int32_t j, int32_t k) {
    TNuArrayList*& slot = CenterTable[Hash(i, j, k)];
    if (slot)
      for (int32_t n = slot->Count - 1; n >= 0; --n) {
        auto* e = static_cast<TImpCenter*>(slot->Get(n));
        if (e->I == i && e->J == j && e->K == k) return true;
      }
    if (!slot) slot = new TNuArrayList;
    slot->Add(new TImpCenter(i, j, k));
    return false;
  }

  // Lexicographic order by I, then J, then K gives an edge the same key from either direction.
  static void Order(const TImpCorner*& p, const TImpCorner*& q) {
    if (p->I > q->I || (p->I == q->I && p->J > q->J) || (p->I == q->I && p->J == q->J && p->K > q->K)) {
      const TImpCorner* t = p;
      p = q;
      q = t;
    }
  }

  // -1 means no vertex yet; real ids start at 0.
  int32_t GetEdge(const TImpCorner* p, const TImpCorner* q) {
    Order(p, q);
    TNuArrayList* slot = EdgeTable[Hash(p->I, p->J, p->K) + Hash(q->I, q->J, q->K)];
    if (!slot) return -1;
    for (int32_t n = slot->Count - 1; n >= 0; --n) {
      auto* e = static_cast<TImpEdge*>(slot->Get(n));
      if (e->I1 == p->I && e->J1 == p->J && e->K1 == p->K && e->I2 == q->I && e->J2 == q->J && e->K2 == q->K)
        return e->VertexId;
    }
    return -1;
  }

  // No duplicate check: VertexId calls it only after GetEdge missed.
  void SetEdge(const TImpCorner* p, const TImpCorner* q, int32_t id) {
    Order(p, q);
    TNuArrayList*& slot = EdgeTable[Hash(p->I, p->J, p->K) + Hash(q->I, q->J, q->K)];
    if (!slot) slot = new TNuArrayList;
    slot->Add(new TImpEdge(p, q, id));
  }

  // Forward differences with step Delta, four evaluations in all; a zero gradient stays the zero
  // vector.
  TVector3 Normal(TVector3 v) {
    float f0 = Evaluate(v.X, v.Y, v.Z);
    TVector3 n = {Evaluate(v.X + Delta, v.Y, v.Z) - f0, Evaluate(v.X, v.Y + Delta, v.Z) - f0,
                  Evaluate(v.X, v.Y, v.Z + Delta) - f0};
    float length = std::sqrt(n.X * n.X + n.Y * n.Y + n.Z * n.Z);
    if (length != 0.0f) {
      float s = 1.0f / length;
      n = {n.X * s, n.Y * s, n.Z * s};
    }
    return n;
  }

  // One vertex per crossed edge, shared by every tetrahedron and cube that meets the edge; c1's
  // value tells Converge which end is positive.
  int32_t VertexId(const TImpCorner* c1, const TImpCorner* c2) {
    int32_t id = GetEdge(c1, c2);
    if (id != -1) return id;
    TVector3 v = Converge({c1->X, c1->Y, c1->Z}, {c2->X, c2->Y, c2->Z}, c1->Value);
    TVector3 n = Normal(v);
    Out->Vertices.push_back(v);
    Out->Normals.push_back(n);
    id = int32_t(Out->Vertices.size()) - 1;
    SetEdge(c1, c2, id);
    return id;
  }

  // Sign index: a 8, b 4, c 2, d 1, with 0 as not positive. Edge vertices are made in the fixed
  // order ab to cd, which fixes the numbering. With only d positive, index 1 picks row {5, 6, 3}:
  // triangle (bd, cd, ad). Indices 0 and 15 give none.
  void DoTet(TImpCube* cube, int32_t c1, int32_t c2, int32_t c3, int32_t c4) {
    TImpCorner *a = cube->Corners[c1], *b = cube->Corners[c2], *c = cube->Corners[c3], *d = cube->Corners[c4];
    bool apos = a->Value > 0, bpos = b->Value > 0, cpos = c->Value > 0, dpos = d->Value > 0;
    int32_t index = (apos ? 8 : 0) + (bpos ? 4 : 0) + (cpos ? 2 : 0) + (dpos ? 1 : 0);
    int32_t e[7] = {};
    if (apos != bpos) e[1] = VertexId(a, b);
    if (apos != cpos) e[2] = VertexId(a, c);
    if (apos != dpos) e[3] = VertexId(a, d);
    if (bpos != cpos) e[4] = VertexId(b, c);
    if (bpos != dpos) e[5] = VertexId(b, d);
    if (cpos != dpos) e[6] = VertexId(c, d);
    for (const int8_t* t = TetTable[index]; *t; t += 3) Out->Triangles.push_back({e[t[0]], e[t[1]], e[t[2]]});
  }

  void TestFace(int32_t i, int32_t j, int32_t k, TImpCube* old, int32_t bit, int32_t f1, int32_t f2, int32_t f3,
                int32_t f4) {
    bool pos = old->Corners[f1]->Value > 0;
    if ((old->Corners[f2]->Value > 0) == pos && (old->Corners[f3]->Value > 0) == pos &&
        (old->Corners[f4]->Value > 0) == pos)
      return;
    if (std::abs(i) > Bounds || std::abs(j) > Bounds || std::abs(k) > Bounds) return;
    if (SetCenter(i, j, k)) return;
    auto* cube = new TImpCube;
    cube->I = i;
    cube->J = j;
    cube->K = k;
    const int32_t shared[4] = {f1, f2, f3, f4};
    for (int32_t f : shared) cube->Corners[f ^ (1 << bit)] = old->Corners[f];
    for (int32_t n = 0; n < 8; ++n)
      if (!cube->Corners[n]) cube->Corners[n] = SetCorner(i + ((n >> 2) & 1), j + ((n >> 1) & 1), k + (n & 1));
    Cubes.Push(cube);
  }

  // Walks depth-first from cube (0, 0, 0) around StartPoint; returns false only when either search
  // fails.
  bool Polygonize(float x, float y, float z) {
    Delta = Size / 100.0f;
    TVector3 in, out;
    float inValue, outValue;
    bool foundIn = Find(true, x, y, z, in, inValue);
    bool foundOut = Find(false, x, y, z, out, outValue);
    if (!foundIn || !foundOut) return false;
    StartPoint = Converge(in, out, inValue);
    auto* first = new TImpCube;
    Cubes.Push(first);
    for (int32_t n = 0; n < 8; ++n) first->Corners[n] = SetCorner((n >> 2) & 1, (n >> 1) & 1, n & 1);
    SetCenter(0, 0, 0);
    while (Cubes.Count > 0) {
      auto* c = static_cast<TImpCube*>(Cubes.Last());
      DoTet(c, 0, 2, 4, 1);
      DoTet(c, 6, 2, 1, 4);
      DoTet(c, 6, 2, 3, 1);
      DoTet(c, 6, 4, 1, 5);
      DoTet(c, 6, 1, 3, 5);
      DoTet(c, 6, 3, 7, 5);
      // Popped before TestFace pushes neighbours onto the same stack, and deleted only after
      // TestFace has read its corners.
      Cubes.Pop();
      int32_t i = c->I, j = c->J, k = c->K;
      TestFace(i - 1, j, k, c, 2, 0, 1, 2, 3);
      TestFace(i + 1, j, k, c, 2, 4, 5, 6, 7);
      TestFace(i, j - 1, k, c, 1, 0, 1, 4, 5);
      TestFace(i, j + 1, k, c, 1, 2, 3, 6, 7);
      TestFace(i, j, k - 1, c, 0, 0, 2, 4, 6);
      TestFace(i, j, k + 1, c, 0, 1, 3, 5, 7);
      delete c;
    }
    return true;
  }
};

// The plain polygonization of a prepared function with the shared generator from seed 0
// (the caller's seed is restored). The process is large: it lives on the heap.
inline bool Polygonize(TImplicitFunction* function, float size, int32_t bounds, float x, float y, float z,
                       TImpMesh& out) {
  // Seed 0 makes both Find calls draw the same samples, whatever the caller drew before.
  out.Clear();
  uint32_t saved = RandomSeed.load();
  RandomSeed.store(0);
  auto* process = new TImpProcess;
  process->Size = size;
  process->Bounds = bounds;
  process->Function = function;
  process->Out = &out;
  bool found = process->Polygonize(x, y, z);
  delete process;
  RandomSeed.store(saved);
  return found;
}

}  // namespace implicit_reference
