// The polygonizer's kernel on the torus of ring radius 0.5 and tube radius 0.1 at cube sizes
// 0.05 and 0.01 (the mesh before any vertex limit), against the plain form kept in the tests,
// run in the same process; and the Blobs demo's polygonization per frame.
//
// Each benchmark reports the median time of one polygonization (ms), the triangle count and
// million triangles per second from that median; the kernel's also reports x_plain, the plain
// form's median divided by its own. Each figure is given twice: by the wall clock, and by the
// thread's processor time (_cpu), which a busy shared machine disturbs far less. Run the plain
// ones first (the default order does).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "authoring/compiler.h"
#include "core/reader.h"
#include "implicit/implicit.h"
#include "implicit/polygonizer.h"
#include "app/startup.h"
#include "tests/unit/implicit_reference.h"

namespace {

struct TMedians {
  double Wall = 0, Cpu = 0;  // ms
};
std::map<int64_t, TMedians> PlainMedians;  // by cube size in thousandths

double ThreadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

TImplicitPrimitive* Torus() {
  StartEngine(false);
  auto* torus = static_cast<TImplicitPrimitive*>(CreateComponent(&TImplicitPrimitive::Class, nullptr));
  torus->Kind = 1;
  torus->RingRadius = 0.5f;
  torus->TubeRadius = 0.1f;
  torus->Prepare();
  return torus;
}

template <typename F>
TMedians MedianMs(benchmark::State& state, F run) {
  std::vector<double> wall, cpu;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double startCpu = ThreadCpuMs();
    run();
    cpu.push_back(ThreadCpuMs() - startCpu);
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  auto median = [](std::vector<double>& times) {
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
  };
  return {median(wall), median(cpu)};
}

void Report(benchmark::State& state, TMedians ms, size_t triangles) {
  state.counters["median_ms"] = ms.Wall;
  state.counters["median_cpu_ms"] = ms.Cpu;
  state.counters["triangles"] = double(triangles);
  state.counters["Mtri/s"] = ms.Wall > 0 ? double(triangles) / ms.Wall / 1000.0 : 0;
  state.counters["Mtri/s_cpu"] = ms.Cpu > 0 ? double(triangles) / ms.Cpu / 1000.0 : 0;
}

void BM_TorusPlain(benchmark::State& state) {
  float size = float(state.range(0)) / 1000.0f;
  TImplicitPrimitive* torus = Torus();
  TImpMesh mesh;
  TMedians ms = MedianMs(state, [&] { implicit_reference::Polygonize(torus, size, 100, 0, 0, 0, mesh); });
  PlainMedians[state.range(0)] = ms;
  Report(state, ms, mesh.Triangles.size());
  torus->Destroy();
}
BENCHMARK(BM_TorusPlain)->Arg(50)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TorusKernel(benchmark::State& state) {
  float size = float(state.range(0)) / 1000.0f;
  TImplicitPrimitive* torus = Torus();
  TImpMesh mesh;
  TMedians ms = MedianMs(state, [&] { Polygonize(torus, {size, 100, INT32_MAX}, 0, 0, 0, mesh); });
  Report(state, ms, mesh.Triangles.size());
  auto plain = PlainMedians.find(state.range(0));
  if (plain != PlainMedians.end() && ms.Wall > 0 && ms.Cpu > 0) {
    state.counters["x_plain"] = plain->second.Wall / ms.Wall;
    state.counters["x_plain_cpu"] = plain->second.Cpu / ms.Cpu;
  }
  torus->Destroy();
}
BENCHMARK(BM_TorusKernel)->Arg(50)->Arg(10)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Every implicit mesh of the demo rebuilt once: what the demo's frame spends polygonizing.
void BM_BlobsDemoFrame(benchmark::State& state) {
  StartEngine(false);
  // The demo beside this file's folder (CMake compiles sources by absolute path).
  std::string path = __FILE__;
  path = path.substr(0, path.rfind('/')) + "/../demos/blobs.xml";
  TCompileResult built = CompileProjectFile(path, true);
  if (!built.Ok()) {
    state.SkipWithError("demos/blobs.xml did not compile");
    return;
  }
  TNuInputStream stream(built.Image.data(), int32_t(built.Image.size()), false);
  TNuComponent* app = ReadProject(&stream, nullptr, "blobs.xml");
  std::vector<TMesh*> meshes;
  TNuComponentList* content = *PropertyField<TNuComponentList*>(app, FindPropertyByName(GetProperties(app), "Content"));
  for (int32_t i = 0; i < content->Count; ++i) {
    TNuComponent* c = content->At(i);
    if (IsA(c, &TMesh::Class) && static_cast<TMesh*>(c)->Producers->Count > 0 &&
        IsA(static_cast<TMesh*>(c)->Producers->At(0), &TMeshImplicit::Class))
      meshes.push_back(static_cast<TMesh*>(c));
  }
  size_t triangles = 0;
  TMedians ms = MedianMs(state, [&] {
    triangles = 0;
    for (TMesh* mesh : meshes) {
      RebuildContent(mesh);
      triangles += size_t(mesh->IndexCount / 3);
    }
  });
  Report(state, ms, triangles);
  state.counters["meshes"] = double(meshes.size());
}
BENCHMARK(BM_BlobsDemoFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
