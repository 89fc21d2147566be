// The synthesizer, sample-exact: phase steps, gains, the mixing cuts at control steps, envelopes,
// LFOs, the oscillators, echo, voice allocation and the 16-bit conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "audio/output.h"
#include "audio/synth.h"
#include "audio/voice_lanes.h"
#include "math/random.h"
#include "app/startup.h"
#include "authoring/trap_warnings.h"

namespace {

class Synth : public ::testing::Test {
 protected:
  void SetUp() override {
    StartEngine(false);
    // A fresh synthesizer for every test.
    SynthFinalize();
    SynthInitialize();
    RandomSeed.store(0);
  }
  void TearDown() override { DiscardNoteQueue(); }

  // A plain template: square wave, full volume, centred, long.
  static TVoice Square() {
    TVoice v{};
    v.Volume = 1.0f;
    v.Pan = 0.5f;
    v.Length = 10.0f;
    return v;
  }

  // Queues and starts one note; answers the voice it got.
  static TVoice* Start(const TVoice& sound, float note, int32_t channel = 0, float length = 0) {
    EmitNote(&sound, channel, note, length);
    FlushNoteQueue();
    return Channels[channel].Voices;
  }

  static std::vector<int32_t> Mix(int32_t frames) {
    std::vector<int32_t> out(static_cast<size_t>(frames) * 2, 0);
    MixFrames(out.data(), frames);
    return out;
  }
};

TEST_F(Synth, PhaseStepAndFrequencyFollowTheNote) {
  struct Case {
    float note, baseNote, pitch;
    float frequency;
    int32_t step;
  };
  const Case cases[] = {
      {69, 0, 0, 440.0f, 85704563},
      {60, 0, 0, 261.6256f, 50960236},
      {0, 69, 0, 440.0f, 85704563},    // the base note alone
      {57, 0, 12, 440.0f, 85704563},   // an octave up from A3
      {81, 0, 0, 880.0f, 171409126},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    TVoice v = Square();
    v.Note = c.note;
    v.BaseNote = c.baseNote;
    v.Osc1Pitch = c.pitch;
    PrepareVoice(&v);
    EXPECT_NEAR(v.Osc1Frequency, c.frequency, 0.001f);
    EXPECT_NEAR(v.Osc1Step, c.step, 2);
    EXPECT_EQ(v.Osc2Step, 0) << "oscillator 2 is prepared only when active";
  }
  TVoice a4 = Square();
  a4.Note = 69;
  PrepareVoice(&a4);
  EXPECT_EQ(a4.Osc1Step, 85704563);

  // One voice prepared again and again follows every change of note and pitch, as a fresh
  // voice would, and -0 is not taken for the last exponent 0.
  TVoice moving = Square();
  moving.Osc2Active = 1;
  const float steps[][3] = {{69, 0, 0}, {69, 0, 0}, {60, 0, 7}, {69, 0, 0}, {69, -0.0f, -0.0f}, {81, 3, -3}, {81, 3, -3}};
  for (const auto& step : steps) {
    moving.Note = step[0];
    moving.Osc1Pitch = step[1];
    moving.Osc2Pitch = step[2];
    PrepareVoice(&moving);
    TVoice fresh = Square();
    fresh.Osc2Active = 1;
    fresh.Note = step[0];
    fresh.Osc1Pitch = step[1];
    fresh.Osc2Pitch = step[2];
    PrepareVoice(&fresh);
    EXPECT_EQ(moving.Osc1Frequency, fresh.Osc1Frequency) << step[0];
    EXPECT_EQ(moving.Osc1Step, fresh.Osc1Step) << step[0];
    EXPECT_EQ(moving.Osc2Step, fresh.Osc2Step) << step[0];
  }
}

TEST_F(Synth, DerivedGainsAndFilterCoefficients) {
  TVoice v = Square();
  v.FilterActive = 1;
  v.FilterCutoff = 0.5f;
  v.FilterResonance = 0.5f;
  PrepareVoice(&v);
  EXPECT_EQ(v.VolumeGain, 64);
  EXPECT_EQ(v.LeftGain, 45);
  EXPECT_EQ(v.RightGain, 45);
  EXPECT_EQ(v.FilterFeedback, 384);  // (0.5 + 0.5 / 0.5) * 256
  EXPECT_EQ(v.FilterCoefficient, 128);

  v.Pan = 0.0f;
  v.Volume = 0.25f;
  PrepareVoice(&v);
  EXPECT_EQ(v.VolumeGain, 16);
  EXPECT_EQ(v.LeftGain, 64);
  EXPECT_EQ(v.RightGain, 0);
}

// The square voice of the figures: ±5,898,240 into the channel block, ±2,856,960 after the channel
// gain of 31, ±11,160 at the output.
TEST_F(Synth, SquareVoiceLevelsThroughChannelAndOutput) {
  TVoice* voice = Start(Square(), 69);
  ASSERT_NE(voice, nullptr);
  std::memset(ChannelMixBuffer, 0, sizeof ChannelMixBuffer);
  RenderVoice(voice, 100);
  for (int32_t i = 0; i < 200; ++i) ASSERT_EQ(std::abs(ChannelMixBuffer[i]), 5898240) << i;
  EXPECT_EQ(ChannelMixBuffer[0], 5898240) << "phase 0 is the positive half";

  Channels[0].ChannelGain = TruncToInt32(Channels[0].Volume * 63.0f);
  ASSERT_EQ(Channels[0].ChannelGain, 31);
  RenderChannel(&Channels[0], 100);
  for (int32_t i = 0; i < 200; ++i) ASSERT_EQ(std::abs(ChannelMixBuffer[i]), 2856960) << i;

  int16_t pcm[200];
  ConvertToPcm16(ChannelMixBuffer, pcm, 200);
  for (int16_t s : pcm) ASSERT_EQ(std::abs(s), 11160);
}

TEST_F(Synth, SquareWaveHasTheNotesPeriod) {
  TVoice* voice = Start(Square(), 69);
  std::memset(ChannelMixBuffer, 0, sizeof ChannelMixBuffer);
  RenderVoice(voice, 441);
  // 440 Hz at 22,050 Hz: a sign change every 25 or 26 frames, 17 or 18 within 441 frames.
  int32_t changes = 0;
  for (int32_t i = 1; i < 441; ++i) changes += (ChannelMixBuffer[2 * i] > 0) != (ChannelMixBuffer[2 * i - 2] > 0);
  EXPECT_GE(changes, 17);
  EXPECT_LE(changes, 18);
}

TEST_F(Synth, FirstNoteIsSilentUntilTheFirstControlStep) {
  Start(Square(), 69);
  std::vector<int32_t> first = Mix(441);
  for (int32_t v : first) ASSERT_EQ(v, 0);
  std::vector<int32_t> second = Mix(441);
  EXPECT_EQ(std::abs(second[0]), 2856960);
}

TEST_F(Synth, OneControlStepPerBoundaryFromAnyPosition) {
  struct Case {
    int32_t position, frames, steps;
  };
  const Case cases[] = {
      {0, 441, 1}, {440, 1, 1}, {0, 440, 0}, {1, 440, 1}, {200, 1102, 2}, {0, 1102, 2},
      {300, 1102, 3}, {0, 1, 0}, {439, 1, 0}, {0, 882, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << " + " << c.frames);
    SynthFinalize();
    SynthInitialize();
    TVoice* voice = Start(Square(), 69);
    StepPosition = c.position;
    std::vector<int32_t> out = Mix(c.frames);
    EXPECT_NEAR(voice->Time, c.steps * 0.02f, 1e-5f);
    EXPECT_EQ(StepPosition, (c.position + c.frames) % 441);
  }
}

// A chunk cut at a boundary must render exactly as one uninterrupted request does.
TEST_F(Synth, SplitRequestsRenderTheSameSamples) {
  TVoice saw = Square();
  saw.Osc1Waveform = WaveSawtooth;
  saw.Osc2Active = 1;
  saw.Osc2Pitch = 7;
  saw.FilterActive = 1;
  saw.FilterCutoff = 0.3f;
  saw.FilterResonance = 0.6f;
  Channels[0].EchoActive = 1;
  Start(saw, 57);
  std::vector<int32_t> whole = Mix(3000);

  SynthFinalize();
  SynthInitialize();
  Channels[0].EchoActive = 1;
  Start(saw, 57);
  std::vector<int32_t> parts;
  for (int32_t n : {1, 22, 440, 1102, 441, 994}) {
    std::vector<int32_t> part = Mix(n);
    parts.insert(parts.end(), part.begin(), part.end());
  }
  EXPECT_EQ(parts, whole);
}

// The engine asks the processor itself whether it has the 256-bit lanes; the answer must be the
// compiler's own.
TEST(SynthLanes, WideLanesFollowTheProcessor) {
  __builtin_cpu_init();
  EXPECT_EQ(ProcessorHasWideLanes(), static_cast<bool>(__builtin_cpu_supports("avx2")));
}

// A channel renders its square and sawtooth voices side by side in vector lanes; that must give
// exactly what rendering every voice alone in list order gives, for any field values (wrapping
// included), in both lane widths, across consecutive blocks.
TEST_F(Synth, ChannelRenderingEqualsVoiceByVoiceRendering) {
  std::mt19937 random(12345);
  auto any = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); };
  auto wide = [&]() { return static_cast<int32_t>(random()); };
  std::vector<bool> widths{false};
  if (ProcessorHasWideLanes()) widths.push_back(true);
  for (bool wideLanes : widths) {
    SCOPED_TRACE(wideLanes ? "wide lanes" : "narrow lanes");
    SynthWideLanes = wideLanes;
    for (int32_t voiceCount : {1, 5, 8, 13, 20, 27, 32}) {
      SCOPED_TRACE(voiceCount);
      TVoice voices[VoicePoolSize];
      for (int32_t k = 0; k < voiceCount; ++k) {
        TVoice& v = voices[k];
        v = TVoice{};
        v.Active = 1;
        v.Osc1Waveform = static_cast<uint8_t>(k % 7 == 3 ? WaveNoise : k % 11 == 5 ? 9 : any(0, 1));
        v.Osc2Active = static_cast<uint8_t>(any(0, 1) * 255);
        v.Osc2Waveform = static_cast<uint8_t>(any(0, 3));
        v.HardSync = static_cast<uint8_t>(any(0, 1));
        v.FilterActive = static_cast<uint8_t>(any(0, 2) != 0);
        v.Osc1Phase = wide();
        v.Osc2Phase = wide();
        v.Osc1Step = k % 4 == 0 ? wide() : any(1000000, 300000000);
        v.Osc2Step = any(-300000000, 300000000);
        v.VolumeGain = k % 6 == 0 ? wide() : any(0, 64);
        v.LeftGain = k % 9 == 0 ? wide() : any(0, 64);
        v.RightGain = any(0, 64);
        v.FilterCoefficient = k % 5 == 0 ? wide() : any(0, 255);
        v.FilterFeedback = k % 5 == 0 ? wide() : any(0, 5000);
        v.FilterState0 = any(-100000, 100000);
        v.FilterState1 = any(-100000, 100000);
        // Hard-sync edges: oscillator 1 crosses from positive to negative, or just misses.
        struct TSyncEdge {
          int32_t Phase, Step;
        };
        const TSyncEdge edges[] = {
            {0, -12345},              // leaves exactly 0 downwards: not a sync
            {INT32_MAX - 5, 6},       // wraps onto INT32_MIN: a sync
            {INT32_MAX - 5, 5},       // reaches INT32_MAX, then wraps next sample
            {2, -3},                  // 2, -1: a sync
            {5, INT32_MIN},           // the largest negative step
            {INT32_MIN + 3, INT32_MAX},  // a step of nearly a whole turn
        };
        const int32_t edgeVoices[] = {2, 4, 6, 8, 9, 12};
        for (int32_t e = 0; e < 6; ++e) {
          if (k != edgeVoices[e]) continue;
          v.Osc1Phase = edges[e].Phase;
          v.Osc1Step = edges[e].Step;
          v.HardSync = 1;
        }
        v.Next = k + 1 < voiceCount ? &voices[k + 1] : nullptr;
      }
      TVoice reference[VoicePoolSize];
      std::copy(voices, voices + voiceCount, reference);
      TChannel channel = Channels[0];
      channel.Voices = &voices[0];
      channel.ChannelGain = 37;
      channel.EchoActive = 0;
      for (int32_t frames : {441, 17, 200}) {
        RandomSeed.store(99);
        RenderChannel(&channel, frames);
        std::vector<int32_t> got(ChannelMixBuffer, ChannelMixBuffer + 2 * frames);
        RandomSeed.store(99);
        std::memset(ChannelMixBuffer, 0, sizeof ChannelMixBuffer);
        for (int32_t k = 0; k < voiceCount; ++k) RenderVoice(&reference[k], frames);
        for (int32_t i = 0; i < 2 * frames; ++i) {
          int32_t scaled = static_cast<int32_t>(static_cast<uint32_t>(ChannelMixBuffer[i]) * 37u) / 64;
          ASSERT_EQ(got[static_cast<size_t>(i)], scaled) << "value " << i << " of a block of " << frames;
        }
        for (int32_t k = 0; k < voiceCount; ++k) {
          ASSERT_EQ(voices[k].Osc1Phase, reference[k].Osc1Phase) << k;
          ASSERT_EQ(voices[k].Osc2Phase, reference[k].Osc2Phase) << k;
          ASSERT_EQ(voices[k].FilterState0, reference[k].FilterState0) << k;
          ASSERT_EQ(voices[k].FilterState1, reference[k].FilterState1) << k;
        }
      }
    }
  }
  SynthWideLanes = ProcessorHasWideLanes();
}

