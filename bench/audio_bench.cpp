// The synthesizer under full load: 32 voices, each with both oscillators, the filter, two LFOs
// and four routings, on two channels with echo. The "realtime" counter is seconds of audio mixed
// per second of CPU; the mixing thread needs well above 1, and 500 leaves room for the game.
// After the timed loop, the same mixing with the plain one-voice-at-a-time path is timed beside
// the lanes in this process: lanes_us and plain_us per call, and x_plain = plain / lanes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "audio/synth.h"
#include "audio/voice_lanes.h"

namespace {

TVoice FullVoice() {
  TVoice v{};
  v.Volume = 0.5f;
  v.Length = 1e9f;  // never ends during the run
  v.Pan = 0.3f;
  v.Osc1Waveform = WaveSawtooth;
  v.Osc2Active = 1;
  v.Osc2Waveform = WaveSquare;
  v.Osc2Pitch = 7.02f;
  v.HardSync = 1;
  v.FilterActive = 1;
  v.FilterCutoff = 0.4f;
  v.FilterResonance = 0.5f;
  v.Envelopes[0] = TEnvelope{1, 0.05f, 0.3f, 0, 0, 0};
  v.Envelopes[1] = TEnvelope{1, 0.2f, 0.1f, 0, 0, 0};
  v.Lfos[0] = TLfo{1, 1, LfoSine, 0.3f, 0, 0};
  v.Lfos[1] = TLfo{1, 0, LfoRandom, 0.5f, 0, 0};
  v.Modulations[0] = TModulation{1, SourceEnvelope1, DestVolume, 1.0f, 0};
  v.Modulations[1] = TModulation{1, SourceLfo1, DestFilterCutoff, 0.2f, 0};
  v.Modulations[2] = TModulation{1, SourceLfo2, DestOsc2Pitch, 0.1f, 0};
  v.Modulations[3] = TModulation{1, SourceEnvelope2, DestPan, 0.4f, 0};
  return v;
}

// Argument 1: the 256-bit lanes the processor offers (what the mixing thread uses there);
// 0: the baseline lanes every x86-64 processor has.
void BM_MixFramesFullLoad(benchmark::State& state) {
  SynthInitialize();
  if (state.range(0) == 1 && !SynthWideLanes) {
    state.SkipWithError("the processor has no 256-bit integer instructions");
    SynthFinalize();
    return;
  }
  SynthWideLanes = state.range(0) == 1;
  for (TChannel& channel : Channels) channel.EchoActive = 0;
  Channels[0].EchoActive = 1;
  Channels[1].EchoActive = 1;
  TVoice voice = FullVoice();
  for (int32_t i = 0; i < VoicePoolSize; ++i) EmitNote(&voice, i % 2, 36.0f + static_cast<float>(i), 0);
  FlushNoteQueue();

  const int32_t frames = 1102;  // the mixing thread's largest block
  std::vector<int32_t> out(frames * 2);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0);
    MixFrames(out.data(), frames);
    benchmark::DoNotOptimize(out.data());
  }
  // Median of rounds of 16 calls, each form right after the other.
  auto perCall = [&](bool plain) {
    SynthPlainVoices = plain;
    std::vector<double> times;
    for (int round = 0; round < 9; ++round) {
      const auto start = std::chrono::steady_clock::now();
      for (int k = 0; k < 16; ++k) {
        std::fill(out.begin(), out.end(), 0);
        MixFrames(out.data(), frames);
        benchmark::DoNotOptimize(out.data());
      }
      times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / 16);
    }
    SynthPlainVoices = false;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  const double lanes = perCall(false), plain = perCall(true);
  state.counters["lanes_us"] = lanes;
  state.counters["plain_us"] = plain;
  state.counters["x_plain"] = plain / lanes;
  int32_t playing = 0;
  for (const TVoice& v : VoicePool) playing += v.Active;
  if (playing != VoicePoolSize) state.SkipWithError("voices ended during the run");
  state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * frames / OutputRate,
                                                  benchmark::Counter::kIsRate);
  SynthFinalize();
}
BENCHMARK(BM_MixFramesFullLoad)->ArgName("wide")->Arg(1)->Arg(0);

}  // namespace
