#include "models/collision.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "models/model.h"

ORVA_COMPONENT_DEF(TDefineCollision, TCommand)


namespace {
const TCodeName ActionCodes[] = {{"CollisionNotifyBoth", CollisionNotifyBoth},
                                 {"CollisionStopFirst", CollisionStopFirst},
                                 {"CollisionTestOnly", CollisionTestOnly}};
}  // namespace

void TDefineCollision::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Category1, PropInteger, "Category1");
  AddProperty(list, this, &Category2, PropInteger, "Category2");
  AddProperty(list, this, &Action, PropByte, "Action")->SetCodes(ActionCodes);
}

void TDefineCollision::Run() {
  if (TCollisionChecks* checks = ApplicationCollisions()) checks->AddCheck(Category1, Category2, Action);
}

void TCollisionChecks::AddCheck(int32_t category1, int32_t category2, uint8_t action) {
  TCollisionCheck* check = new TCollisionCheck;
  check->Category1 = category1;
  check->Category2 = category2;
  check->Action = action;
  Checks.Add(check);
}

void TCollisionChecks::CheckCollisionsAllPairs() {
  int32_t checks = Checks.Count;
  for (int32_t c = 0; c < checks; ++c) {
    const TCollisionCheck* check = static_cast<const TCollisionCheck*>(Checks.Items[c]);
    TNuArrayList* list1 = Models->GetCategoryList(check->Category1);
    TNuArrayList* list2 = Models->GetCategoryList(check->Category2);
    if (!list1 || !list2) continue;
    uint8_t action = check->Action;
    bool sameList = list1 == list2;
    // Counts are taken up front: a model spawned by a collision list is only seen by later
    // checks.
    int32_t count1 = list1->Count;
    for (int32_t j = 0; j < count1 && j < list1->Count; ++j) {
      TModel* a = static_cast<TModel*>(list1->Items[j]);
      if (!a->Active) continue;
      int32_t count2 = list2->Count;
      for (int32_t k = sameList ? j + 1 : 0; k < count2 && k < list2->Count; ++k) {
        TModel* b = static_cast<TModel*>(list2->Items[k]);
        if (b->Active) TestPair(a, b, action);
        // a's own lists may have removed it: it takes part in no further test.
        if (!a->Active) break;
      }
    }
  }
}

