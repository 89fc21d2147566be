/*
 * Describes the audio components' properties and runs the music sequencer. UpdateMusic is called
 * once per frame. It updates each unfinished track, the track moves through its entries, and an
 * entry replays its pattern, which emits one note per step through EmitNote. Steps advance every
 * 0.25 of tempo-scaled time. ResetMusic must run before playback: it clears the step and the track
 * state, and entries and patterns are restarted lazily from there.
 */
#include "audio/sound.h"

#include <cstdio>

#include "platform/system.h"

ORVA_COMPONENT_DEF(TSound, TNuComponent)
ORVA_COMPONENT_DEF(TAudioMixer, TNuComponent)
ORVA_COMPONENT_DEF(TMusic, TNuComponent)
ORVA_COMPONENT_DEF(TTrack, TNuComponent)
ORVA_COMPONENT_DEF(TPattern, TNuComponent)
ORVA_COMPONENT_DEF(TNote, TNuComponent)
ORVA_COMPONENT_DEF(TTrackEntry, TNuComponent)

// ---- property tables


// Names of the sound's codes, for authors.
namespace {
const TCodeName Osc1Codes[] = {{"WaveSquare", WaveSquare}, {"WaveSawtooth", WaveSawtooth}, {"WaveNoise", WaveNoise}};
// The second oscillator has no noise: its third code is silence.
const TCodeName Osc2Codes[] = {{"WaveSquare", WaveSquare}, {"WaveSawtooth", WaveSawtooth}, {"WaveSilent", 2}};
const TCodeName SourceCodes[] = {{"SourceEnvelope1", SourceEnvelope1}, {"SourceEnvelope2", SourceEnvelope2},
                                 {"SourceLfo1", SourceLfo1},           {"SourceLfo2", SourceLfo2},
                                 {"SourceGlobalLfo1", SourceGlobalLfo1}, {"SourceGlobalLfo2", SourceGlobalLfo2}};
// The four modulation-amount destinations are given as plain codes 5 to 8.
const TCodeName DestinationCodes[] = {
    {"DestFilterCutoff", DestFilterCutoff}, {"DestFilterResonance", DestFilterResonance}, {"DestNote", DestNote},
    {"DestLfo1Speed", DestLfo1Speed},       {"DestLfo2Speed", DestLfo2Speed},             {"DestMod1Amount", 5},
    {"DestMod2Amount", 6},                  {"DestMod3Amount", 7},                        {"DestMod4Amount", 8},
    {"DestOsc1Pitch", DestOsc1Pitch},       {"DestOsc2Pitch", DestOsc2Pitch},             {"DestVolume", DestVolume},
    {"DestPan", DestPan}};
const TCodeName LfoCodes[] = {{"LfoSine", LfoSine}, {"LfoRandom", LfoRandom}, {"LfoSquare", LfoSquare}};
// A length code n gives a pattern of 16 << n steps when an entry starts it, so Steps64 (2) is 64
// steps.
const TCodeName LengthCodes[] = {{"Steps16", 0}, {"Steps32", 1}, {"Steps64", 2}, {"Steps128", 3}, {"Steps256", 4}};
}  // namespace

