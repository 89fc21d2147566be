// The synthesizer. Sections: life cycle; note requests; control rate (envelopes, LFOs,
// routings, derived gains and steps); audio rate (one voice alone, a channel's block, mixing).
#include "audio/synth.h"

#include "audio/voice_lanes.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "math/random.h"
#include "math/scalar.h"

// Each channel heads a singly linked list of its sounding voices through TVoice::Next;
// FlushNoteQueue pushes new voices at the head and ControlStep unlinks finished ones, so list
// order is newest first.
TChannel Channels[ChannelCount];
// Shared by every voice: routings with SourceGlobalLfo1 or SourceGlobalLfo2 read these values, and
// ControlStep advances them when their Active flag is set.
TLfo GlobalLfos[2];
// Fixed storage for all sounding voices; a slot is free exactly when its Active byte is 0, which
// is what FindFreeVoice looks for.
TVoice VoicePool[VoicePoolSize];
TNuArrayList* NoteQueue = nullptr;
// Recursive, so code already holding it can call back into functions that take it again.
std::recursive_mutex SynthLock;
// Frames already rendered into the current control step, kept in 0 to ControlStepFrames - 1 by
// MixFrames.
int32_t StepPosition = 0;
// Interleaved stereo (left at 2*i, right at 2*i + 1) for one chunk of at most ControlStepFrames
// frames, reused by every channel in turn.
int32_t ChannelMixBuffer[ControlStepFrames * 2];

namespace {

// One voice's samples of the block being rendered.
int32_t VoiceSamples[ControlStepFrames];

// Audio-rate arithmetic is 32-bit two's complement and wraps; doing it in unsigned keeps it
// defined. Division truncates toward zero (the divisors are positive constants).
inline int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t Mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// Phase step for a frequency: the low 32 bits of Round(f / 22050 * 2 * 2147483647). A value
// beyond the 64-bit range gives the processor's indefinite 64-bit integer, whose low half is 0.
int32_t PhaseStep(float frequency) {
  // One full phase cycle is 2 * 2147483647 steps, so this is the share of a cycle that a frequency
  // covers per output frame.
  double step = static_cast<double>(frequency) / OutputRate * 2.0 * 2147483647.0;
  // The negated test also catches NaN, which compares false with everything.
  if (!(std::fabs(step) < 9223372036854775808.0)) return 0;
  // Going through uint64_t keeps only the low 32 bits, so large steps wrap instead of saturating.
  return static_cast<int32_t>(static_cast<uint64_t>(std::llrint(step)));
}

// The field a routing writes; none for codes above DestPan.
float* ModulationTarget(TVoice* voice, uint8_t destination) {
  switch (destination) {
    case DestFilterCutoff: return &voice->FilterCutoff;
    case DestFilterResonance: return &voice->FilterResonance;
    case DestNote: return &voice->Note;
    case DestLfo1Speed: return &voice->Lfos[0].Speed;
    case DestLfo2Speed: return &voice->Lfos[1].Speed;
    case DestAmount1:
    case DestAmount1 + 1:
    case DestAmount1 + 2:
    case DestAmount4: return &voice->Modulations[destination - DestAmount1].Amount;
    case DestOsc1Pitch: return &voice->Osc1Pitch;
    case DestOsc2Pitch: return &voice->Osc2Pitch;
    case DestVolume: return &voice->Volume;
    case DestPan: return &voice->Pan;
    default: return nullptr;
  }
}

// An unknown source yields 0, so the routing adds nothing; on DestVolume that gives Base * 0, a
// silent voice.
float ModulationSource(const TVoice* voice, uint8_t source) {
  switch (source) {
    case SourceEnvelope1: return voice->Envelopes[0].Value;
    case SourceEnvelope2: return voice->Envelopes[1].Value;
    case SourceLfo1: return voice->Lfos[0].Value;
    case SourceLfo2: return voice->Lfos[1].Value;
    case SourceGlobalLfo1: return GlobalLfos[0].Value;
    case SourceGlobalLfo2: return GlobalLfos[1].Value;
    default: return 0.0f;
  }
}

// Keeps the sign: Frac(-1.25) is -0.25.
float Frac(float x) { return x - std::trunc(x); }

// PowerF(2, exponent), reusing the last answer when the exponent has the same bits.
float PowerOfTwo(float exponent, float& lastExponent, float& lastPower, uint8_t& known, uint8_t bit) {
  // Comparing bits, not values, means -0 and 0 miss each other while a NaN exponent still hits;
  // `bit` picks which oscillator's cache in PowersKnown is valid.
  if ((known & bit) && std::memcmp(&exponent, &lastExponent, sizeof exponent) == 0) return lastPower;
  lastExponent = exponent;
  lastPower = PowerF(2.0f, exponent);
  known |= bit;
  return lastPower;
}

// Lowest free index, or -1 when all VoicePoolSize voices are active.
int32_t FindFreeVoice() {
  for (int32_t i = 0; i < VoicePoolSize; ++i)
    if (!VoicePool[i].Active) return i;
  return -1;
}

}  // namespace

