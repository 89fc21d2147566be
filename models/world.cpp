// The application's side of models and collisions.
#include "app/application.h"
#include "models/collision.h"
#include "models/model.h"

TModels* ApplicationModels() { return Application ? Application->Models : nullptr; }
TCollisionChecks* ApplicationCollisions() { return Application ? Application->Collisions : nullptr; }
float FrameDeltaTime() { return Clock ? Clock->DeltaTime : 0.0f; }
void SetHitCategory(float category) {
  if (Application) Application->HitCategory = category;
}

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
