#include "audio/voice_lanes.h"

#include <cstring>

bool SynthWideLanes = false;

bool ProcessorHasWideLanes() { return __builtin_cpu_supports("avx2"); }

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