int32_t TruncToInt32(double value) {
  // Out-of-range and NaN inputs give INT32_MIN; the bounds are exclusive, so -2147483648.9 still
  // truncates to -2147483648.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t RoundToInt32(double value) {
  // nearbyint follows the current rounding mode, round half to even by default, and raises no
  // inexact exception.
  double rounded = std::nearbyint(value);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return INT32_MIN;
  return static_cast<int32_t>(rounded);
}

// ---- life cycle

void SynthInitialize() {
  SynthWideLanes = ProcessorHasWideLanes();
  NoteQueue = new TNuArrayList;
  StepPosition = 0;
  // Zeroing sets every voice's Active to 0, so the whole pool starts free.
  std::memset(static_cast<void*>(VoicePool), 0, sizeof VoicePool);
  std::memset(static_cast<void*>(GlobalLfos), 0, sizeof GlobalLfos);
  for (int32_t c = 0; c < ChannelCount; ++c) {
    TChannel& channel = Channels[c];
    // Only channels 0 and 1 start enabled, at half volume with a 0.1 s echo delay ready; the
    // others are off and silent.
    bool on = c < 2;
    channel.Active = on ? 1 : 0;
    channel.Volume = on ? 0.5f : 0.0f;
    channel.Voices = nullptr;
    channel.ChannelGain = 0;
    channel.EchoActive = 0;
    channel.EchoDelay = on ? 0.1f : 0.0f;
    // The value-initialising () zeroes the stereo line, so an echo starts from silence.
    channel.EchoLine = new int32_t[EchoLineFrames * 2]();
    channel.EchoWrite = 0;
    channel.EchoRead = 0;
  }
}

void SynthFinalize() {
  delete NoteQueue;
  NoteQueue = nullptr;
  for (TChannel& channel : Channels) {
    delete[] channel.EchoLine;
    channel.EchoLine = nullptr;
    channel.Voices = nullptr;
  }
  std::memset(static_cast<void*>(VoicePool), 0, sizeof VoicePool);
}

// ---- note requests

void EmitNote(const TVoice* sound, int32_t channel, float note, float length) {
  if (!sound || channel < 0 || channel >= ChannelCount || !NoteQueue) return;
  TNoteEmitEntry* entry = new TNoteEmitEntry;
  // The template is copied whole into the entry, so later edits to the sound do not change a
  // queued note.
  entry->Sound = *sound;
  entry->Note = note;
  entry->Length = length;
  entry->Channel = channel;
  NoteQueue->Add(entry);
}

