// The application's side of models and collisions.
#include "models/collision.h"
#include "models/model.h"

// The application is not part of the engine yet: there is no world to act on.
TModels* ApplicationModels() { return nullptr; }
TCollisionChecks* ApplicationCollisions() { return nullptr; }
float FrameDeltaTime() { return 0.0f; }
void SetHitCategory(float) {}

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
void CheckCollisions() {
  if (TCollisionChecks* checks = ApplicationCollisions()) checks->CheckCollisions();
}
