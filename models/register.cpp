/*
 * Registers the mesh, model, model-state and model-command component classes, each paired with its
 * own number. The collision class has a separate call.
 */
#include "models/collision.h"
#include "models/mesh.h"
#include "models/model.h"
#include "platform/startup.h"

// No number is used twice across these two functions.
void RegisterModelClasses() {
  RegisterComponentClass(&TMesh::Class, 6);
  RegisterComponentClass(&TMeshBox::Class, 11);
  RegisterComponentClass(&TMeshSphere::Class, 12);
  RegisterComponentClass(&TMeshNoise::Class, 13);
  RegisterComponentClass(&TMeshExpression::Class, 14);
  RegisterComponentClass(&TModel::Class, 7);
  RegisterComponentClass(&TSpawnModel::Class, 9);
  RegisterComponentClass(&TRemoveModel::Class, 10);
  RegisterComponentClass(&TRemoveAllModels::Class, 15);
  RegisterComponentClass(&TModelState::Class, 22);
  RegisterComponentClass(&TSetModelState::Class, 23);
}

void RegisterCollisionClasses() { RegisterComponentClass(&TDefineCollision::Class, 55); }