void FlushNoteQueue() {
  // The empty check runs before taking the lock, so an idle frame never waits on the mixing
  // thread.
  if (!NoteQueue || NoteQueue->Count == 0) return;
  std::lock_guard<std::recursive_mutex> lock(SynthLock);
  for (int32_t i = 0; i < NoteQueue->Count; ++i) {
    TNoteEmitEntry* entry = static_cast<TNoteEmitEntry*>(NoteQueue->Items[i]);
    TChannel& channel = Channels[entry->Channel];
    // A note for a disabled channel is skipped and then cleared with the rest.
    if (!SharedLoad(channel.Active)) continue;
    int32_t slot = FindFreeVoice();
    if (slot < 0) continue;  // no voice is stolen: the note is lost
    TVoice* voice = &VoicePool[slot];
    *voice = entry->Sound;
    voice->Active = 1;
    voice->Note = entry->Note;
    // A length of 0 keeps the template's own Length.
    if (entry->Length != 0.0f) voice->Length = entry->Length;
    for (TModulation& routing : voice->Modulations) {
      if (!routing.Active) continue;
      float* target = ModulationTarget(voice, routing.Destination);
      // Base records the target's starting value; UpdateVoiceControls then rewrites the target
      // from Base every step, so modulation never accumulates.
      routing.Base = target ? *target : 0.0f;
    }
    // A zero-time update moves envelopes out of EnvelopeStart and applies routings before
    // PrepareVoice turns the settings into gains and steps.
    UpdateVoiceControls(voice, 0.0f);
    PrepareVoice(voice);
    voice->Next = channel.Voices;
    channel.Voices = voice;
  }
  NoteQueue->Clear();
}

void DiscardNoteQueue() {
  if (NoteQueue) NoteQueue->Clear();
}

// ---- control rate

void PrepareVoice(TVoice* voice) {
  // Gains are in 1/64 units: Volume 1 gives 64, and Pan 0.5 gives sqrt(0.5) * 64 = 45.25,
  // truncated to 45 on each side.
  voice->VolumeGain = TruncToInt32(voice->Volume * 64.0f);
  voice->LeftGain = TruncToInt32(std::sqrt(1.0f - voice->Pan) * 64.0f);
  voice->RightGain = TruncToInt32(std::sqrt(voice->Pan) * 64.0f);
  // Note 69 with BaseNote and pitch 0 yields 2^0 * 440 = 440 Hz; Note 81 yields 2^1 * 440 = 880
  // Hz.
  float p = voice->Note - 69.0f + voice->BaseNote;
  voice->Osc1Frequency = PowerOfTwo((p + voice->Osc1Pitch) / 12.0f, voice->Osc1Exponent, voice->Osc1Power, voice->PowersKnown, 1) * 440.0f;
  voice->Osc1Step = PhaseStep(voice->Osc1Frequency);
  if (voice->Osc2Active) {
    voice->Osc2Frequency = PowerOfTwo((p + voice->Osc2Pitch) / 12.0f, voice->Osc2Exponent, voice->Osc2Power, voice->PowersKnown, 2) * 440.0f;
    voice->Osc2Step = PhaseStep(voice->Osc2Frequency);
  }
  if (voice->FilterActive) {
    float r = voice->FilterResonance;
    float c = voice->FilterCutoff;
    // In 1/256 units: r = 0.5 and c = 0.5 give (0.5 + 0.5 / 0.5) * 256 = 384 and a coefficient of
    // 128.
    voice->FilterFeedback = RoundToInt32((r + r / (1.0f - c)) * 256.0f);
    voice->FilterCoefficient = RoundToInt32(c * 256.0f);
  }
}

