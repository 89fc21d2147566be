/*
 * Implements game models, their per-frame update and the container that keeps live models in
 * per-category lists. Commands inside a model's lists reach that model through the global
 * CurrentModel, which RunAsCurrent and UpdateModels set. Removal has two phases. RemoveModel makes
 * a model inactive, runs its OnRemove and queues it with its children in PendingRemovals.
 * FlushRemovals, run after each update pass, unlists the queued models and destroys the ones that
 * are not references. Parent and child links are cut on both sides whenever either model goes.
 */
#include "models/model.h"

#include "math/random.h"

ORVA_COMPONENT_DEF(TModel, TNuComponent)
ORVA_COMPONENT_DEF(TModelState, TStateBase)
ORVA_COMPONENT_DEF(TSpawnModel, TCommand)
ORVA_COMPONENT_DEF(TRemoveModel, TCommand)
ORVA_COMPONENT_DEF(TRemoveAllModels, TCommand)
ORVA_COMPONENT_DEF(TSetModelState, TCommand)

TModel* CurrentModel = nullptr;

namespace {

// Runs a list of `model` with it as the current model, then puts the previous one back.
void RunAsCurrent(TModel* model, TNuComponentList* list) {
  // Saving and restoring lets spawns nest: a model spawned from another's OnUpdate runs its
  // OnSpawn as the current model, and afterwards the spawner is current again.
  TModel* saved = CurrentModel;
  CurrentModel = model;
  RunList(list);
  CurrentModel = saved;
}

// A simple Euler step, for example X 2 with rate 10 and dt 0.5 becomes 7.
void Advance(TVector3& value, const TVector3& rate, float dt) {
  value.X += rate.X * dt;
  value.Y += rate.Y * dt;
  value.Z += rate.Z * dt;
}

}  // namespace

// ---- TModel


namespace {
const TCodeName SpawnStyleCodes[] = {{"SpawnCopy", 0}, {"SpawnSelf", 1}};
}  // namespace

void TModel::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &Declarations, PropComponentList, "Declarations");
  AddProperty(list, this, &States, PropComponentList, "States")->SetRefClass(&TModelState::Class);
  AddProperty(list, this, &OnRender, PropComponentList, "OnRender");
  AddProperty(list, this, &OnUpdate, PropComponentList, "OnUpdate");
  AddProperty(list, this, &OnSpawn, PropComponentList, "OnSpawn");
  AddProperty(list, this, &OnRemove, PropComponentList, "OnRemove");
  AddProperty(list, this, &OnCollision, PropComponentList, "OnCollision");
  AddProperty(list, this, &Position, PropVector3, "Position");
  AddProperty(list, this, &Rotation, PropVector3, "Rotation");
  AddProperty(list, this, &Velocity, PropVector3, "Velocity");
  // Scale alone defaults to 1, 1, 1; the other vectors start at zero.
  AddProperty(list, this, &Scale, PropVector3, "Scale")->SetDefaultFloats(1, 1, 1);
  AddProperty(list, this, &RotationVelocity, PropVector3, "RotationVelocity");
  AddProperty(list, this, &Category, PropByte, "Category")
      ->SetInfo("the list the model lives in: collisions name categories, and they are drawn in order");
  AddProperty(list, this, &CollisionBounds, PropRect, "CollisionBounds")
      ->SetInfo("width and height of the collision box (the last two numbers are not used)");
  AddProperty(list, this, &CollisionOffset, PropVector3, "CollisionOffset")
      ->SetInfo("centre of the collision box from Position (X and Y are used)");
  // Neither saved nor copied, so the value Create draws stays with each instance.
  AddProperty(list, this, &InstanceRandom, PropFloat, "InstanceRandom")->SetNotStored()->SetNotCloned();
}

void TModel::Create(TNuComponentList* parentList) {
  TNuComponent::Create(parentList);
  // Every instance, template or copy, draws its own.
  InstanceRandom = RandomFloat();
}

void TModel::Tick() {
  // A removed model waiting for the flush, or one taken out by Forget, is inactive and does
  // nothing.
  if (!Active) return;
  float dt = FrameDeltaTime();
  // Movement scales with the frame's time step, and zero rates skip the addition.
  if (!VectorIsZero(Velocity)) Advance(Position, Velocity, dt);
  if (!VectorIsZero(RotationVelocity)) Advance(Rotation, RotationVelocity, dt);
  // UpdateModels sets CurrentModel before calling Tick, so the commands here act on this model.
  RunList(OnUpdate);
  TickList(OnRender);
  if (CurrentState) CurrentState->Tick();
}

