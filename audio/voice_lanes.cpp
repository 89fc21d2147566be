#include "audio/voice_lanes.h"

// x86-64 has the 256-bit lanes on some processors, asked at run time; other targets (wasm32)
// have only the 4-lane form, which gives the same samples.
#if defined(__x86_64__) || defined(__i386__)
#define ORVA_HAS_WIDE_LANES 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define ORVA_HAS_WIDE_LANES 0
#include <emmintrin.h>
#endif

#include <cstring>
#include <type_traits>

bool SynthWideLanes = false;
bool SynthPlainVoices = false;
bool SynthCompactLanes = false;

#if ORVA_HAS_WIDE_LANES
namespace {

__attribute__((target("xsave"))) bool SystemSavesWideRegisters() {
  // Bits 1 and 2 of XCR0: the system saves the 128-bit and the 256-bit register halves.
  return (_xgetbv(0) & 6) == 6;
}

}  // namespace

// Asked of the processor directly: the compiler's own feature probe brings a large table-driven
// routine into every program for this one question.
bool ProcessorHasWideLanes() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX) || !SystemSavesWideRegisters()) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & bit_AVX2) != 0;
}
#else
bool ProcessorHasWideLanes() { return false; }
#endif

namespace {

// The baseline form: four lanes, what every x86-64 processor (and wasm SIMD) has.
namespace narrow {
constexpr int32_t LaneCount = 4;
#define ORVA_WIDE_LANES 0
#define ORVA_LANE_FUNCTION inline __attribute__((always_inline))
#include "audio/voice_lanes_kernel.h"
#undef ORVA_LANE_FUNCTION
#undef ORVA_WIDE_LANES
}  // namespace narrow

#if ORVA_HAS_WIDE_LANES
// Eight lanes with native 32-bit lane multiplies, for processors with 256-bit integer
// instructions. Every function that touches these vectors is compiled for them.
namespace wide {
constexpr int32_t LaneCount = 8;
#define ORVA_WIDE_LANES 1
#define ORVA_LANE_FUNCTION inline __attribute__((always_inline, target("avx2")))
#include "audio/voice_lanes_kernel.h"
#undef ORVA_LANE_FUNCTION
#undef ORVA_WIDE_LANES
}  // namespace wide

// The size build keeps only the compact pass; elsewhere it is chosen by SynthCompactLanes.
__attribute__((target("avx2"))) void RenderWide(TVoice* const* voices, int32_t count, int32_t frameCount, int32_t* mix, bool add) {
#if !ORVA_SMALL_CODE
  if (!SynthCompactLanes) return wide::Render<false>(voices, count, frameCount, mix, add);
#endif
  wide::Render<true>(voices, count, frameCount, mix, add);
}
#endif

void RenderNarrow(TVoice* const* voices, int32_t count, int32_t frameCount, int32_t* mix, bool add) {
#if !ORVA_SMALL_CODE
  if (!SynthCompactLanes) return narrow::Render<false>(voices, count, frameCount, mix, add);
#endif
  narrow::Render<true>(voices, count, frameCount, mix, add);
}

#if ORVA_HAS_WIDE_LANES
__attribute__((target("avx2"))) void FinishWide(TChannel* channel, bool echo, int32_t gain, const int32_t* mix, int32_t frameCount, int32_t* out) {
  wide::Finish(channel, echo, gain, mix, frameCount, out);
}
#endif

void FinishNarrow(TChannel* channel, bool echo, int32_t gain, const int32_t* mix, int32_t frameCount, int32_t* out) {
  narrow::Finish(channel, echo, gain, mix, frameCount, out);
}

}  // namespace

void RenderVoiceLanes(TVoice* const* voices, int32_t count, int32_t frameCount, int32_t* mix, bool add) {
  if (count <= 0 || frameCount <= 0) {
    if (!add && frameCount > 0) std::memset(mix, 0, sizeof(int32_t) * 2 * static_cast<size_t>(frameCount));
    return;
  }
  if (count > VoicePoolSize) count = VoicePoolSize;
  if (frameCount > ControlStepFrames) frameCount = ControlStepFrames;
#if ORVA_HAS_WIDE_LANES
  if (SynthWideLanes) return RenderWide(voices, count, frameCount, mix, add);
#endif
  RenderNarrow(voices, count, frameCount, mix, add);
}

void FinishChannelBlock(TChannel* channel, bool echo, int32_t gain, const int32_t* mix, int32_t frameCount, int32_t* out) {
  if (frameCount <= 0) return;
#if ORVA_HAS_WIDE_LANES
  if (SynthWideLanes) return FinishWide(channel, echo, gain, mix, frameCount, out);
#endif
  FinishNarrow(channel, echo, gain, mix, frameCount, out);
}