void UpdateEnvelope(TEnvelope* envelope, TVoice* voice, float dt) {
  switch (envelope->State) {
    case EnvelopeStart:
      // A note no longer than the release time skips attack and sustain and falls from 1 to 0
      // across its whole length.
      if (voice->Length > envelope->Release) {
        envelope->State = EnvelopeAttack;
        if (envelope->Attack > 0.0f) {
          envelope->Rate = 1.0f / envelope->Attack;
          envelope->Value = 0.0f;
        } else {
          // With no attack the value jumps to full, and the next update moves it on to sustain.
          envelope->Value = 1.0f;
        }
      } else {
        envelope->State = EnvelopeRelease;
        envelope->Value = 1.0f;
        envelope->Rate = 1.0f / voice->Length;
      }
      break;
    case EnvelopeAttack:
      envelope->Value += envelope->Rate * dt;
      if (envelope->Value >= 1.0f) {
        envelope->Value = 1.0f;
        envelope->State = EnvelopeSustain;
      }
      break;
    case EnvelopeSustain:
      // Sustain ends once Time reaches Length - Attack - Release; for Length 2, Attack 0.5,
      // Release 0.5 that is Time 1, and the release rate 1 / (2 - 1) reaches 0 just as the note
      // ends.
      if (voice->Length - envelope->Attack - envelope->Release > voice->Time) break;
      envelope->State = EnvelopeRelease;
      if (envelope->Release > 0.0f) {
        envelope->Rate = 1.0f / (voice->Length - voice->Time);
      } else {
        envelope->Value = 0.0f;
        envelope->State = EnvelopeDone;
      }
      break;
    case EnvelopeRelease:
      envelope->Value -= envelope->Rate * dt;
      // Reaching exactly 0 stays in release until the next update pushes the value below 0.
      if (envelope->Value < 0.0f) {
        envelope->Value = 0.0f;
        envelope->State = EnvelopeDone;
      }
      break;
    default:
      break;
  }
}

// The settings (Bipolar, Waveform, Speed) of a global LFO are written by the main thread while
// this runs on the mixing thread, hence the shared loads.
void UpdateLfo(TLfo* lfo, float dt) {
  uint8_t bipolar = SharedLoad(lfo->Bipolar);
  float speed = SharedLoad(lfo->Speed);
  switch (SharedLoad(lfo->Waveform)) {
    case LfoSine:
      lfo->Phase += dt;
      // Phase counts seconds and never wraps; the sine's frequency is speed * 20 Hz.
      lfo->Value = std::sin(lfo->Phase * speed * 20.0f * 2.0f * std::numbers::pi_v<float>);
      // Unipolar maps -1..1 onto 0..1.
      if (!bipolar) lfo->Value = lfo->Value * 0.5f + 0.5f;
      break;
    case LfoRandom:
      // Phase passes 1 about speed * 40 times a second; between passes the last random value is
      // held.
      lfo->Phase += speed * 40.0f * dt;
      if (lfo->Phase > 1.0f) {
        lfo->Phase = Frac(lfo->Phase);
        lfo->Value = RandomFloat();
        if (bipolar) lfo->Value = 1.0f - 2.0f * lfo->Value;
      }
      break;
    case LfoSquare:
      lfo->Phase += dt;
      // High while the fractional part is above one half; the square cycles speed * 40 times a
      // second, and bipolar maps 1 to -1 and 0 to 1.
      lfo->Value = Frac(lfo->Phase * speed * 20.0f * 2.0f) > 0.5f ? 1.0f : 0.0f;
      if (bipolar) lfo->Value = 1.0f - 2.0f * lfo->Value;
      break;
    default:
      break;
  }
}

