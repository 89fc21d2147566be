// Sound and music components: a sound is a synthesizer voice template, a play command queues a
// note of it, the mixer exposes the synthesizer's channels and global LFOs, and a music is a step
// sequencer (tracks of entries that play patterns of notes) feeding the same note queue.
#pragma once
#include "audio/synth.h"
#include "core/command.h"

// Class 56. Its properties are fields of the template voice.
class TSound : public TNuComponent {
  ORVA_COMPONENT_DECL(TSound)
  TVoice Template{};
  void DescribeProperties(TNuPropertyList* list) override;
};

// Class 57.
class TPlaySound : public TCommand {
  ORVA_COMPONENT_DECL(TPlaySound)
  float LastPlayTime = 0;
  TSound* Sound = nullptr;
  float Note = 0;
  int32_t Channel = 0;
  float ReplayDelay = 0;  // seconds before the command plays again; 0 = no limit
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
  // The command's work with the application time given; Run passes the application's Time.
  void Play(float time);
};

// Class 58. No storage: every instance addresses the synthesizer's channel table and global LFOs.
class TAudioMixer : public TNuComponent {
  ORVA_COMPONENT_DECL(TAudioMixer)
  void DescribeProperties(TNuPropertyList* list) override;
};

class TMusic;
class TPattern;
class TTrackEntry;

// Class 62.
class TNote : public TNuComponent {
  ORVA_COMPONENT_DECL(TNote)
  uint8_t NoteNumber = 0;  // 0 = rest
  uint8_t SoundIndex = 0;  // into the music's Sounds
  float NoteLength = 0;    // in steps
  void DescribeProperties(TNuPropertyList* list) override;
};

// Class 61.
class TPattern : public TNuComponent {
  ORVA_COMPONENT_DECL(TPattern)
  TMusic* Music = nullptr;
  uint8_t Finished = 0;
  int32_t NoteIndex = 0;
  int32_t LastStep = -1;
  uint8_t LengthCode = 0;  // nominal length 16 * 2^LengthCode steps
  TNuComponentList* Notes = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
};

// Class 63.
class TTrackEntry : public TNuComponent {
  ORVA_COMPONENT_DECL(TTrackEntry)
  TMusic* Music = nullptr;
  uint8_t Finished = 0;
  int32_t Repeats = 0;
  int32_t EndStep = 0;
  TPattern* Pattern = nullptr;
  int32_t RepeatCount = 0;  // extra repetitions after the first play
  void DescribeProperties(TNuPropertyList* list) override;
};

// Class 60.
class TTrack : public TNuComponent {
  ORVA_COMPONENT_DECL(TTrack)
  TMusic* Music = nullptr;
  TTrackEntry* CurrentEntry = nullptr;
  int32_t EntryIndex = 0;
  uint8_t Finished = 0;
  TNuComponentList* Entries = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
};

// Class 59.
class TMusic : public TNuComponent {
  ORVA_COMPONENT_DECL(TMusic)
  float StepCountdown = 0;  // music-seconds until the next step
  float StepLength = 0;     // 1 / Tempo
  int32_t Step = 0;         // steps since the music was started
  TNuComponentList* Sounds = nullptr;
  TNuComponentList* Patterns = nullptr;
  TNuComponentList* Tracks = nullptr;
  float Tempo = 0;  // 4 * Tempo steps per second
  void DescribeProperties(TNuPropertyList* list) override;
  void Tick() override { TickList(Sounds); }
};

enum TMusicControlKind : uint8_t { MusicPlay = 0, MusicStop = 1 };

// Class 64.
class TMusicControl : public TCommand {
  ORVA_COMPONENT_DECL(TMusicControl)
  uint8_t Kind = 0;
  TMusic* Music = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
};

// Starts a music from its beginning.
void ResetMusic(TMusic* music);
// Advances a music by dt seconds of game time; called by the application once per frame.
void UpdateMusic(TMusic* music, float dt);
