// Game models: live objects with a position, velocity and command lists, the container that
// keeps the live ones in one list per category, model states and the spawn/remove commands.
#pragma once
#include <cstdint>

#include "core/command.h"
#include "math/vector.h"

class TModels;

class TModel : public TNuComponent {
  ORVA_COMPONENT_DECL(TModel)
  TNuComponentList* Declarations = nullptr;
  TNuComponentList* States = nullptr;
  TNuComponentList* OnRender = nullptr;
  TNuComponentList* OnUpdate = nullptr;
  TNuComponentList* OnSpawn = nullptr;
  TNuComponentList* OnRemove = nullptr;
  TNuComponentList* OnCollision = nullptr;
  TVector3 Position{};
  TVector3 Rotation{};  // turns
  TVector3 Velocity{};
  TVector3 Scale{};
  TVector3 RotationVelocity{};
  uint8_t Category = 0;
  float CollisionBounds[4] = {};  // width, height, unused, unused
  TVector3 CollisionOffset{};
  float InstanceRandom = 0;

  // Run-time fields; a copy starts with all of them fresh.
  TStateBase* CurrentState = nullptr;  // always a TModelState
  TNuArrayList ChildModels{true};
  TModel* ParentModel = nullptr;
  bool IsReference = false;
  bool Active = false;
  // The container whose lists hold this model, so that a model destroyed while it is still
  // listed (for example with the copy that owns it) never leaves a dangling entry behind.
  TModels* World = nullptr;

  void DescribeProperties(TNuPropertyList* list) override;
  void Create(TNuComponentList* parentList) override;
  // The per-frame update of a live model.
  void Tick() override;
  void Destroy() override;
};

class TModelState : public TStateBase {
  ORVA_COMPONENT_DECL(TModelState)
  TNuComponentList* OnCollision = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
};

class TSpawnModel : public TCommand {
  ORVA_COMPONENT_DECL(TSpawnModel)
  TModel* Model = nullptr;
  TVector3 Position{};
  uint8_t SpawnStyle = 0;  // 0: a deep copy; anything else: the model itself
  uint8_t UseSpawnerPosition = 0;
  uint8_t SpawnAsChild = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
};

class TRemoveModel : public TCommand {
  ORVA_COMPONENT_DECL(TRemoveModel)
  void Run() override;
};

class TRemoveAllModels : public TCommand {
  ORVA_COMPONENT_DECL(TRemoveAllModels)
  void Run() override;
};

class TSetModelState : public TCommand {
  ORVA_COMPONENT_DECL(TSetModelState)
  TModelState* State = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
};

// The live models. The application makes one with 11 category lists (0-10).
class TModels : public TNuObject {
 public:
  TNuArrayList CategoryLists;          // owning; each item a ReferenceOnly list of TModel
  TNuArrayList PendingRemovals{true};  // removed since the last flush; copies are destroyed there
  bool Terminating = false;            // set while the container is destroyed: OnRemove is skipped

  explicit TModels(int32_t categoryCount = 11);
  ~TModels() override;

  // The list of one category, or none when no list exists for it.
  TNuArrayList* GetCategoryList(int32_t category) const;
  void AddModel(TModel* model);
  void RemoveModel(TModel* model);
  void RemoveAllModels();
  void UpdateModels();
  void FlushRemovals();
  // Takes a model out of every list without running anything (the model is going away).
  void Forget(TModel* model);
};

// The model whose lists are running or which is being drawn; none otherwise.
extern TModel* CurrentModel;

// The same operations on the application's container (no-ops without an application).
void AddModel(TModel* model);
void RemoveModel(TModel* model);
void RemoveAllModels();
void UpdateModels();
void FlushRemovals();
TNuArrayList* GetCategoryList(int32_t category);

// What models and collisions take from the application: its containers, this frame's time
// step and the category of the model being hit. None, 0 and nothing without an application.
class TCollisionChecks;
TModels* ApplicationModels();
TCollisionChecks* ApplicationCollisions();
float FrameDeltaTime();
void SetHitCategory(float category);