void UpdateVoiceControls(TVoice* voice, float dt) {
  // Envelopes and LFOs advance before the routings, so the routings read this step's values.
  for (TEnvelope& envelope : voice->Envelopes)
    if (envelope.Active) UpdateEnvelope(&envelope, voice, dt);
  for (TLfo& lfo : voice->Lfos)
    if (lfo.Active) UpdateLfo(&lfo, dt);
  for (TModulation& routing : voice->Modulations) {
    if (!routing.Active) continue;
    // Routings apply in array order, so one that writes another routing's Amount affects that
    // routing in the same step only if it comes first.
    float e = ModulationSource(voice, routing.Source) * routing.Amount;
    float b = routing.Base;
    switch (routing.Destination) {
      case DestFilterCutoff: voice->FilterCutoff = ClampF(b + e, 0.0f, 0.99f); break;
      case DestFilterResonance: voice->FilterResonance = ClampF(b + e, 0.0f, 0.99f); break;
      // A full-scale source moves the note two octaves.
      case DestNote: voice->Note = b + e * 24.0f; break;
      case DestOsc1Pitch: voice->Osc1Pitch = b + e; break;
      case DestOsc2Pitch: voice->Osc2Pitch = b + e; break;
      // Volume is scaled by the source rather than offset, so an envelope shapes loudness from 0
      // to Base.
      case DestVolume: voice->Volume = ClampF(b * e, 0.0f, 1.0f); break;
      default:
        // LFO speeds, routing amounts and pan are held in 0..1; codes above DestPan have no target
        // and are ignored.
        if (float* target = ModulationTarget(voice, routing.Destination)) *target = ClampF(b + e, 0.0f, 1.0f);
        break;
    }
  }
}

void ControlStep() {
  for (TChannel& channel : Channels) {
    if (!SharedLoad(channel.Active) || !channel.Voices) continue;
    // Volume 1 gives 63, and RenderChannel later divides by 64.
    channel.ChannelGain = TruncToInt32(SharedLoad(channel.Volume) * 63.0f);
    if (SharedLoad(channel.EchoActive)) {
      // Kept inside the line whatever the delay (a negative or oversized one wraps around).
      int64_t read = static_cast<int64_t>(channel.EchoWrite) - TruncToInt32(SharedLoad(channel.EchoDelay) * 44100.0f);
      read %= EchoLineFrames;
      if (read < 0) read += EchoLineFrames;
      channel.EchoRead = static_cast<int32_t>(read);
    }
    for (TLfo& lfo : GlobalLfos)
      if (SharedLoad(lfo.Active)) UpdateLfo(&lfo, ControlStepTime);
    // Walking a pointer to the link lets a finished voice be unlinked without advancing; a voice
    // whose Time reached Length still renders the chunk before this step.
    for (TVoice** link = &channel.Voices; *link;) {
      TVoice* voice = *link;
      if (voice->Time >= voice->Length) {
        voice->Active = 0;
        *link = voice->Next;
        voice->Next = nullptr;
        continue;
      }
      float dt = ControlStepTime;
      // The last step is clipped so Time lands exactly on Length and envelopes see no overshoot.
      if (voice->Time + ControlStepTime > voice->Length) dt = voice->Length - voice->Time;
      voice->Time += dt;
      UpdateVoiceControls(voice, dt);
      PrepareVoice(voice);
      link = &voice->Next;
    }
  }
}

// ---- audio rate