namespace {

// A model whose collision lists are empty: its HandleCollision changes nothing that a later test
// reads (it sets only HitCategory and CurrentModel).
bool Quiet(const TModel* m) {
  if (m->OnCollision && m->OnCollision->Count > 0) return false;
  if (!m->CurrentState) return true;
  const TNuComponentList* state = static_cast<const TModelState*>(m->CurrentState)->OnCollision;
  return !state || state->Count == 0;
}

bool Finite(const TModelRect& r) {
  return std::isfinite(r.Left) && std::isfinite(r.Bottom) && std::isfinite(r.Right) && std::isfinite(r.Top);
}

bool SameRect(const TModelRect& a, const TModelRect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The rectangles of one category list's models as they were when last taken, and a hashed grid
// over them. Queries answer exactly the indices whose rectangle overlaps a given one (the test is
// RectsOverlap itself on the rectangles taken), so the broad phase picks the same pairs as
// testing all of them, as long as no model has changed since the rectangles were taken.
class TBroadPhase {
 public:
  void Build(const TNuArrayList* list) {
    const int32_t count = list->Count;
    Models.assign(list->Items, list->Items + count);
    Rects.resize(static_cast<size_t>(count));
    Wild.clear();
    Entries.clear();
    double size = 0;
    int32_t sized = 0;
    for (int32_t k = 0; k < count; ++k) {
      const TModelRect r = ModelRect(static_cast<const TModel*>(Models[static_cast<size_t>(k)]));
      Rects[static_cast<size_t>(k)] = r;
      if (Finite(r) && r.Right > r.Left && r.Top > r.Bottom) {
        size += std::max(static_cast<double>(r.Right) - r.Left, static_cast<double>(r.Top) - r.Bottom);
        ++sized;
      }
    }
    Cell = sized ? 2 * size / sized : 1;
    if (!(Cell > 0) || !std::isfinite(Cell)) Cell = 1;
    size_t buckets = 64;
    while (buckets < static_cast<size_t>(count) * 2) buckets *= 2;
    Heads.assign(buckets, -1);
    for (int32_t k = 0; k < count; ++k) {
      const TModelRect& r = Rects[static_cast<size_t>(k)];
      // NaN edges place no limit in RectsOverlap, and infinite ones span every cell.
      if (!Finite(r)) {
        Wild.push_back(k);
        continue;
      }
      if (!(r.Right > r.Left) || !(r.Top > r.Bottom)) continue;  // overlaps nothing
      TCells c = CellsOf(r);
      if ((c.X1 - c.X0 + 1) * (c.Y1 - c.Y0 + 1) > 16) {
        Wild.push_back(k);
        continue;
      }
      for (int64_t x = c.X0; x <= c.X1; ++x)
        for (int64_t y = c.Y0; y <= c.Y1; ++y) {
          const size_t bucket = Bucket(x, y);
          Entries.push_back({k, Heads[bucket]});
          Heads[bucket] = static_cast<int32_t>(Entries.size() - 1);
        }
    }
    Seen.assign(static_cast<size_t>(count), 0);
    Stamp = 0;
  }

  // Whether every model of the list is the one taken, with the rectangle taken.
  bool Current(const TNuArrayList* list) const {
    if (list->Count != static_cast<int32_t>(Models.size())) return false;
    for (size_t k = 0; k < Models.size(); ++k) {
      if (list->Items[k] != Models[k]) return false;
      if (!SameRect(ModelRect(static_cast<const TModel*>(Models[k])), Rects[k])) return false;
    }
    return true;
  }

  // The indices in [from, to) whose rectangle overlaps r, ascending.
  void Overlapping(const TModelRect& r, int32_t from, int32_t to, std::vector<int32_t>& out) {
    out.clear();
    if (to > static_cast<int32_t>(Models.size())) to = static_cast<int32_t>(Models.size());
    if (from >= to) return;
    // A rectangle with a NaN edge, or without width or height, overlaps nothing.
    if (!(r.Right > r.Left) || !(r.Top > r.Bottom)) return;
    if (++Stamp == 0) {
      std::fill(Seen.begin(), Seen.end(), 0);
      Stamp = 1;
    }
    auto take = [&](int32_t k) {
      if (k < from || k >= to || Seen[static_cast<size_t>(k)] == Stamp) return;
      Seen[static_cast<size_t>(k)] = Stamp;
      if (RectsOverlap(r, Rects[static_cast<size_t>(k)])) out.push_back(k);
    };
    TCells c{};
    if (Finite(r)) c = CellsOf(r);
    if (!Finite(r) || (c.X1 - c.X0 + 1) * (c.Y1 - c.Y0 + 1) > 64) {
      for (int32_t k = from; k < to; ++k) take(k);
      return;
    }
    for (int32_t k : Wild) take(k);
    for (int64_t x = c.X0; x <= c.X1; ++x)
      for (int64_t y = c.Y0; y <= c.Y1; ++y)
        for (int32_t e = Heads[Bucket(x, y)]; e >= 0; e = Entries[static_cast<size_t>(e)].Next)
          take(Entries[static_cast<size_t>(e)].Index);
    std::sort(out.begin(), out.end());
  }

 private:
  struct TCells {
    int64_t X0, Y0, X1, Y1;
  };
  struct TEntry {
    int32_t Index, Next;
  };
  std::vector<void*> Models;
  std::vector<TModelRect> Rects;
  std::vector<int32_t> Wild;  // always tested: non-finite or very large rectangles
  std::vector<int32_t> Heads;
  std::vector<TEntry> Entries;
  std::vector<uint32_t> Seen;
  uint32_t Stamp = 0;
  double Cell = 1;

  // Cell numbers grow with the coordinate, so rectangles that overlap share a cell.
  int64_t CellOf(float v) const {
    const double c = std::floor(static_cast<double>(v) / Cell);
    return static_cast<int64_t>(std::clamp(c, -1073741824.0, 1073741824.0));
  }
  TCells CellsOf(const TModelRect& r) const { return {CellOf(r.Left), CellOf(r.Bottom), CellOf(r.Right), CellOf(r.Top)}; }
  size_t Bucket(int64_t x, int64_t y) const {
    const uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(h >> 20) & (Heads.size() - 1);
  }
};

TBroadPhase Broad;
std::vector<int32_t> Candidates;

}  // namespace

// The pairs, their order and what they do are those of CheckCollisionsAllPairs: a pair is left
// out only when its rectangles, as they are when it would be tested, do not overlap. Between
// two collision lists that run nothing changes, so the rectangles taken stay true; after lists
// that may have changed anything they are taken anew where they differ, and after a pushed-back
// first model its own candidates are looked up again.
void TCollisionChecks::CheckCollisions() {
  int32_t checks = Checks.Count;
  for (int32_t c = 0; c < checks; ++c) {
    const TCollisionCheck* check = static_cast<const TCollisionCheck*>(Checks.Items[c]);
    uint8_t action = check->Action;
    // Other actions only answer whether two rectangles overlap: the check has no effect.
    if (action != CollisionNotifyBoth && action != CollisionStopFirst) continue;
    TNuArrayList* list1 = Models->GetCategoryList(check->Category1);
    TNuArrayList* list2 = Models->GetCategoryList(check->Category2);
    if (!list1 || !list2) continue;
    bool sameList = list1 == list2;
    Broad.Build(list2);
    bool stale = false;  // a collision list ran since the rectangles were taken
    int32_t count1 = list1->Count;
    for (int32_t j = 0; j < count1 && j < list1->Count; ++j) {
      TModel* a = static_cast<TModel*>(list1->Items[j]);
      if (!a->Active) continue;
      int32_t count2 = list2->Count;
      int32_t next = sameList ? j + 1 : 0;  // the first index of list2 not yet considered for a
      bool again = true;
      while (again && a->Active) {
        again = false;
        if (stale) {
          if (!Broad.Current(list2)) Broad.Build(list2);
          stale = false;
        }
        Broad.Overlapping(ModelRect(a), next, count2, Candidates);
        for (int32_t k : Candidates) {
          if (k >= list2->Count) break;
          TModel* b = static_cast<TModel*>(list2->Items[k]);
          next = k + 1;
          if (!b->Active) continue;
          const bool quiet = Quiet(a) && (action == CollisionStopFirst || Quiet(b));
          TestPair(a, b, action);
          if (!quiet) {
            stale = true;
            again = true;
            break;
          }
          if (action == CollisionStopFirst) {  // a moved: its own candidates change
            again = true;
            break;
          }
        }
      }
    }
  }
}

TModelRect ModelRect(const TModel* m) {
  float hw = m->CollisionBounds[0] * 0.5f;
  float hh = m->CollisionBounds[1] * 0.5f;
  float cx = m->CollisionOffset.X + m->Position.X;
  float cy = m->CollisionOffset.Y + m->Position.Y;
  return {cx - hw, cy - hh, cx + hw, cy + hh};
}

bool RectsOverlap(const TModelRect& a, const TModelRect& b) {
  TModelRect i = a;
  if (b.Left > a.Left) i.Left = b.Left;
  if (b.Bottom > a.Bottom) i.Bottom = b.Bottom;
  if (b.Right < a.Right) i.Right = b.Right;
  if (b.Top < a.Top) i.Top = b.Top;
  return i.Right > i.Left && i.Top > i.Bottom;
}

bool TestPair(TModel* a, TModel* b, uint8_t action) {
  if (!RectsOverlap(ModelRect(a), ModelRect(b))) return false;
  switch (action) {
    case CollisionNotifyBoth:
      HandleCollision(a, b);
      HandleCollision(b, a);
      return false;
    case CollisionStopFirst:
      ResolveCollision(a, b);
      HandleCollision(a, b);
      return false;
    case CollisionTestOnly:
      return true;
    default:
      return false;
  }
}

namespace {

// Backs one coordinate off from `from + delta` towards `from` in halving steps until a and b
// no longer overlap. A negative movement goes straight back to `from` on the first overlap,
// since the limit test is signed.
void BackOff(TModel* a, TModel* b, float& coordinate, float from, float delta) {
  float limit = 0.1f * delta;
  while (delta != 0.0f) {
    coordinate = from + delta;
    if (!TestPair(a, b, CollisionTestOnly)) break;
    delta = delta > limit ? delta / 2 : 0.0f;
  }
  coordinate = from + delta;
}

}  // namespace

void ResolveCollision(TModel* a, TModel* b) {
  float dt = FrameDeltaTime();
  float px = a->Position.X - a->Velocity.X * dt;
  float py = a->Position.Y - a->Velocity.Y * dt;
  float dx = a->Position.X - px;
  float dy = a->Position.Y - py;
  a->Position.Y = py;
  BackOff(a, b, a->Position.X, px, dx);
  BackOff(a, b, a->Position.Y, py, dy);
}

void HandleCollision(TModel* model, TModel* other) {
  SetHitCategory(static_cast<float>(other->Category));
  CurrentModel = model;
  RunList(model->OnCollision);
  if (model->CurrentState) RunList(static_cast<TModelState*>(model->CurrentState)->OnCollision);
}
