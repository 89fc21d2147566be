// The running game's model container and collision checks, reached through the world record.
#include "core/world.h"
#include "models/collision.h"
#include "models/model.h"

TModels* ApplicationModels() { return World.Models; }
TCollisionChecks* ApplicationCollisions() { return World.Collisions; }
float FrameDeltaTime() { return WorldDeltaTime(); }
// The category is written only when the world record holds a place for it; otherwise it is
// dropped.
void SetHitCategory(float category) {
  if (World.HitCategory) *World.HitCategory = category;
}

// Each wrapper below forwards to the application's container. It does nothing, or gives null, when
// ApplicationModels has none.
void AddModel(TModel* model) {
  if (TModels* world = ApplicationModels()) world->AddModel(model);
}
void RemoveModel(TModel* model) {
  if (TModels* world = ApplicationModels()) world->RemoveModel(model);
}
void RemoveAllModels() {
  if (TModels* world = ApplicationModels()) world->RemoveAllModels();
}
void UpdateModels() {
  if (TModels* world = ApplicationModels()) world->UpdateModels();
}
void FlushRemovals() {
  if (TModels* world = ApplicationModels()) world->FlushRemovals();
}
TNuArrayList* GetCategoryList(int32_t category) {
  TModels* world = ApplicationModels();
  return world ? world->GetCategoryList(category) : nullptr;
}
// Likewise, without a collision-checks object no collision pass runs.
void CheckCollisions() {
  if (TCollisionChecks* checks = ApplicationCollisions()) checks->CheckCollisions();
}