// MixFrames through the vector lanes against the plain path (every voice alone, echo and gain
// value by value), bit for bit, in both lane widths: voices of every kind on several channels,
// counts that fill lanes partly, multipliers beyond 16 bits, echo delays shorter than a block,
// a silent channel, notes that start between requests and end during them.
TEST_F(Synth, MixFramesThroughLanesEqualsThePlainPath) {
  struct TRun {
    std::vector<int32_t> Output;
    std::vector<int32_t> Echo;
    std::vector<int32_t> Phases;
  };
  auto run = [](bool plain) {
    SynthFinalize();
    SynthInitialize();
    RandomSeed.store(7);
    SynthPlainVoices = plain;
    std::mt19937 random(2024);
    auto any = [&](int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); };
    auto real = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    // Channel: voices started per wave of notes, echo delay (in echo-line frames), volume.
    struct TChannelCase {
      int32_t Voices;
      float Delay;
      float Volume;
    };
    const TChannelCase channels[] = {
        {13, 4410, 0.5f}, {1, 1, 0.8f}, {9, 0, 1.0f}, {3, 300, 0.0f}, {5, 441, 0.3f}, {1, 3, 2.0f},
    };
    for (int32_t c = 0; c < 6; ++c) {
      Channels[c].Active = 1;
      Channels[c].Volume = channels[c].Volume;
      Channels[c].EchoActive = c != 4;
      Channels[c].EchoDelay = channels[c].Delay / 44100.0f;
    }
    auto note = [&](int32_t channel, int32_t k) {
      TVoice v{};
      v.Volume = k % 7 == 6 ? real(200.0f, 3000.0f) : real(0.1f, 1.0f);  // past 16 bits now and then
      v.Length = real(0.05f, 0.6f);
      v.Pan = k % 9 == 8 ? 3.0f : real(0.0f, 1.0f);
      v.Osc1Waveform = static_cast<uint8_t>(k % 10 == 4 ? WaveNoise : any(0, 1));
      v.Osc1Pitch = real(-12.0f, 12.0f);
      v.Osc2Active = static_cast<uint8_t>(any(0, 1));
      v.Osc2Waveform = static_cast<uint8_t>(any(0, 2));
      v.Osc2Pitch = real(-12.0f, 12.0f);
      v.HardSync = static_cast<uint8_t>(any(0, 1));
      v.FilterActive = static_cast<uint8_t>(channel == 2 || any(0, 1));
      v.FilterCutoff = real(0.05f, 0.95f);
      v.FilterResonance = k % 5 == 0 ? real(2.0f, 90.0f) : real(0.0f, 0.9f);
      v.Envelopes[0] = TEnvelope{1, real(0.0f, 0.1f), real(0.0f, 0.2f), 0, 0, 0};
      v.Lfos[0] = TLfo{1, 1, LfoSine, real(0.1f, 2.0f), 0, 0};
      v.Modulations[0] = TModulation{1, SourceEnvelope1, DestVolume, 1.0f, 0};
      v.Modulations[1] = TModulation{1, SourceLfo1, static_cast<uint8_t>(any(0, 1) ? DestFilterCutoff : DestPan), 0.3f, 0};
      EmitNote(&v, channel, static_cast<float>(any(30, 90)), 0);
    };
    TRun result;
    int32_t k = 0;
    for (int32_t frames : {1102, 17, 441, 1000, 3, 880, 1102, 441, 2000, 1102}) {
      for (int32_t c = 0; c < 6; ++c)
        for (int32_t n = 0; n < channels[c].Voices; ++n) note(c, k++);
      FlushNoteQueue();
      std::vector<int32_t> out(static_cast<size_t>(frames) * 2, 0);
      MixFrames(out.data(), frames);
      result.Output.insert(result.Output.end(), out.begin(), out.end());
    }
    for (int32_t c = 0; c < 6; ++c)
      result.Echo.insert(result.Echo.end(), Channels[c].EchoLine, Channels[c].EchoLine + 2 * EchoLineFrames);
    for (const TVoice& v : VoicePool) {
      result.Phases.insert(result.Phases.end(), {v.Active, v.Osc1Phase, v.Osc2Phase, v.FilterState0, v.FilterState1});
    }
    SynthPlainVoices = false;
    return result;
  };
  const TRun plain = run(true);
  std::vector<bool> widths{false};
  if (ProcessorHasWideLanes()) widths.push_back(true);
  for (bool wideLanes : widths) {
    for (bool compact : {false, true}) {
      SCOPED_TRACE(wideLanes ? "wide lanes" : "narrow lanes");
      SCOPED_TRACE(compact ? "compact pass" : "specialised passes");
      SynthWideLanes = wideLanes;
      SynthCompactLanes = compact;
      const TRun lanes = run(false);
      SynthCompactLanes = false;
      ASSERT_EQ(lanes.Output.size(), plain.Output.size());
      for (size_t i = 0; i < plain.Output.size(); ++i) ASSERT_EQ(lanes.Output[i], plain.Output[i]) << "output value " << i;
      EXPECT_TRUE(lanes.Echo == plain.Echo) << "echo lines";
      EXPECT_EQ(lanes.Phases, plain.Phases);
    }
  }
  SynthWideLanes = ProcessorHasWideLanes();
}

