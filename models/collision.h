// Two-dimensional collision between categories of live models: axis-aligned rectangles in the
// XY plane, checked every frame for the category pairs a project has registered.
#pragma once
#include <cstdint>

#include "core/command.h"

class TModel;
class TModels;

enum TCollisionAction : uint8_t {
  CollisionNotifyBoth = 0,  // a's collision lists run, then b's
  CollisionStopFirst = 1,   // a is moved back out of b, then a's lists run
  CollisionTestOnly = 2,    // nothing runs; TestPair only answers
};

class TDefineCollision : public TCommand {
  ORVA_COMPONENT_DECL(TDefineCollision)
  int32_t Category1 = 0;
  int32_t Category2 = 0;
  uint8_t Action = 0;
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
};

struct TCollisionCheck : TNuObject {
  int32_t Category1 = 0;
  int32_t Category2 = 0;
  uint8_t Action = 0;
};

class TCollisionChecks : public TNuObject {
 public:
  TNuArrayList Checks;  // owning, in the order they were added
  TModels* Models = nullptr;

  explicit TCollisionChecks(TModels* models) : Models(models) {}
  void AddCheck(int32_t category1, int32_t category2, uint8_t action);
  // Runs every check once. A category without a list is empty. Only pairs whose rectangles
  // overlap are visited (a broad phase over a grid); the outcome is that of testing all pairs.
  void CheckCollisions();
  // The same by testing every pair: the reference for the broad phase.
  void CheckCollisionsAllPairs();
};

struct TModelRect {
  float Left, Bottom, Right, Top;
};

TModelRect ModelRect(const TModel* model);
// Strict: rectangles that only touch do not overlap.
bool RectsOverlap(const TModelRect& a, const TModelRect& b);
// True only for CollisionTestOnly when the rectangles overlap; other actions act on an overlap.
bool TestPair(TModel* a, TModel* b, uint8_t action);
// Moves a back along this frame's movement until it no longer overlaps b.
void ResolveCollision(TModel* a, TModel* b);
// Runs the collision lists of model (and of its state), telling them the other's category.
void HandleCollision(TModel* model, TModel* other);

// The application's checks (nothing without an application).
void CheckCollisions();
