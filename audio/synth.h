// The synthesizer: 16 channels sharing a pool of 32 subtractive voices, two global LFOs, a
// queue of note requests and one lock. Audio-rate work is integer arithmetic; control-rate work
// (envelopes, LFOs, modulation, derived coefficients) runs once every 441 frames.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/list.h"
#include "math/relaxed_atomic.h"

constexpr int32_t ChannelCount = 16;
constexpr int32_t VoicePoolSize = 32;
constexpr int32_t OutputRate = 22050;          // frames per second
constexpr int32_t ControlStepFrames = 441;     // 20 ms
constexpr float ControlStepTime = 0.02f;
constexpr int32_t EchoLineFrames = 44100;
constexpr int32_t EchoDelayScale = 44100;      // frames per unit of EchoDelay

enum TWaveform : uint8_t { WaveSquare = 0, WaveSawtooth = 1, WaveNoise = 2 };
enum TLfoWaveform : uint8_t { LfoSine = 0, LfoRandom = 1, LfoSquare = 2 };
enum TEnvelopeState : uint8_t {
  EnvelopeStart = 0,
  EnvelopeAttack = 1,
  EnvelopeSustain = 2,
  EnvelopeRelease = 3,
  EnvelopeDone = 4,
};
enum TModSource : uint8_t {
  SourceEnvelope1 = 0,
  SourceEnvelope2 = 1,
  SourceLfo1 = 2,
  SourceLfo2 = 3,
  SourceGlobalLfo1 = 4,
  SourceGlobalLfo2 = 5,
};
enum TModDestination : uint8_t {
  DestFilterCutoff = 0,
  DestFilterResonance = 1,
  DestNote = 2,
  DestLfo1Speed = 3,
  DestLfo2Speed = 4,
  DestAmount1 = 5,  // 5..8: Amount of routing 1..4
  DestAmount4 = 8,
  DestOsc1Pitch = 9,
  DestOsc2Pitch = 10,
  DestVolume = 11,
  DestPan = 12,
};

struct TEnvelope {
  uint8_t Active;
  float Attack;   // seconds
  float Release;  // seconds
  uint8_t State;  // TEnvelopeState
  float Rate;     // per second
  float Value;    // 0..1
};

struct TModulation {
  uint8_t Active;
  uint8_t Source;       // TModSource
  uint8_t Destination;  // TModDestination
  float Amount;
  float Base;  // the destination's value when the note started
};

struct TLfo {
  uint8_t Active;
  uint8_t Bipolar;
  uint8_t Waveform;  // TLfoWaveform
  float Speed;       // 20 Hz per unit (sine)
  float Value;
  float Phase;
};

// One playing note; a TSound holds one as the template copied into a pool slot at note start.
struct TVoice {
  uint8_t Active;
  float Note;
  float Time;
  float Volume;
  float Length;
  float BaseNote;
  uint8_t Osc1Waveform;
  float Osc1Pitch;
  float Osc1Frequency;
  int32_t Osc1Phase;
  int32_t Osc1Step;
  uint8_t Osc2Waveform;
  float Osc2Pitch;
  float Osc2Frequency;
  int32_t Osc2Phase;
  int32_t Osc2Step;
  TEnvelope Envelopes[2];
  uint8_t Osc2Active;
  uint8_t HardSync;
  uint8_t FilterActive;
  float FilterCutoff;
  float FilterResonance;
  TModulation Modulations[4];
  TLfo Lfos[2];
  float Pan;  // 0 left, 0.5 centre, 1 right
  int32_t VolumeGain;
  int32_t LeftGain;
  int32_t RightGain;
  int32_t FilterFeedback;
  int32_t FilterCoefficient;
  int32_t FilterState0;
  int32_t FilterState1;
  // The last 2^exponent each oscillator's frequency was worked out from, kept so that a control
  // step with an unchanged pitch skips the power. PowersKnown: bit 0 oscillator 1, bit 1
  // oscillator 2; zero in templates, so a new note works both out.
  float Osc1Exponent, Osc1Power;
  float Osc2Exponent, Osc2Power;
  uint8_t PowersKnown;
  TVoice* Next;  // next voice of the same channel
};

// Active, Volume, EchoActive and EchoDelay are written by the main thread (the audio mixer's
// properties) while the mixing thread reads them: both sides use SharedLoad/SharedStore.
struct TChannel {
  uint8_t Active;
  float Volume;
  TVoice* Voices;  // most recently started first
  int32_t ChannelGain;
  uint8_t EchoActive;
  float EchoDelay;
  int32_t* EchoLine;  // EchoLineFrames frames of left, right
  int32_t EchoWrite;
  int32_t EchoRead;
};

// A queued note request. It carries its own copy of the sound's template, so a sound that is
// destroyed before the queue is flushed (a removed model's own sound) leaves nothing dangling.
struct TNoteEmitEntry : TNuObject {
  TVoice Sound;
  float Note;
  float Length;  // 0 keeps the template's Length
  int32_t Channel;
};

// Relaxed atomic access to a field that one thread writes while another reads it.
template <typename T>
inline T SharedLoad(const T& field) {
  return RelaxedLoad(field);
}
template <typename T>
inline void SharedStore(T& field, T value) {
  RelaxedStore(field, value);
}

extern TChannel Channels[ChannelCount];
extern TLfo GlobalLfos[2];
extern TVoice VoicePool[VoicePoolSize];
extern TNuArrayList* NoteQueue;  // owning list of TNoteEmitEntry; main thread only
// Guards the voice pool, the channels' voice lists and everything rendering changes.
extern std::recursive_mutex SynthLock;
extern int32_t StepPosition;  // frames mixed since the last control step, 0..440

void SynthInitialize();
void SynthFinalize();

// Queues a note; nothing sounds before the next FlushNoteQueue. Main thread, no lock.
// A missing sound or a channel outside 0..15 queues nothing.
void EmitNote(const TVoice* sound, int32_t channel, float note, float length);
// Starts a voice for every queued request (under SynthLock), then empties the queue.
void FlushNoteQueue();
// Empties the queue without starting anything: the end of a frame while output is off.
void DiscardNoteQueue();
// Adds frameCount stereo frames of every channel into `output` (interleaved left, right; the
// caller zeroes it). The caller holds SynthLock.
void MixFrames(int32_t* output, int32_t frameCount);

// The pieces of the above, for tests and the offline renderer.
void PrepareVoice(TVoice* voice);
void UpdateEnvelope(TEnvelope* envelope, TVoice* voice, float dt);
void UpdateLfo(TLfo* lfo, float dt);
void UpdateVoiceControls(TVoice* voice, float dt);
void ControlStep();
void RenderVoice(TVoice* voice, int32_t frameCount);
void RenderChannel(TChannel* channel, int32_t frameCount);
void ApplyEcho(TChannel* channel, int32_t frameCount);
// The channel's mix block (441 frames of left, right) that RenderChannel fills.
extern int32_t ChannelMixBuffer[ControlStepFrames * 2];

// Float to int32 conversions with the processor's out-of-range answer (INT32_MIN) for values
// that do not fit, NaN included, so that no project value makes a conversion undefined.
int32_t TruncToInt32(double value);   // toward zero
int32_t RoundToInt32(double value);   // nearest, ties to even
