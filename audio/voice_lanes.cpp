#include "audio/voice_lanes.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cstring>

bool SynthWideLanes = false;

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

namespace {

// The baseline form: four lanes, what every x86-64 processor has.
namespace narrow {
constexpr int32_t LaneCount = 4;
#define ORVA_LANE_FUNCTION inline __attribute__((always_inline))
#include "audio/voice_lanes_kernel.h"
#undef ORVA_LANE_FUNCTION
}  // namespace narrow

// Eight lanes with native 32-bit lane multiplies, for processors with 256-bit integer
// instructions. Every function that touches these vectors is compiled for them.
namespace wide {
constexpr int32_t LaneCount = 8;
#define ORVA_LANE_FUNCTION inline __attribute__((always_inline, target("avx2")))
#include "audio/voice_lanes_kernel.h"
#undef ORVA_LANE_FUNCTION
}  // namespace wide

__attribute__((target("avx2"))) void RenderWide(TVoice* const* voices, int32_t count, int32_t frameCount, int32_t* mix) {
  wide::Render(voices, count, frameCount, mix);
}

void RenderNarrow(TVoice* const* voices, int32_t count, int32_t frameCount, int32_t* mix) {
  narrow::Render(voices, count, frameCount, mix);
}

}  // namespace

void RenderVoiceLanes(TVoice* const* voices, int32_t count, int32_t frameCount, int32_t* mix) {
  if (count <= 0) return;
  if (count > VoicePoolSize) count = VoicePoolSize;
  if (SynthWideLanes)
    RenderWide(voices, count, frameCount, mix);
  else
    RenderNarrow(voices, count, frameCount, mix);
}
