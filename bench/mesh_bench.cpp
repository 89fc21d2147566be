// Mesh producers: what building a mesh costs, and what a grid rebuilt every frame costs when
// its arrays are kept (the net effect's case) against making them anew.
#include <benchmark/benchmark.h>

#include "models/mesh.h"
#include "app/startup.h"

namespace {

TMesh* MeshOf(std::initializer_list<TMeshProducer*> producers) {
  StartEngine(false);
  TMesh* mesh = NewMesh();
  for (TMeshProducer* p : producers) AddComponent(mesh->Producers, p);
  return mesh;
}

TMeshSphere* Sphere(int32_t levels, int32_t slices) {
  auto* s = static_cast<TMeshSphere*>(CreateComponent(&TMeshSphere::Class, nullptr));
  s->Levels = levels;
  s->Slices = slices;
  return s;
}

void Rebuild(benchmark::State& state, TMesh* mesh) {
  for (auto _ : state) {
    RebuildContent(mesh);
    benchmark::DoNotOptimize(mesh->Vertices);
  }
  state.counters["vertices"] = mesh->VertexCount;
  mesh->Destroy();
}

void BM_MeshSphereDefault(benchmark::State& state) { Rebuild(state, MeshOf({Sphere(10, 10)})); }
BENCHMARK(BM_MeshSphereDefault);

void BM_MeshSphere64(benchmark::State& state) { Rebuild(state, MeshOf({Sphere(64, 64)})); }
BENCHMARK(BM_MeshSphere64);

void BM_MeshSphere64WithNoise(benchmark::State& state) {
  auto* noise = static_cast<TMeshNoise*>(CreateComponent(&TMeshNoise::Class, nullptr));
  noise->NoiseScale = {2, 2, 2};
  noise->Amplitude = {0.3f, 0.3f, 0.3f};
  Rebuild(state, MeshOf({Sphere(64, 64), noise}));
}
BENCHMARK(BM_MeshSphere64WithNoise);

void BM_MeshBox16(benchmark::State& state) {
  auto* box = static_cast<TMeshBox*>(CreateComponent(&TMeshBox::Class, nullptr));
  box->XCount = box->YCount = 16;
  Rebuild(state, MeshOf({box}));
}
BENCHMARK(BM_MeshBox16);

// A 32 x 32 grid built again into the same mesh: arrays kept, against freed first.
void BM_GridRebuildKeepingArrays(benchmark::State& state) {
  TMesh* mesh = NewMesh();
  for (auto _ : state) {
    mesh->BuildGrid(32, 32);
    benchmark::DoNotOptimize(mesh->Vertices);
  }
  mesh->Destroy();
}
BENCHMARK(BM_GridRebuildKeepingArrays);

void BM_GridRebuildFreshArrays(benchmark::State& state) {
  TMesh* mesh = NewMesh();
  for (auto _ : state) {
    mesh->FreeArrays();
    mesh->BuildGrid(32, 32);
    benchmark::DoNotOptimize(mesh->Vertices);
  }
  mesh->Destroy();
}
BENCHMARK(BM_GridRebuildFreshArrays);

}  // namespace
