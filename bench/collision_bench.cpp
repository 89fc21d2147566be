// A frame of model updates and collision checks among live models of one category (each
// checked against the others); and the checks alone through the broad phase and through the
// all-pairs test it must match, at the same density (1,000 in 80 x 80). Counters: ms per
// check of each, timed in this process one after the other, and x_all_pairs (broad / all pairs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "app/application.h"
#include "app/startup.h"
#include "math/random.h"
#include "models/collision.h"
#include "models/model.h"

namespace {

template <typename T>
T* Make(TNuComponentList* parent) {
  return static_cast<T*>(CreateComponent(&T::Class, parent));
}

// An application with `count` rocks of category 1 moving at random in a square of side 2 x half.
TNuApplication* SpawnRocks(int count, float half) {
  TNuApplication* app = Make<TNuApplication>(nullptr);
  Clock->DeltaTime = 1.0f / 60;
  TModel* rock = Make<TModel>(app->Declarations);
  rock->Category = 1;
  rock->CollisionBounds[0] = rock->CollisionBounds[1] = 0.5f;
  TSpawnModel* spawn = Make<TSpawnModel>(app->Declarations);
  spawn->Model = rock;
  for (int i = 0; i < count; ++i) {
    spawn->Position = {RandomAround(0, half), RandomAround(0, half), 0};
    rock->Velocity = {RandomAround(0, 1), RandomAround(0, 1), 0};
    spawn->Run();
  }
  return app;
}

// 1,000 live models moving in one category, updated and checked against each other every
// frame, as a project defines the check.
void BM_ModelFrame1000(benchmark::State& state) {
  StartEngine(false);
  TNuApplication* app = SpawnRocks(1000, 40);
  TDefineCollision* define = Make<TDefineCollision>(app->Declarations);
  define->Category1 = define->Category2 = 1;
  define->Run();
  for (auto _ : state) {
    UpdateModels();
    CheckCollisions();
  }
  app->Destroy();
}
BENCHMARK(BM_ModelFrame1000)->Unit(benchmark::kMillisecond);

void BM_CollisionFrame(benchmark::State& state) {
  StartEngine(false);
  RandomSeed.store(0);
  const int count = static_cast<int>(state.range(0));
  TNuApplication* app = SpawnRocks(count, 40.0f * std::sqrt(count / 1000.0f));
  TCollisionChecks* checks = ApplicationCollisions();
  checks->AddCheck(1, 1, CollisionNotifyBoth);
  for (auto _ : state) {
    UpdateModels();
    checks->CheckCollisions();
  }
  auto timed = [&](void (TCollisionChecks::*check)(), int rounds) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
      UpdateModels();
      const auto start = std::chrono::steady_clock::now();
      (checks->*check)();
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  const double broad = timed(&TCollisionChecks::CheckCollisions, 9);
  const double allPairs = timed(&TCollisionChecks::CheckCollisionsAllPairs, count > 2000 ? 3 : 9);
  state.counters["broad_ms"] = broad;
  state.counters["all_pairs_ms"] = allPairs;
  state.counters["x_all_pairs"] = broad / allPairs;
  app->Destroy();
}
BENCHMARK(BM_CollisionFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