struct TEnvelopeCase {
  const char* name;
  float length, attack, release;
  std::vector<float> values;  // envelope value after each control step
};

TEST_F(Synth, EnvelopeIsAStaircaseOfControlSteps) {
  const TEnvelopeCase cases[] = {
      // Attack 0.05 s: 0.4 a step. Sustain while Length - Attack - Release > Time, then a fall
      // at 1 / (Length - Time) that ends with the voice (the last step is 0.01 s).
      {"attack-sustain-release", 0.21f, 0.05f, 0.1f,
       {0.4f, 0.8f, 1, 1, 0.846154f, 0.692308f, 0.538462f, 0.384615f, 0.230769f, 0.076923f, 0}},
      // Not longer than its release: starts at 1 and falls over the whole voice.
      {"release-only", 0.11f, 0.0f, 0.2f, {0.818182f, 0.636364f, 0.454545f, 0.272727f, 0.090909f, 0}},
      // No release: drops to 0 once Time reaches Length - Attack, and stays there.
      {"no-release", 0.11f, 0.025f, 0.0f, {0.8f, 1, 1, 1, 0, 0}},
  };
  for (const TEnvelopeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SynthFinalize();
    SynthInitialize();
    TVoice sound = Square();
    sound.Length = c.length;
    sound.Envelopes[0] = TEnvelope{1, c.attack, c.release, 0, 0, 0};
    TVoice* voice = Start(sound, 69);
    for (size_t i = 0; i < c.values.size(); ++i) {
      ControlStep();
      EXPECT_NEAR(voice->Envelopes[0].Value, c.values[i], 1e-5f) << "step " << i + 1;
    }
    EXPECT_NEAR(voice->Time, c.length, 1e-6f);
    EXPECT_TRUE(voice->Active);
    ControlStep();
    EXPECT_FALSE(voice->Active) << "removed at the step after it reached its length";
    EXPECT_EQ(Channels[0].Voices, nullptr);
  }
}

