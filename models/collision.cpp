#include "models/collision.h"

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

void TCollisionChecks::CheckCollisions() {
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