namespace {

// Oscillators, volume and the sample hold of one voice into `samples`; noise draws happen here,
// so voices must pass through it in list order.
void RenderOscillators(TVoice* voice, int32_t frameCount, int32_t* samples) {
  int32_t p1 = voice->Osc1Phase;
  int32_t p2 = voice->Osc2Phase;
  int32_t prev = p1;
  int32_t x = 0;
  const int32_t step1 = voice->Osc1Step;
  const int32_t step2 = voice->Osc2Step;
  const int32_t gain = voice->VolumeGain;
  const uint8_t wave1 = voice->Osc1Waveform;
  const uint8_t wave2 = voice->Osc2Waveform;
  const bool osc2 = voice->Osc2Active != 0;
  const bool sync = voice->HardSync != 0;
  for (int32_t i = 0; i < frameCount; ++i) {
    switch (wave1) {
      case WaveSquare:
        // Phase sign picks the half cycle, and the sawtooth's phase / 65536 spans about
        // -32768..32767.
        x = p1 < 0 ? -32768 : 32768;
        break;
      case WaveSawtooth:
        x = p1 / 65536;
        break;
      case WaveNoise:
        // A new noise value is drawn only when the phase is non-negative; x is held otherwise, so
        // the step sets the noise's sample-and-hold rate.
        if (p1 >= 0) {
          x = static_cast<int32_t>(std::llrint(static_cast<double>(RandomFloat()) * 65535.0)) - 32768;
          p1 -= 1073741823;
        }
        break;
      default:
        break;
    }
    // Hard sync: when oscillator 1 wraps from positive to negative, oscillator 2 restarts at
    // oscillator 1's phase.
    if (sync && prev > 0 && p1 < 0) p2 = p1;
    prev = p1;
    p1 = Add(p1, step1);
    if (osc2) {
      int32_t y = 0;
      // Oscillator 2 has only square and sawtooth; any other waveform adds 0.
      if (wave2 == WaveSquare)
        y = p2 < 0 ? -32768 : 32768;
      else if (wave2 == WaveSawtooth)
        y = p2 / 65536;
      p2 = Add(p2, step2);
      x = Add(x, y);
    }
    // A gain of 64 passes the sum unchanged; the two oscillators together reach 65536.
    x = Mul(x, gain) / 64;
    samples[i] = x;
  }
  voice->Osc1Phase = p1;
  voice->Osc2Phase = p2;
}

// The two-pole low-pass; its states persist across calls.
void Filter(TVoice* voice, int32_t* samples, int32_t frameCount) {
  int32_t s0 = voice->FilterState0;
  int32_t s1 = voice->FilterState1;
  const int32_t coefficient = voice->FilterCoefficient;
  const int32_t feedback = voice->FilterFeedback;
  for (int32_t i = 0; i < frameCount; ++i) {
    // s0 follows the input plus feedback from the s0 - s1 difference, which gives the resonance;
    // s1 then follows s0.
    int32_t inner = Add(Sub(samples[i], s0), Mul(Sub(s0, s1), feedback) / 256);
    // A coefficient of 128 moves each stage halfway toward its target every frame.
    s0 = Add(s0, Mul(coefficient, inner) / 256);
    s1 = Add(s1, Mul(Sub(s0, s1), coefficient) / 256);
    samples[i] = s1;
  }
  voice->FilterState0 = s0;
  voice->FilterState1 = s1;
}

// Equal-power pan of one voice's samples, added into the channel block.
void PanInto(const TVoice* voice, const int32_t* samples, int32_t frameCount) {
  const int32_t left = voice->LeftGain;
  const int32_t right = voice->RightGain;
  for (int32_t i = 0; i < frameCount; ++i) {
    // With a left gain of 45, a sample of 32768 becomes 32768 * 256 * 45 / 64 = 5898240.
    int32_t s = Mul(samples[i], 256);
    ChannelMixBuffer[2 * i] = Add(ChannelMixBuffer[2 * i], Mul(s, left) / 64);
    ChannelMixBuffer[2 * i + 1] = Add(ChannelMixBuffer[2 * i + 1], Mul(s, right) / 64);
  }
}

}  // namespace

void RenderVoice(TVoice* voice, int32_t frameCount) {
  RenderOscillators(voice, frameCount, VoiceSamples);
  if (voice->FilterActive) Filter(voice, VoiceSamples, frameCount);
  PanInto(voice, VoiceSamples, frameCount);
}

void ApplyEcho(TChannel* channel, int32_t frameCount) {
  int32_t* line = channel->EchoLine;
  int32_t read = channel->EchoRead;
  int32_t write = channel->EchoWrite;
  for (int32_t i = 0; i < frameCount; ++i) {
    for (int32_t side = 0; side < 2; ++side) {
      // Each output adds a quarter of the delayed signal and is written back into the line, so
      // every repeat of an echo is a quarter of the one before.
      int32_t v = Add(ChannelMixBuffer[2 * i + side], line[2 * read + side] / 4);
      line[2 * write + side] = v;
      ChannelMixBuffer[2 * i + side] = v;
    }
    // Read and write advance together, so the delay set in ControlStep holds for the whole chunk.
    if (++read == EchoLineFrames) read = 0;
    if (++write == EchoLineFrames) write = 0;
  }
  channel->EchoRead = read;
  channel->EchoWrite = write;
}