void TModel::Destroy() {
  // Unlisting without running OnRemove covers a model destroyed by its owner rather than by
  // FlushRemovals.
  if (World) World->Forget(this);
  // Children and parent keep no pointer to a model that is gone.
  for (int32_t i = 0; i < ChildModels.Count; ++i) {
    TModel* child = static_cast<TModel*>(ChildModels.Items[i]);
    if (child->ParentModel == this) child->ParentModel = nullptr;
  }
  ChildModels.Clear();
  if (ParentModel) {
    int32_t index = ParentModel->ChildModels.IndexOf(this);
    if (index >= 0) ParentModel->ChildModels.RemoveAt(index);
    ParentModel = nullptr;
  }
  // Commands that run later then cannot reach a destroyed model.
  if (CurrentModel == this) CurrentModel = nullptr;
  TNuComponent::Destroy();
}

void TModelState::DescribeProperties(TNuPropertyList* list) {
  TStateBase::DescribeProperties(list);
  AddProperty(list, this, &OnCollision, PropComponentList, "OnCollision");
}

// ---- commands

void TSpawnModel::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Model, PropComponentRef, "Model")->SetRefClass(&TModel::Class);
  AddProperty(list, this, &Position, PropVector3, "Position");
  AddProperty(list, this, &SpawnStyle, PropByte, "SpawnStyle")->SetCodes(SpawnStyleCodes);
  AddProperty(list, this, &UseSpawnerPosition, PropBoolean, "UseSpawnerPosition");
  AddProperty(list, this, &SpawnAsChild, PropBoolean, "SpawnAsChild");
}

void TSpawnModel::Run() {
  if (!Model) return;
  // By reference the template itself is spawned, and FlushRemovals never destroys it.
  bool byReference = SpawnStyle != 0;
  TModel* model;
  if (byReference) {
    model = Model;
    model->IsReference = true;
  } else {
    // After AddModel the container holds the copy, and FlushRemovals destroys it once it is
    // removed.
    model = static_cast<TModel*>(DeepCopy(Model));
  }
  // Priority: the spawner's position when asked for and a spawner exists, else the command's
  // Position unless it is (0, 0, 0), else the model's own. With (0, 0, 0) and no spawner, a copy
  // keeps the template's position.
  if (UseSpawnerPosition && CurrentModel)
    model->Position = CurrentModel->Position;
  else if (!VectorIsZero(Position))
    model->Position = Position;
  // A reference model that is already live is not added again, so it gets no second list entry.
  if (!(byReference && model->Active)) {
    model->Active = true;
    AddModel(model);
    // A model cannot be its own child (a reference model spawning itself).
    if (SpawnAsChild && CurrentModel && CurrentModel != model) {
      CurrentModel->ChildModels.Add(model);
      model->ParentModel = CurrentModel;
    }
  }
  // OnSpawn runs even for a reference model that was already live, with the spawned model as
  // current and the spawner restored afterwards.
  RunAsCurrent(model, model->OnSpawn);
}

void TRemoveModel::Run() {
  // The model stays listed until the next FlushRemovals.
  if (CurrentModel) RemoveModel(CurrentModel);
}

void TRemoveAllModels::Run() { RemoveAllModels(); }

void TSetModelState::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &State, PropComponentRef, "State")->SetRefClass(&TModelState::Class);
}

void TSetModelState::Run() {
  // Switching to no state would leave the model stateless; projects always name one.
  if (CurrentModel && State) SwitchState(&CurrentModel->CurrentState, State);
}

// ---- container

TModels::TModels(int32_t categoryCount) {
  for (int32_t i = 0; i < categoryCount; ++i) CategoryLists.Add(new TNuArrayList(true));
}

TModels::~TModels() {
  // Terminating makes RemoveModel skip OnRemove, so no command runs against a container that is
  // being torn down.
  Terminating = true;
  RemoveAllModels();
  FlushRemovals();
  // Reference models may still be listed when the flush was skipped; they outlive us.
  for (int32_t i = 0; i < CategoryLists.Count; ++i) {
    TNuArrayList* list = static_cast<TNuArrayList*>(CategoryLists.Items[i]);
    // Clearing World stops a reference model that survives from calling Forget on this freed
    // container when it is destroyed later.
    for (int32_t j = 0; j < list->Count; ++j) static_cast<TModel*>(list->Items[j])->World = nullptr;
  }
}

TNuArrayList* TModels::GetCategoryList(int32_t category) const {
  // Category is a byte that can reach 255, but lists exist only for the categories created or
  // grown so far.
  if (category < 0 || category >= CategoryLists.Count) return nullptr;
  return static_cast<TNuArrayList*>(CategoryLists.Items[category]);
}

void TModels::AddModel(TModel* model) {
  while (model->Category >= CategoryLists.Count) CategoryLists.Add(new TNuArrayList(true));
  GetCategoryList(model->Category)->Add(model);
  model->World = this;
}