TEST_F(Synth, LengthOfARequest) {
  TVoice sound = Square();
  sound.Length = 0.05f;
  TVoice* kept = Start(sound, 69, 0, 0.0f);
  EXPECT_FLOAT_EQ(kept->Length, 0.05f);
  // 0.02 + 0.02 + 0.01, then removed: four steps.
  for (int i = 0; i < 3; ++i) ControlStep();
  EXPECT_TRUE(kept->Active);
  ControlStep();
  EXPECT_FALSE(kept->Active);

  TVoice* negative = Start(sound, 69, 0, -1.0f);
  EXPECT_FLOAT_EQ(negative->Length, -1.0f);
  ControlStep();
  EXPECT_FALSE(negative->Active);
}

TEST_F(Synth, LfoRates) {
  struct Case {
    uint8_t waveform;
    float speed;
    int32_t cycles;  // rising edges in one second
  };
  const Case cases[] = {{LfoSquare, 0.5f, 20}, {LfoSine, 0.5f, 10}, {LfoSquare, 1.0f, 40}, {LfoSine, 0.25f, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.waveform) << " at " << c.speed);
    TLfo lfo{1, 1, c.waveform, c.speed, 0, 0};
    int32_t rises = 0;
    float last = 0;
    for (int32_t i = 0; i < 10000; ++i) {
      UpdateLfo(&lfo, 0.0001f);
      if (i > 0 && last <= 0 && lfo.Value > 0) ++rises;
      last = lfo.Value;
    }
    EXPECT_NEAR(rises, c.cycles, 1);
  }
  // Unipolar forms: square 0/1, sine 0..1.
  TLfo square{1, 0, LfoSquare, 0.5f, 0, 0};
  UpdateLfo(&square, 0.03f);  // frac(0.03 * 20) = 0.6
  EXPECT_EQ(square.Value, 1.0f);
  TLfo sine{1, 0, LfoSine, 0.5f, 0, 0};
  UpdateLfo(&sine, 0.025f);  // a quarter cycle: sin = 1
  EXPECT_NEAR(sine.Value, 1.0f, 1e-5f);
}