namespace {

// The channel's voices into ChannelMixBuffer. Square and sawtooth voices render side by side in
// vector lanes. The others (noise draws random numbers) render one by one in list order, which
// keeps the draws in that order; the voices' sums commute, so the result is that of RenderVoice
// on each voice in list order.
void RenderChannelVoices(TChannel* channel, int32_t frameCount) {
  TVoice* lanes[VoicePoolSize];
  int32_t laneCount = 0;
  bool alone = false;
  for (TVoice* voice = channel->Voices; voice; voice = voice->Next) {
    if (!SynthPlainVoices && voice->Osc1Waveform <= WaveSawtooth && laneCount < VoicePoolSize) {
      lanes[laneCount++] = voice;
    } else {
      // The buffer is cleared only once, before the first voice rendered alone, so each later
      // voice adds to it.
      if (!alone) std::memset(ChannelMixBuffer, 0, sizeof ChannelMixBuffer);
      alone = true;
      RenderVoice(voice, frameCount);
    }
  }
  RenderVoiceLanes(lanes, laneCount, frameCount, ChannelMixBuffer, alone);
}

// One channel's block added into `out`.
void MixChannel(TChannel* channel, int32_t frameCount, int32_t* out) {
  if (SynthPlainVoices) {
    RenderChannel(channel, frameCount);
    for (int32_t i = 0; i < 2 * frameCount; ++i) out[i] = Add(out[i], ChannelMixBuffer[i]);
    return;
  }
  const int32_t gain = channel->ChannelGain;
  // An early return leaves out unchanged for this channel.
  if (gain == 0) return;  // silent, and its voices and echo stand still
  RenderChannelVoices(channel, frameCount);
  FinishChannelBlock(channel, SharedLoad(channel->EchoActive) != 0, gain, ChannelMixBuffer, frameCount, out);
}

}  // namespace

void RenderChannel(TChannel* channel, int32_t frameCount) {
  // Clearing first means a silent channel still leaves zeros for MixChannel to add.
  std::memset(ChannelMixBuffer, 0, sizeof ChannelMixBuffer);
  const int32_t gain = channel->ChannelGain;
  if (gain == 0) return;
  RenderChannelVoices(channel, frameCount);
  // Echo runs before the channel gain, so the line holds the ungained signal.
  if (SharedLoad(channel->EchoActive)) ApplyEcho(channel, frameCount);
  for (int32_t i = 0; i < 2 * frameCount; ++i) ChannelMixBuffer[i] = Mul(ChannelMixBuffer[i], gain) / 64;
}

void MixFrames(int32_t* output, int32_t frameCount) {
  if (frameCount <= 0) return;
  // Splits the request at control-step edges: with StepPosition 200, 100 frames and steps of 256
  // frames, boundaries is 1, 56 frames render, ControlStep runs, 44 frames follow and StepPosition
  // ends at 44.
  int32_t boundaries = (StepPosition + frameCount) / ControlStepFrames;
  int32_t chunk = boundaries > 0 ? ControlStepFrames - StepPosition : frameCount;
  int32_t remaining = frameCount;
  int32_t* out = output;
  for (;;) {
    for (TChannel& channel : Channels) {
      if (!SharedLoad(channel.Active)) continue;
      if (!channel.Voices && !SharedLoad(channel.EchoActive)) continue;
      // Channels add into `output` rather than overwrite it.
      MixChannel(&channel, chunk, out);
    }
    if (boundaries == 0) break;
    ControlStep();
    --boundaries;
    out += 2 * chunk;
    remaining -= chunk;
    chunk = remaining < ControlStepFrames ? remaining : ControlStepFrames;
    // A request ending exactly on a step edge leaves nothing after the final ControlStep.
    if (chunk == 0) break;
  }
  StepPosition = (StepPosition + frameCount) % ControlStepFrames;
}
