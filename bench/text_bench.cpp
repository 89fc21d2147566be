// Text and particles: building the 285 built-in glyphs (which happens inside the first frame that
// draws text) and 2,000 particles ticked and drawn per frame. Both need a GL context: under a
// display they use a window on it, without one SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/application.h"
#include "bitmaps/bitmap.h"
#include "platform/font.h"
#include "app/startup.h"
#include "platform/system.h"
#include "platform/window.h"
#include "render/effects.h"
#include "gl/gl.h"
#include "core/world.h"
#include "render/renderer.h"
#include "render/text.h"

namespace {

// Opens the one window of the benchmarks on first use.
void EnsureContext() {
  static bool open = false;
  if (open) return;
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  StartEngine(false);
  BindOpenGL(OpenGLLibraryName);
  int32_t w = 800, h = 600;
  OpenWindow(&w, &h, false, "text bench");
  SetFatalBoxHook(nullptr);
  InitGLState(ScreenWidth, ScreenHeight);
  open = true;
}

// The whole preparation of a font without a bitmap: three sizes of rasterizing, display lists,
// and 285 draws into glyph bitmaps.
void BM_BuiltInGlyphs(benchmark::State& state) {
  EnsureContext();
  for (auto _ : state) {
    auto* font = static_cast<TFont*>(CreateComponent(&TFont::Class, nullptr));
    PrepareFont(font);
    for (int32_t set = 0; set < 3; ++set) BuiltInGlyphSet(font, set);
    gl.Finish();
    state.PauseTiming();
    font->Destroy();
    state.ResumeTiming();
  }
  state.SetLabel("285 glyphs");
}
BENCHMARK(BM_BuiltInGlyphs)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Its FreeType part alone: the three sizes rasterized into 1-bit images.
void BM_BuiltInGlyphsRasterizeOnly(benchmark::State& state) {
  for (auto _ : state) {
    for (int32_t size : {16, 32, 64}) benchmark::DoNotOptimize(RasterizeFontGlyphs(size, 33, 127));
  }
}
BENCHMARK(BM_BuiltInGlyphsRasterizeOnly)->Unit(benchmark::kMillisecond);

// A particle system in its steady state of 2,000 live particles (1,000 a second living two
// seconds) at 60 frames a second: one tick and one draw per iteration, or the tick alone.
TRenderParticles* SteadySystem(float* dt) {
  static uint8_t lagging = 0;
  World = TWorld{}; World.DeltaTime = dt; World.Lagging = &lagging;
  auto* p = static_cast<TRenderParticles*>(CreateComponent(&TRenderParticles::Class, nullptr));
  p->EmitRate = 1000;
  p->Lifetime = 2;
  p->Speed = 0.5f;
  p->Spread = 3.14f;
  p->AlphaDelta = -0.4f;
  p->Gravity = {0, -0.1f, 0};
  p->ParticleWidth = p->ParticleHeight = 0.05f;
  for (int i = 0; i < 150; ++i) p->Tick();
  return p;
}

void BM_Particles2000TickAndDraw(benchmark::State& state) {
  EnsureContext();
  float dt = 1.0f / 60.0f;
  TRenderParticles* p = SteadySystem(&dt);
  for (auto _ : state) {
    p->Tick();
    p->Run();
    gl.Finish();
  }
  state.counters["particles"] = p->Particles->Count;
  p->Destroy();
  World = TWorld{};
}
BENCHMARK(BM_Particles2000TickAndDraw)->Unit(benchmark::kMillisecond);

void BM_Particles2000TickOnly(benchmark::State& state) {
  float dt = 1.0f / 60.0f;
  StartEngine(false);
  TRenderParticles* p = SteadySystem(&dt);
  for (auto _ : state) p->Tick();
  state.counters["particles"] = p->Particles->Count;
  p->Destroy();
  World = TWorld{};
}
BENCHMARK(BM_Particles2000TickOnly)->Unit(benchmark::kMillisecond);

}  // namespace