TEST_F(Synth, RandomLfoDrawsFortyTimesASecondPerUnit) {
  TLfo lfo{1, 1, LfoRandom, 0.5f, 0, 0};
  RandomSeed.store(0);
  int32_t draws = 0;
  for (int32_t i = 0; i < 50; ++i) {  // one second of control steps
    uint32_t before = RandomSeed.load();
    UpdateLfo(&lfo, 0.02f);
    if (RandomSeed.load() != before) {
      ++draws;
      // Bipolar: 1 - 2 * the drawn value.
      EXPECT_FLOAT_EQ(lfo.Value, 1.0f - 2.0f * static_cast<float>(RandomSeed.load() * 2.3283064365386963e-10));
    }
  }
  EXPECT_NEAR(draws, 20, 1);
}

TEST_F(Synth, NoiseOscillatorRedrawsWhenThePhaseTurnsNonNegative) {
  TVoice v = Square();
  v.Osc1Waveform = WaveNoise;
  v.VolumeGain = 64;
  v.Osc1Step = 1 << 28;  // the phase climbs back to 0 four frames after each draw
  v.LeftGain = 64;
  RandomSeed.store(0);
  std::memset(ChannelMixBuffer, 0, sizeof ChannelMixBuffer);
  RenderVoice(&v, 12);
  RandomSeed.store(0);
  for (int32_t i = 0; i < 12; ++i) {
    if (i % 4 == 0) {
      int32_t expected = static_cast<int32_t>(std::llrint(RandomFloat() * 65535.0)) - 32768;
      for (int32_t j = i; j < i + 4; ++j) ASSERT_EQ(ChannelMixBuffer[2 * j], expected * 256) << j;
    }
  }

  // Each call starts from 0 while the phase is negative; the held value follows VolumeGain.
  v.Osc1Phase = -(1 << 29);
  v.VolumeGain = 32;
  std::memset(ChannelMixBuffer, 0, sizeof ChannelMixBuffer);
  RandomSeed.store(0);
  RenderVoice(&v, 4);
  EXPECT_EQ(ChannelMixBuffer[0], 0);
  EXPECT_EQ(ChannelMixBuffer[2], 0);
  RandomSeed.store(0);
  int32_t drawn = (static_cast<int32_t>(std::llrint(RandomFloat() * 65535.0)) - 32768) * 32 / 64;
  EXPECT_EQ(ChannelMixBuffer[4], drawn * 256);
  EXPECT_EQ(ChannelMixBuffer[6], drawn * 32 / 64 * 256) << "the held sample is scaled again";
}