void TSound::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  // Every sound property is bound to a field of Template, the voice that playing commands and the
  // sequencer pass to EmitNote.
  TVoice& v = Template;
  AddProperty(list, this, &v.Length, PropFloat, "Length")->SetDefaultFloats(1.0f);
  AddProperty(list, this, &v.Volume, PropScalar, "Volume")->SetDefaultFloats(0.25f);
  AddProperty(list, this, &v.BaseNote, PropFloat, "BaseNote");
  AddProperty(list, this, &v.Osc1Waveform, PropByte, "Osc1Waveform")->SetCodes(Osc1Codes);
  AddProperty(list, this, &v.Osc1Pitch, PropFloat, "Osc1Pitch");
  AddProperty(list, this, &v.Osc2Active, PropBoolean, "Osc2Active");
  AddProperty(list, this, &v.Osc2Waveform, PropByte, "Osc2Waveform")->SetCodes(Osc2Codes);
  AddProperty(list, this, &v.Osc2Pitch, PropFloat, "Osc2Pitch");
  AddProperty(list, this, &v.HardSync, PropBoolean, "HardSync");
  AddProperty(list, this, &v.FilterActive, PropBoolean, "FilterActive");
  AddProperty(list, this, &v.FilterCutoff, PropFloat, "FilterCutoff");
  AddProperty(list, this, &v.FilterResonance, PropFloat, "FilterResonance");
  AddProperty(list, this, &v.Pan, PropScalar, "Pan")->SetDefaultFloats(0.5f);
  // The name tables are static and so outlive this call.
  static const char* const ModNames[4][4] = {
      {"Mod1Active", "Mod1Source", "Mod1Destination", "Mod1Amount"},
      {"Mod2Active", "Mod2Source", "Mod2Destination", "Mod2Amount"},
      {"Mod3Active", "Mod3Source", "Mod3Destination", "Mod3Amount"},
      {"Mod4Active", "Mod4Source", "Mod4Destination", "Mod4Amount"},
  };
  for (int32_t i = 0; i < 4; ++i) {
    TModulation& m = v.Modulations[i];
    AddProperty(list, this, &m.Active, PropBoolean, ModNames[i][0]);
    AddProperty(list, this, &m.Source, PropByte, ModNames[i][1])->SetCodes(SourceCodes);
    AddProperty(list, this, &m.Destination, PropByte, ModNames[i][2])->SetCodes(DestinationCodes);
    AddProperty(list, this, &m.Amount, PropFloat, ModNames[i][3]);
  }
  static const char* const EnvNames[2][3] = {
      {"Env1Active", "Env1Attack", "Env1Release"},
      {"Env2Active", "Env2Attack", "Env2Release"},
  };
  for (int32_t i = 0; i < 2; ++i) {
    TEnvelope& e = v.Envelopes[i];
    AddProperty(list, this, &e.Active, PropBoolean, EnvNames[i][0]);
    AddProperty(list, this, &e.Attack, PropFloat, EnvNames[i][1]);
    AddProperty(list, this, &e.Release, PropFloat, EnvNames[i][2]);
  }
  static const char* const LfoNames[2][4] = {
      {"Lfo1Active", "Lfo1Bipolar", "Lfo1Waveform", "Lfo1Speed"},
      {"Lfo2Active", "Lfo2Bipolar", "Lfo2Waveform", "Lfo2Speed"},
  };
  for (int32_t i = 0; i < 2; ++i) {
    TLfo& l = v.Lfos[i];
    AddProperty(list, this, &l.Active, PropBoolean, LfoNames[i][0]);
    AddProperty(list, this, &l.Bipolar, PropBoolean, LfoNames[i][1]);
    AddProperty(list, this, &l.Waveform, PropByte, LfoNames[i][2])->SetCodes(LfoCodes);
    AddProperty(list, this, &l.Speed, PropFloat, LfoNames[i][3]);
  }
}

void TAudioMixer::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  // The generated names live in static buffers, so they stay valid after this call returns.
  // Channel c gets names such as "Channel0Volume".
  static char ChannelNames[ChannelCount][4][24];
  for (int32_t c = 0; c < ChannelCount; ++c) {
    TChannel& channel = Channels[c];
    std::snprintf(ChannelNames[c][0], sizeof ChannelNames[c][0], "Channel%dActive", c);
    std::snprintf(ChannelNames[c][1], sizeof ChannelNames[c][1], "Channel%dVolume", c);
    std::snprintf(ChannelNames[c][2], sizeof ChannelNames[c][2], "Channel%dEchoActive", c);
    std::snprintf(ChannelNames[c][3], sizeof ChannelNames[c][3], "Channel%dEchoDelay", c);
    AddGlobalProperty(list, &channel.Active, PropBoolean, ChannelNames[c][0]);
    AddGlobalProperty(list, &channel.Volume, PropScalar, ChannelNames[c][1]);
    AddGlobalProperty(list, &channel.EchoActive, PropBoolean, ChannelNames[c][2]);
    AddGlobalProperty(list, &channel.EchoDelay, PropScalar, ChannelNames[c][3]);
  }
  static const char* const LfoNames[2][4] = {
      {"Lfo1Active", "Lfo1Bipolar", "Lfo1Waveform", "Lfo1Speed"},
      {"Lfo2Active", "Lfo2Bipolar", "Lfo2Waveform", "Lfo2Speed"},
  };
  for (int32_t i = 0; i < 2; ++i) {
    TLfo& l = GlobalLfos[i];
    AddGlobalProperty(list, &l.Active, PropBoolean, LfoNames[i][0]);
    AddGlobalProperty(list, &l.Bipolar, PropBoolean, LfoNames[i][1]);
    AddGlobalProperty(list, &l.Waveform, PropByte, LfoNames[i][2])->SetCodes(LfoCodes);
    AddGlobalProperty(list, &l.Speed, PropFloat, LfoNames[i][3]);
  }
}