void TModels::RemoveModel(TModel* model) {
  // Removing a model twice before a flush does nothing, which also ends the recursion through
  // parent and child links.
  if (PendingRemovals.IndexOf(model) >= 0) return;
  model->Active = false;
  PendingRemovals.Add(model);
  // OnRemove runs before the children go, with this model current, so its commands still see them.
  if (!Terminating) RunAsCurrent(model, model->OnRemove);
  // Children go from the last one back. Each recursive call unlinks its child from this list, and
  // the pop below covers a child that did not.
  while (model->ChildModels.Count > 0) {
    TModel* child = static_cast<TModel*>(model->ChildModels.Last());
    if (PendingRemovals.IndexOf(child) < 0)
      RemoveModel(child);  // takes itself out of our ChildModels
    // Still there when the child was pending already, or when its parent link was changed.
    if (model->ChildModels.Count > 0 && model->ChildModels.Last() == child) model->ChildModels.Pop();
  }
  if (model->ParentModel) {
    int32_t index = model->ParentModel->ChildModels.IndexOf(model);
    if (index >= 0) model->ParentModel->ChildModels.RemoveAt(index);
    // A reference model may live on after its parent is destroyed.
    model->ParentModel = nullptr;
  }
}

void TModels::RemoveAllModels() {
  // Models that OnRemove commands spawn during this pass lie past the saved counts and are not
  // removed by it.
  int32_t lists = CategoryLists.Count;
  for (int32_t i = 0; i < lists && i < CategoryLists.Count; ++i) {
    TNuArrayList* list = GetCategoryList(i);
    int32_t count = list->Count;
    for (int32_t j = 0; j < count && j < list->Count; ++j) RemoveModel(static_cast<TModel*>(list->Items[j]));
  }
}

void TModels::UpdateModels() {
  int32_t lists = CategoryLists.Count;
  for (int32_t i = 0; i < lists; ++i) {
    TNuArrayList* list = GetCategoryList(i);
    // Models appended to a list after its count was taken are first ticked in the next frame.
    int32_t count = list->Count;
    for (int32_t j = 0; j < count && j < list->Count; ++j) {
      TModel* model = static_cast<TModel*>(list->Items[j]);
      // Set for each model, and cleared after the loop, so the commands in Tick act on that model.
      CurrentModel = model;
      if (model->Active) model->Tick();
    }
  }
  CurrentModel = nullptr;
  // Removals requested during the pass take effect only here, after every model has ticked, so no
  // entry shifts under the loop.
  FlushRemovals();
}

void TModels::FlushRemovals() {
  // Take everything pending out of the lists first, then destroy the copies: destroying one
  // may reach other models (those it owns), which must not be listed anywhere by then.
  TNuArrayList doomed(true);
  for (int32_t i = 0; i < PendingRemovals.Count; ++i) {
    TModel* model = static_cast<TModel*>(PendingRemovals.Items[i]);
    TNuArrayList* list = GetCategoryList(model->Category);
    // The list is null when the model's Category has no list.
    int32_t index = list ? list->IndexOf(model) : -1;
    if (index >= 0) list->RemoveAt(index);
    // Its category changed while it was live, or it was spawned again by reference while
    // pending: take out whatever entries are left.
    if (!model->Active || !model->IsReference) {
      for (int32_t c = 0; c < CategoryLists.Count; ++c) {
        TNuArrayList* other = GetCategoryList(c);
        for (int32_t k = other->Count - 1; k >= 0; --k)
          if (other->Items[k] == model) other->RemoveAt(k);
      }
      model->World = nullptr;
    }
    // Reference models are only unlisted, while copies are destroyed after the loop.
    if (!model->IsReference) doomed.Add(model);
  }
  // Cleared before anything is destroyed, because Destroy calls Forget, which searches
  // PendingRemovals.
  PendingRemovals.Clear();
  for (int32_t i = 0; i < doomed.Count; ++i) static_cast<TModel*>(doomed.Items[i])->Destroy();
}

// TModel::Destroy calls this. The searches run back to front so that RemoveAt skips no entry.
void TModels::Forget(TModel* model) {
  for (int32_t c = 0; c < CategoryLists.Count; ++c) {
    TNuArrayList* list = GetCategoryList(c);
    for (int32_t k = list->Count - 1; k >= 0; --k)
      if (list->Items[k] == model) list->RemoveAt(k);
  }
  for (int32_t k = PendingRemovals.Count - 1; k >= 0; --k)
    if (PendingRemovals.Items[k] == model) PendingRemovals.RemoveAt(k);
  model->World = nullptr;
  model->Active = false;
}