// The noise's loudness that orva check's warning works out (the mean level of each held value,
// which fades by the volume's gain on every sample) is the level the voice renders: the mean
// size of its samples against the same draws at full volume.
TEST_F(Synth, NoiseLevelFollowsTheHeldValueFading) {
  for (float note : {48.0f, 69.0f, 84.0f}) {
    for (float volume : {0.2f, 0.35f, 0.6f, 0.9f}) {
      double sums[2] = {0, 0};
      for (int run = 0; run < 2; ++run) {
        TVoice v = Square();
        v.Osc1Waveform = WaveNoise;
        v.Volume = run == 0 ? volume : 1.0f;
        v.Note = note;
        PrepareVoice(&v);
        RandomSeed.store(0);
        for (int block = 0; block < 40; ++block) {
          std::memset(ChannelMixBuffer, 0, sizeof ChannelMixBuffer);
          RenderVoice(&v, ControlStepFrames);
          for (int32_t i = 0; i < ControlStepFrames; ++i) sums[run] += std::abs(static_cast<double>(ChannelMixBuffer[2 * i]));
        }
      }
      double frequency = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
      EXPECT_NEAR(sums[0] / sums[1], NoiseLevel(volume, frequency), 0.05 * NoiseLevel(volume, frequency) + 0.002)
          << "note " << note << ", Volume " << volume;
    }
  }
  EXPECT_EQ(NoiseLevel(1.0, 440.0), 1.0);
  // The case the warning names: Volume 0.35 plays at about 4% at note 69, 0.8 at about 29%.
  EXPECT_NEAR(NoiseLevel(0.35, 440.0), 0.042, 0.001);
  EXPECT_NEAR(NoiseLevel(0.8, 440.0), 0.295, 0.005);
}

TEST_F(Synth, SecondOscillatorAndHardSync) {
  TVoice v = Square();
  v.Osc2Active = 1;
  v.Osc2Waveform = WaveNoise;  // silent on oscillator 2
  v.Osc1Waveform = 7;          // no oscillator 1 code: x holds, from 0
  v.Note = 69;
  PrepareVoice(&v);
  std::memset(ChannelMixBuffer, 0, sizeof ChannelMixBuffer);
  RenderVoice(&v, 441);
  for (int32_t i = 0; i < 882; ++i) ASSERT_EQ(ChannelMixBuffer[i], 0);

  // Oscillator 1 wraps from positive to negative: oscillator 2 takes its phase.
  TVoice s = Square();
  s.Osc2Active = 1;
  s.Osc2Waveform = WaveSawtooth;
  s.HardSync = 1;
  s.Osc1Phase = INT32_MAX - 10;
  s.Osc1Step = 100;
  s.Osc2Phase = 12345;
  s.Osc2Step = 0;
  RenderVoice(&s, 3);
  EXPECT_EQ(s.Osc2Phase, static_cast<int32_t>(static_cast<uint32_t>(INT32_MAX) - 10 + 100));
}