void TMusic::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &Sounds, PropComponentList, "Sounds")->SetRefClass(&TSound::Class);
  AddProperty(list, this, &Patterns, PropComponentList, "Patterns")->SetRefClass(&TPattern::Class);
  AddProperty(list, this, &Tracks, PropComponentList, "Tracks")->SetRefClass(&TTrack::Class);
  AddProperty(list, this, &Tempo, PropFloat, "Tempo")->SetDefaultFloats(1.0f);
}

void TTrack::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &Entries, PropComponentList, "Entries")->SetRefClass(&TTrackEntry::Class);
}

void TTrackEntry::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &Pattern, PropComponentRef, "Pattern")->SetRefClass(&TPattern::Class);
  AddProperty(list, this, &RepeatCount, PropInteger, "RepeatCount");
}

void TPattern::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &Notes, PropComponentList, "Notes")->SetRefClass(&TNote::Class);
  AddProperty(list, this, &LengthCode, PropByte, "LengthCode")->SetCodes(LengthCodes);
}

void TNote::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &NoteNumber, PropByte, "NoteNumber");
  AddProperty(list, this, &SoundIndex, PropByte, "SoundIndex");
  AddProperty(list, this, &NoteLength, PropFloat, "NoteLength")->SetDefaultFloats(1.0f);
}

// ---- the sequencer