TEST_F(Synth, RoutingsWriteTheirDestinations) {
  // A volume routing multiplies: a source of 0 silences the voice.
  TVoice quiet = Square();
  quiet.Modulations[0] = TModulation{1, SourceLfo1, DestVolume, 1.0f, 0};
  TVoice* voice = Start(quiet, 69);
  EXPECT_EQ(voice->Volume, 0.0f);
  EXPECT_EQ(voice->VolumeGain, 0);

  // A note routing of amount 1 from an envelope at its peak: two octaves up.
  TVoice bend = Square();
  bend.Envelopes[0] = TEnvelope{1, 0, 0, 0, 0, 0};
  bend.Modulations[0] = TModulation{1, SourceEnvelope1, DestNote, 1.0f, 0};
  voice = Start(bend, 69);
  EXPECT_FLOAT_EQ(voice->Note, 93.0f);
  EXPECT_NEAR(voice->Osc1Frequency, 1760.0f, 0.01f);

  // Routing 1 raises routing 2's amount before routing 2 runs in the same pass.
  TVoice chain = Square();
  chain.Envelopes[0] = TEnvelope{1, 0, 0, 0, 0, 0};
  chain.Modulations[0] = TModulation{1, SourceEnvelope1, DestAmount1 + 1, 0.5f, 0};
  chain.Modulations[1] = TModulation{1, SourceEnvelope1, DestOsc1Pitch, 0.0f, 0};
  voice = Start(chain, 69);
  EXPECT_FLOAT_EQ(voice->Modulations[1].Amount, 0.5f);
  EXPECT_FLOAT_EQ(voice->Osc1Pitch, 0.5f);

  // A destination above 12 does nothing; a source above 5 reads 0.
  TVoice none = Square();
  none.Envelopes[0] = TEnvelope{1, 0, 0, 0, 0, 0};
  none.Modulations[0] = TModulation{1, SourceEnvelope1, 13, 1.0f, 0};
  none.Modulations[1] = TModulation{1, 6, DestOsc1Pitch, 1.0f, 0};
  voice = Start(none, 69);
  EXPECT_EQ(voice->Modulations[0].Base, 0.0f);
  EXPECT_EQ(voice->Osc1Pitch, 0.0f);
  EXPECT_NEAR(voice->Osc1Frequency, 440.0f, 0.001f);

  // Clamped destinations, from the base captured at note start.
  TVoice cutoff = Square();
  cutoff.FilterCutoff = 0.8f;
  cutoff.Envelopes[0] = TEnvelope{1, 0, 0, 0, 0, 0};
  cutoff.Modulations[0] = TModulation{1, SourceEnvelope1, DestFilterCutoff, 0.5f, 0};
  voice = Start(cutoff, 69);
  EXPECT_FLOAT_EQ(voice->Modulations[0].Base, 0.8f);
  EXPECT_FLOAT_EQ(voice->FilterCutoff, 0.99f);
}

TEST_F(Synth, EchoDelayOfOneTenthIsFourThousandFourHundredTenFrames) {
  TChannel& channel = Channels[0];
  channel.EchoActive = 1;
  TVoice* voice = Start(Square(), 69);
  voice->Volume = 0;  // keeps the channel in the control step without sound of its own
  ControlStep();
  EXPECT_EQ(channel.EchoRead, 44100 - 4410);

  std::vector<int32_t> heard;
  for (int32_t block = 0; block < 21; ++block) {
    std::memset(ChannelMixBuffer, 0, sizeof ChannelMixBuffer);
    if (block == 0) {
      ChannelMixBuffer[0] = 4096;
      ChannelMixBuffer[1] = -4096;
    }
    ApplyEcho(&channel, 441);
    heard.insert(heard.end(), ChannelMixBuffer, ChannelMixBuffer + 882);
  }
  for (size_t i = 0; i < heard.size(); i += 2) {
    int32_t expected = i == 0 ? 4096 : i == 2 * 4410 ? 1024 : i == 2 * 8820 ? 256 : 0;
    ASSERT_EQ(heard[i], expected) << "frame " << i / 2;
    ASSERT_EQ(heard[i + 1], -expected) << "frame " << i / 2;
  }
}

TEST_F(Synth, VoiceAllocationAndChannels) {
  TVoice sound = Square();
  for (int32_t i = 0; i < VoicePoolSize; ++i) EmitNote(&sound, i % 2, 60, 0);
  EmitNote(&sound, 0, 72, 0);  // the 33rd: lost, nothing is stolen
  FlushNoteQueue();
  EXPECT_EQ(NoteQueue->Count, 0);
  int32_t playing = 0;
  for (const TVoice& v : VoicePool) playing += v.Active;
  EXPECT_EQ(playing, VoicePoolSize);
  for (const TVoice& v : VoicePool) EXPECT_EQ(v.Note, 60.0f);

  SynthFinalize();
  SynthInitialize();
  EmitNote(&sound, 2, 60, 0);   // inactive until a mixer enables it
  EmitNote(&sound, 16, 60, 0);  // outside the table: never queued
  EmitNote(&sound, -1, 60, 0);
  EmitNote(nullptr, 0, 60, 0);
  EXPECT_EQ(NoteQueue->Count, 1);
  FlushNoteQueue();
  for (const TVoice& v : VoicePool) EXPECT_FALSE(v.Active);

  // The newest voice leads its channel's list.
  Start(sound, 60);
  TVoice* second = Start(sound, 62);
  EXPECT_EQ(second->Note, 62.0f);
  EXPECT_EQ(second->Next->Note, 60.0f);
}

TEST_F(Synth, QuietChannelIsSilentButItsVoicesEndOnTime) {
  Channels[0].Volume = 0.015f;  // below 1/63
  TVoice sound = Square();
  sound.Length = 0.1f;
  TVoice* voice = Start(sound, 69);
  std::vector<int32_t> out = Mix(441 * 8);
  for (int32_t v : out) ASSERT_EQ(v, 0);
  EXPECT_FALSE(voice->Active);
  EXPECT_EQ(voice->Osc1Phase, 0) << "a silent channel renders nothing";
}

TEST_F(Synth, FrozenVoicesOnAnInactiveChannel) {
  TVoice* voice = Start(Square(), 69);
  Channels[0].Active = 0;
  Mix(441 * 3);
  EXPECT_EQ(voice->Time, 0.0f);
  EXPECT_TRUE(voice->Active);
}

TEST_F(Synth, TheSameNoteSoundsTheSameAfterItsTemplateIsGone) {
  TVoice* sound = new TVoice(Square());
  EmitNote(sound, 0, 69, 0);
  std::memset(static_cast<void*>(sound), 0xff, sizeof *sound);
  delete sound;
  FlushNoteQueue();
  ASSERT_NE(Channels[0].Voices, nullptr);
  EXPECT_NEAR(Channels[0].Voices->Osc1Frequency, 440.0f, 0.001f);
}

// Values no project should use still mix without leaving the buffers or undefined arithmetic
// (the sanitizer build runs this).
TEST_F(Synth, ValuesOutsideTheDesignStayInsideTheBuffers) {
  TVoice wild = Square();
  wild.Volume = 1000.0f;
  wild.Osc1Waveform = WaveNoise;
  wild.Osc2Active = 1;
  wild.Osc2Waveform = WaveSawtooth;
  wild.Osc2Pitch = 1e9f;
  wild.FilterActive = 1;
  wild.FilterCutoff = 1.0f;
  wild.FilterResonance = 50.0f;
  wild.Pan = std::nanf("");
  wild.Modulations[0] = TModulation{1, SourceLfo1, DestNote, 1e30f, 0};
  wild.Lfos[0] = TLfo{1, 1, LfoSine, 3.0f, 0, 0};
  for (TChannel& c : Channels) {
    c.Active = 1;
    c.Volume = 1e9f;
    c.EchoActive = 1;
  }
  Channels[0].EchoDelay = -0.37f;
  Channels[1].EchoDelay = 7.5f;
  Channels[2].EchoDelay = std::nanf("");
  Channels[3].EchoDelay = 1.0f;
  for (int32_t c = 0; c < ChannelCount; ++c) EmitNote(&wild, c, 200, 1.0f);
  FlushNoteQueue();
  std::vector<int32_t> out(1102 * 2);
  for (int32_t pass = 0; pass < 30; ++pass) MixFrames(out.data(), 1102);
  for (const TChannel& c : Channels) {
    EXPECT_GE(c.EchoRead, 0);
    EXPECT_LT(c.EchoRead, EchoLineFrames);
  }
  // 30 passes is 1.5 s: the 1 s voices have ended.
  for (const TVoice& v : VoicePool) EXPECT_FALSE(v.Active);
}

TEST_F(Synth, ConversionTruncatesTowardZeroAndClips) {
  const int32_t mix[] = {8388608, 8388607, INT32_MAX, -8388864, -8388607, INT32_MIN, -255, -256, 255, 256, 2856960, -2856960};
  const int16_t expected[] = {32767, 32767, 32767, -32768, -32767, -32768, 0, -1, 0, 1, 11160, -11160};
  int16_t out[12];
  ConvertToPcm16(mix, out, 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], expected[i]) << mix[i];
}

TEST_F(Synth, MixingThreadBlockSizes) {
  struct Case {
    uint32_t queued;
    int32_t frames;
  };
  const Case cases[] = {{0, 1102}, {4408, 0}, {5000, 0}, {4408 - 87, 0}, {4408 - 88, 22}, {4000, 102}, {2, 1101}};
  for (const Case& c : cases) EXPECT_EQ(FramesToQueue(c.queued), c.frames) << c.queued;
}

}  // namespace