namespace {

// Step arithmetic saturates instead of overflowing: a huge length or repeat count makes an entry
// that never ends, not undefined arithmetic.
int32_t AddSteps(int32_t step, int64_t count) {
  // Sums are computed in 64 bits and clamped, so INT32_MAX + 1 stays INT32_MAX.
  int64_t sum = static_cast<int64_t>(step) + count;
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(sum);
}

void StartPattern(TPattern* pattern, TMusic* music) {
  pattern->Music = music;
  pattern->NoteIndex = 0;
  // A LastStep of -1 differs from every step the music can be on, so the first update plays the
  // first note at once.
  pattern->LastStep = -1;
  pattern->Finished = 0;
}

void UpdatePattern(TPattern* pattern) {
  TMusic* music = pattern->Music;
  // Comparing with LastStep advances at most one note per music step, however many frames fall in
  // that step.
  if (pattern->Finished || music->Step == pattern->LastStep) return;
  // The end is noticed on the update after the last note, so a pattern with n notes finishes on
  // its (n+1)th step.
  if (pattern->NoteIndex >= pattern->Notes->Count) {
    pattern->Finished = 1;
    return;
  }
  TNote* note = static_cast<TNote*>(pattern->Notes->At(pattern->NoteIndex));
  pattern->NoteIndex += 1;
  // A NoteNumber of 0 is a rest, and an empty slot also counts as one; either still uses up its
  // step.
  if (note && note->NoteNumber != 0) {
    // A sound index beyond the music's Sounds list is fatal rather than read out of range.
    if (note->SoundIndex >= music->Sounds->Count)
      FatalErrorF("A music note plays sound %d, but its music has %d sounds", note->SoundIndex, music->Sounds->Count);
    TSound* sound = static_cast<TSound*>(music->Sounds->At(note->SoundIndex));
    // The duration is just under NoteLength quarter-steps. One step lasts 0.25 / Tempo seconds;
    // with NoteLength 1 and Tempo 2, StepLength 0.5 gives (0.25 − 0.025) × 0.5 = 0.1125.
    if (sound)
      EmitNote(&sound->Template, 0, static_cast<float>(note->NoteNumber),
               (note->NoteLength * 0.25f - 0.025f) * music->StepLength);
  }
  pattern->LastStep = music->Step;
}

void StartEntry(TTrackEntry* entry, TMusic* music) {
  entry->Music = music;
  entry->Finished = 0;
  entry->Repeats = 0;
  // An entry without a pattern still lasts 16 steps per repeat.
  int64_t length = 16;
  if (entry->Pattern) {
    StartPattern(entry->Pattern, music);
    // A length code too large for 32 bits makes an entry that never ends in practice.
    length = entry->Pattern->LengthCode < 32 ? int64_t{16} << entry->Pattern->LengthCode : INT64_MAX / 4;
  }
  // A repeat count below -1 ends the entry at once, like -1 does.
  int64_t span = static_cast<int64_t>(entry->RepeatCount) + 1;
  // The span is RepeatCount + 1 plays, so RepeatCount 2 with Steps32 gives 3 × 32 = 96 steps. A
  // span of 0 ends the entry at once, and a negative span gives INT32_MIN, which clamps below any
  // step. The product is capped rather than overflowing.
  int64_t steps = span <= 0 ? (span == 0 ? 0 : INT32_MIN) : length > INT64_MAX / 4 / span ? INT64_MAX / 4 : span * length;
  entry->EndStep = AddSteps(music->Step, steps);
}

void UpdateEntry(TTrackEntry* entry) {
  TPattern* pattern = entry->Pattern;
  if (pattern) {
    UpdatePattern(pattern);
    if (pattern->Finished) {
      // Repeats saturates, and the pattern restarts while Repeats ≤ RepeatCount. The entry's end
      // still comes only from EndStep.
      if (entry->Repeats < INT32_MAX) entry->Repeats += 1;
      if (entry->Repeats <= entry->RepeatCount) StartPattern(pattern, entry->Music);
    }
  }
  // Finishing is decided by the step count alone, so a pattern shorter than its length code leaves
  // silent steps before the entry ends.
  if (entry->Music->Step >= entry->EndStep) entry->Finished = 1;
}

void UpdateTrack(TTrack* track, TMusic* music) {
  // The track moves to its next entry when it has none or the current one has finished. Reaching
  // the end of the list finishes the track without updating anything this frame.
  if (!track->CurrentEntry || track->CurrentEntry->Finished) {
    // Empty slots are skipped; a project never makes them, but a list may hold one.
    TTrackEntry* next = nullptr;
    while (!next) {
      if (track->EntryIndex >= track->Entries->Count) {
        track->Finished = 1;
        return;
      }
      next = static_cast<TTrackEntry*>(track->Entries->At(track->EntryIndex));
      track->EntryIndex += 1;
    }
    track->CurrentEntry = next;
    // The new entry starts at the current step, so its EndStep is counted from there.
    StartEntry(next, music);
  }
  UpdateEntry(track->CurrentEntry);
}

}  // namespace

// A null music is ignored. The countdown of 0.25 makes step 0 last one full step. Entries and
// patterns are not touched here: UpdateTrack starts them when it first reaches them.
void ResetMusic(TMusic* music) {
  if (!music) return;
  music->Step = 0;
  music->StepCountdown = 0.25f;
  for (int32_t i = 0; i < music->Tracks->Count; ++i) {
    TTrack* track = static_cast<TTrack*>(music->Tracks->At(i));
    if (!track) continue;
    track->Music = music;
    track->CurrentEntry = nullptr;
    track->EntryIndex = 0;
    track->Finished = 0;
  }
}

void UpdateMusic(TMusic* music, float dt) {
  if (!music) return;
  // s is this frame's tempo-scaled time. With Tempo 1, a 0.3-second frame is skipped entirely,
  // with no notes and no step advance.
  float s = dt * music->Tempo;
  if (s > 0.25f) return;  // a frame that long is dropped from the music
  // StepLength is recomputed each frame, so a Tempo change takes effect on the next notes.
  music->StepLength = 1.0f / music->Tempo;
  for (int32_t i = 0; i < music->Tracks->Count; ++i) {
    TTrack* track = static_cast<TTrack*>(music->Tracks->At(i));
    if (track && !track->Finished) UpdateTrack(track, music);
  }
  // The tracks run before the countdown, so a new step's notes sound on the frame after the step
  // changes. The step advances at most once per call, and adding 0.25 keeps the remainder. At
  // Tempo 1 and 60 frames per second, a step lasts about 15 frames.
  music->StepCountdown -= s;
  if (music->StepCountdown <= 0.0f) {
    music->Step = AddSteps(music->Step, 1);
    music->StepCountdown += 0.25f;
  }
}
