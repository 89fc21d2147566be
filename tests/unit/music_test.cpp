// Sound components and the music sequencer: which notes are queued on which steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/application.h"
#include "audio/offline.h"
#include "audio/sound.h"
#include "audio/synth.h"
#include "core/component.h"
#include "app/startup.h"

namespace {

class Music : public ::testing::Test {
 protected:
  void SetUp() override {
    StartEngine(false);
    SynthFinalize();
    SynthInitialize();
    root = new TNuComponentList;
    music = static_cast<TMusic*>(CreateComponent(&TMusic::Class, root));
    sound = static_cast<TSound*>(CreateComponent(&TSound::Class, music->Sounds));
  }
  void TearDown() override {
    DiscardNoteQueue();
    delete root;
  }

  TPattern* AddPattern(const std::vector<int>& notes, uint8_t lengthCode = 0) {
    TPattern* pattern = static_cast<TPattern*>(CreateComponent(&TPattern::Class, music->Patterns));
    pattern->LengthCode = lengthCode;
    for (int n : notes) {
      TNote* note = static_cast<TNote*>(CreateComponent(&TNote::Class, pattern->Notes));
      note->NoteNumber = static_cast<uint8_t>(n);
    }
    return pattern;
  }
  TTrack* AddTrack() { return static_cast<TTrack*>(CreateComponent(&TTrack::Class, music->Tracks)); }
  static TTrackEntry* AddEntry(TTrack* track, TPattern* pattern, int32_t repeatCount) {
    TTrackEntry* entry = static_cast<TTrackEntry*>(CreateComponent(&TTrackEntry::Class, track->Entries));
    entry->Pattern = pattern;
    entry->RepeatCount = repeatCount;
    return entry;
  }

  // Runs frames of dt and answers, per frame, the music step when it began and the notes queued.
  struct TFrame {
    int32_t step;
    std::vector<float> notes;
  };
  std::vector<TFrame> Play(int32_t frames, float dt) {
    std::vector<TFrame> log;
    for (int32_t i = 0; i < frames; ++i) {
      TFrame frame{music->Step, {}};
      UpdateMusic(music, dt);
      for (int32_t j = 0; j < NoteQueue->Count; ++j)
        frame.notes.push_back(static_cast<TNoteEmitEntry*>(NoteQueue->Items[j])->Note);
      DiscardNoteQueue();
      log.push_back(frame);
    }
    return log;
  }
  // (step, note) of every queued note.
  static std::vector<std::pair<int32_t, float>> Notes(const std::vector<TFrame>& log) {
    std::vector<std::pair<int32_t, float>> notes;
    for (const TFrame& f : log)
      for (float n : f.notes) notes.emplace_back(f.step, n);
    return notes;
  }

  TNuComponentList* root = nullptr;
  TMusic* music = nullptr;
  TSound* sound = nullptr;
};

TEST_F(Music, DefaultsOfTheTables) {
  EXPECT_FLOAT_EQ(music->Tempo, 1.0f);
  EXPECT_FLOAT_EQ(sound->Template.Length, 1.0f);
  EXPECT_FLOAT_EQ(sound->Template.Volume, 0.25f);
  EXPECT_FLOAT_EQ(sound->Template.Pan, 0.5f);
  TNote* note = static_cast<TNote*>(CreateComponent(&TNote::Class, root));
  EXPECT_FLOAT_EQ(note->NoteLength, 1.0f);
  // Sound properties land in the template record.
  TNuPropertyList* props = GetProperties(sound);
  TPropertyValue value{};
  value.Floats[0] = 0.7f;
  SetProperty(sound, FindPropertyById(props, 43), &value);  // LFO 2 Speed
  EXPECT_FLOAT_EQ(sound->Template.Lfos[1].Speed, 0.7f);
  value.Byte = 5;
  SetProperty(sound, FindPropertyById(props, 16), &value);  // routing 1 Destination
  EXPECT_EQ(sound->Template.Modulations[0].Destination, 5);
}

TEST_F(Music, MixerPropertiesAreTheSynthesizersGlobals) {
  TNuComponent* mixer = CreateComponent(&TAudioMixer::Class, root);
  EXPECT_EQ(Channels[0].Volume, 0.5f) << "creating a mixer writes no defaults";
  EXPECT_EQ(Channels[0].EchoDelay, 0.1f);
  TNuPropertyList* props = GetProperties(mixer);
  ASSERT_EQ(props->Count, 73);
  TPropertyValue value{};
  value.Byte = 255;
  SetProperty(mixer, FindPropertyById(props, 1 + 4 * 5), &value);
  EXPECT_EQ(Channels[5].Active, 255);
  value.Floats[0] = 0.3f;
  SetProperty(mixer, FindPropertyById(props, 4 + 4 * 15), &value);
  EXPECT_EQ(Channels[15].EchoDelay, 0.3f);
  // A property reference reaches the global field.
  TPropertyRef ref{mixer, FindPropertyById(props, 2 + 4 * 3), 0};
  *ResolvePropertyRef(ref) = 0.75f;
  EXPECT_EQ(Channels[3].Volume, 0.75f);
  TPropertyRef speed{mixer, FindPropertyById(props, 72), 0};
  *ResolvePropertyRef(speed) = 0.5f;
  EXPECT_EQ(GlobalLfos[1].Speed, 0.5f);
  value.Byte = 2;
  SetProperty(mixer, FindPropertyById(props, 67), &value);
  EXPECT_EQ(GlobalLfos[0].Waveform, 2);
}

// Eight notes, RepeatCount 1, four frames per step: notes on steps 0-7; on step 8 the pattern
// notices its end and restarts, its first note sounds in the next frame of step 8, the others on
// 9-15; step 16 notices the end again, and the entry runs silent until it finishes at step 32.
TEST_F(Music, EightNotePatternRepeatedOnce) {
  TPattern* pattern = AddPattern({60, 61, 62, 63, 64, 65, 66, 67});
  AddEntry(AddTrack(), pattern, 1);
  ResetMusic(music);
  std::vector<TFrame> log = Play(40 * 4, 0.0625f);

  std::vector<std::pair<int32_t, float>> expected;
  for (int32_t i = 0; i < 8; ++i) expected.emplace_back(i, 60.0f + i);
  expected.emplace_back(8, 60.0f);
  for (int32_t i = 1; i < 8; ++i) expected.emplace_back(8 + i, 60.0f + i);
  EXPECT_EQ(Notes(log), expected);
  // The note on step 8 comes in its second frame; every other note in its step's first frame.
  EXPECT_EQ(log[8 * 4 + 1].notes, std::vector<float>{60.0f});
  EXPECT_TRUE(log[8 * 4].notes.empty());

  TTrack* track = static_cast<TTrack*>(music->Tracks->At(0));
  TTrackEntry* entry = static_cast<TTrackEntry*>(track->Entries->At(0));
  EXPECT_EQ(entry->EndStep, 32);
  EXPECT_GT(entry->Repeats, 1);
  EXPECT_TRUE(entry->Finished);
  EXPECT_TRUE(track->Finished);
  EXPECT_EQ(music->Step, 40) << "a finished music still counts steps";
}

TEST_F(Music, NoteRequestsCarryTheirLengthAndChannel) {
  TPattern* pattern = AddPattern({69});
  static_cast<TNote*>(pattern->Notes->At(0))->NoteLength = 2.0f;
  AddEntry(AddTrack(), pattern, 0);
  music->Tempo = 2.0f;
  ResetMusic(music);
  UpdateMusic(music, 0.01f);
  ASSERT_EQ(NoteQueue->Count, 1);
  TNoteEmitEntry* request = static_cast<TNoteEmitEntry*>(NoteQueue->Items[0]);
  EXPECT_EQ(request->Channel, 0);
  EXPECT_FLOAT_EQ(request->Note, 69.0f);
  EXPECT_FLOAT_EQ(request->Length, (2.0f * 0.25f - 0.025f) * 0.5f);
  EXPECT_FLOAT_EQ(request->Sound.Volume, 0.25f) << "the music's sound";
}

TEST_F(Music, RestsAndEntriesWithoutAPatternTakeTheirSteps) {
  TTrack* track = AddTrack();
  AddEntry(track, nullptr, 1);                 // 32 silent steps
  AddEntry(track, AddPattern({0, 0, 72}), 0);  // two rests, then a note
  ResetMusic(music);
  std::vector<TFrame> log = Play(40 * 2, 0.125f);
  std::vector<std::pair<int32_t, float>> expected{{32 + 2, 72.0f}};
  EXPECT_EQ(Notes(log), expected);
}

TEST_F(Music, AnOverLongFrameChangesNothing) {
  AddEntry(AddTrack(), AddPattern({60, 62, 64}), 0);
  ResetMusic(music);
  Play(5, 0.0625f);
  int32_t step = music->Step;
  float countdown = music->StepCountdown;
  TPattern* pattern = static_cast<TPattern*>(music->Patterns->At(0));
  int32_t noteIndex = pattern->NoteIndex;

  UpdateMusic(music, 0.3f);
  EXPECT_EQ(NoteQueue->Count, 0);
  EXPECT_EQ(music->Step, step);
  EXPECT_EQ(music->StepCountdown, countdown);
  EXPECT_EQ(pattern->NoteIndex, noteIndex);

  // Tempo counts: 0.2 s at tempo 1.5 is 0.3 music-seconds, also dropped.
  music->Tempo = 1.5f;
  UpdateMusic(music, 0.2f);
  EXPECT_EQ(music->Step, step);

  // The next normal frame goes on where the music stood.
  music->Tempo = 1.0f;
  std::vector<TFrame> log = Play(8, 0.0625f);
  EXPECT_EQ(Notes(log), (std::vector<std::pair<int32_t, float>>{{2, 64.0f}}));
}

TEST_F(Music, TracksPlayTogetherAndPatternsTooLongAreCut) {
  std::vector<int> twenty(20);
  for (int i = 0; i < 20; ++i) twenty[static_cast<size_t>(i)] = 40 + i;
  // 16 steps: the pattern still acts on the entry's last step (16), then the rest is cut.
  AddEntry(AddTrack(), AddPattern(twenty), 0);
  AddEntry(AddTrack(), AddPattern({90}), 0);
  ResetMusic(music);
  std::vector<std::pair<int32_t, float>> notes = Notes(Play(30 * 2, 0.125f));
  ASSERT_EQ(notes.size(), 18u);
  EXPECT_EQ(notes[0], (std::pair<int32_t, float>{0, 40.0f}));
  EXPECT_EQ(notes[1], (std::pair<int32_t, float>{0, 90.0f}));
  EXPECT_EQ(notes.back(), (std::pair<int32_t, float>{16, 56.0f}));
}

TEST_F(Music, HugeLengthCodesAndRepeatCountsStayDefined) {
  TTrack* track = AddTrack();
  AddEntry(track, AddPattern({60}, 200), 0x7fffffff);
  ResetMusic(music);
  Play(4, 0.25f);
  TTrackEntry* entry = static_cast<TTrackEntry*>(track->Entries->At(0));
  EXPECT_EQ(entry->EndStep, INT32_MAX);
  EXPECT_FALSE(entry->Finished);

  TTrack* other = AddTrack();
  AddEntry(other, AddPattern({61}), -5);  // ends at once, like -1
  AddEntry(other, AddPattern({62}), 0);
  ResetMusic(music);
  std::vector<std::pair<int32_t, float>> notes = Notes(Play(4, 0.25f));
  // The first track repeats its one-note pattern every other step.
  EXPECT_EQ(notes, (std::vector<std::pair<int32_t, float>>{{0, 60.0f}, {0, 61.0f}, {1, 62.0f}, {2, 60.0f}}));
}

using MusicDeathTest = Music;
TEST_F(MusicDeathTest, SoundIndexOutsideTheMusicIsAClearError) {
  TPattern* pattern = AddPattern({60});
  static_cast<TNote*>(pattern->Notes->At(0))->SoundIndex = 3;
  AddEntry(AddTrack(), pattern, 0);
  ResetMusic(music);
  EXPECT_EXIT(UpdateMusic(music, 0.01f), testing::ExitedWithCode(1), "plays sound 3, but its music has 1 sounds");
}

TEST_F(Music, PlaySoundHonoursItsReplayDelay) {
  TPlaySound* play = static_cast<TPlaySound*>(CreateComponent(&TPlaySound::Class, root));
  play->Sound = sound;
  play->Note = 60;
  play->Channel = 1;
  play->ReplayDelay = 0.5f;
  // At time 0 the play leaves LastPlayTime 0, so the next run plays too.
  const float times[] = {0.0f, 0.1f, 0.2f, 0.55f, 0.65f, 1.1f, 1.2f};
  const int32_t queued[] = {1, 2, 2, 2, 3, 3, 4};
  for (size_t i = 0; i < 7; ++i) {
    play->Play(times[i]);
    EXPECT_EQ(NoteQueue->Count, queued[i]) << "at " << times[i];
  }
  TNoteEmitEntry* request = static_cast<TNoteEmitEntry*>(NoteQueue->Items[0]);
  EXPECT_EQ(request->Channel, 1);
  EXPECT_FLOAT_EQ(request->Note, 60.0f);
  EXPECT_EQ(request->Length, 0.0f) << "the voice keeps the sound's length";
  DiscardNoteQueue();

  play->ReplayDelay = 0;
  play->LastPlayTime = 0;
  for (int i = 0; i < 5; ++i) play->Play(0.01f * i);
  EXPECT_EQ(NoteQueue->Count, 5);
  EXPECT_EQ(play->LastPlayTime, 0.0f);
  DiscardNoteQueue();

  // Without a sound, or on a channel outside the table, nothing is queued.
  play->Channel = 16;
  play->Run();
  play->Channel = 0;
  play->Sound = nullptr;
  play->Run();
  EXPECT_EQ(NoteQueue->Count, 0);
}

TEST_F(Music, PlaySoundAtNoteSixtySoundsAtMiddleC) {
  TPlaySound* play = static_cast<TPlaySound*>(CreateComponent(&TPlaySound::Class, root));
  play->Sound = sound;
  play->Note = 60;
  play->Run();
  FlushNoteQueue();
  ASSERT_NE(Channels[0].Voices, nullptr);
  EXPECT_NEAR(Channels[0].Voices->Osc1Frequency, 261.63f, 0.01f);

  sound->Template.BaseNote = 69;
  play->Note = 0;
  play->Run();
  FlushNoteQueue();
  EXPECT_NEAR(Channels[0].Voices->Osc1Frequency, 440.0f, 0.001f);
}

TEST_F(Music, MusicControlStartsAndStopsTheCurrentMusic) {
  TNuComponentList appHolder;
  TNuApplication* app = static_cast<TNuApplication*>(CreateComponent(&TNuApplication::Class, &appHolder));
  ASSERT_EQ(Application, app);
  AddEntry(AddTrack(), AddPattern({60}), 0);
  TMusicControl* control = static_cast<TMusicControl*>(CreateComponent(&TMusicControl::Class, root));

  control->Kind = MusicPlay;
  control->Run();
  EXPECT_EQ(app->CurrentMusic, nullptr) << "playing without a music changes nothing";

  music->Step = 99;
  control->Music = music;
  control->Run();
  EXPECT_EQ(app->CurrentMusic, music);
  EXPECT_EQ(music->Step, 0);
  EXPECT_EQ(music->StepCountdown, 0.25f);

  control->Kind = 2;
  control->Run();
  EXPECT_EQ(app->CurrentMusic, music);

  control->Kind = MusicStop;
  control->Run();
  EXPECT_EQ(app->CurrentMusic, nullptr);
}

// The frame's end starts the queued notes while output runs; without output it drops them, so
// the queue cannot grow frame after frame.
TEST_F(Music, FrameEndFlushesOrDropsTheQueue) {
  TNuComponentList appHolder;
  TNuApplication* app = static_cast<TNuApplication*>(CreateComponent(&TNuApplication::Class, &appHolder));
  TPlaySound* play = static_cast<TPlaySound*>(CreateComponent(&TPlaySound::Class, app->OnUpdate));
  play->Sound = sound;
  AddEntry(AddTrack(), AddPattern({64}), 0);
  ResetMusic(music);
  app->CurrentMusic = music;

  Silent = true;
  for (int i = 0; i < 100; ++i) app->UpdatePhase();
  EXPECT_EQ(NoteQueue->Count, 0);
  EXPECT_EQ(Channels[0].Voices, nullptr) << "nothing sounds without output";

  Silent = false;
  ResetMusic(music);
  app->UpdatePhase();
  EXPECT_EQ(NoteQueue->Count, 0);
  ASSERT_NE(Channels[0].Voices, nullptr);
  EXPECT_EQ(Channels[0].Voices->Note, 0.0f) << "the play command ran after the music";
  ASSERT_NE(Channels[0].Voices->Next, nullptr);
  EXPECT_EQ(Channels[0].Voices->Next->Note, 64.0f);
}

// Frequency of a rendered left channel from its rising zero crossings.
double LeftFrequency(const std::vector<int16_t>& pcm, size_t fromFrame) {
  int32_t rises = 0;
  size_t first = 0, last = 0;
  for (size_t i = fromFrame + 1; i < pcm.size() / 2; ++i)
    if (pcm[2 * i - 2] < 0 && pcm[2 * i] >= 0) {
      if (rises == 0) first = i;
      last = i;
      ++rises;
    }
  return rises > 1 ? (rises - 1) * 22050.0 / static_cast<double>(last - first) : 0.0;
}

TEST_F(Music, OfflineNoteHasItsPitchAndLevel) {
  std::vector<int16_t> pcm;
  RenderNoteOffline(sound, 60, 0, 0.5f, &pcm);
  ASSERT_EQ(pcm.size(), 11025u * 2);
  for (size_t i = 0; i < 441 * 2; ++i) ASSERT_EQ(pcm[i], 0) << "silent until the first control step";
  // Volume 0.25, centred, channel volume 0.5: 32768 * 16/64 * 256 * 45/64 * 31/64 / 256.
  for (size_t i = 441 * 2; i < pcm.size(); ++i) ASSERT_EQ(std::abs(pcm[i]), 2790) << i;
  EXPECT_NEAR(LeftFrequency(pcm, 441), 261.63, 2.6);
}

TEST_F(Music, OfflineMusicRunsUntilItsTracksFinishPlusATail) {
  AddEntry(AddTrack(), AddPattern({60, 64, 67}), 0);  // one entry: 16 steps, 4 s at tempo 1
  std::vector<int16_t> pcm;
  RenderMusicOffline(music, 0, 1.0f, &pcm);
  double seconds = static_cast<double>(pcm.size()) / 2 / 22050;
  EXPECT_GE(seconds, 5.0);
  EXPECT_LE(seconds, 5.05);
  // Three notes of 0.225 s, one every 0.25 s, then silence. A voice sounds from the control step
  // after its start until the one that removes it: its length rounded up to 20 ms steps.
  size_t sounding = 0;
  for (size_t i = 0; i < pcm.size() / 2; ++i) sounding += pcm[2 * i] != 0;
  EXPECT_NEAR(static_cast<double>(sounding) / 22050, 3 * 0.24, 0.03);

  std::vector<int16_t> fixed;
  RenderMusicOffline(music, 2.0f, 0, &fixed);
  EXPECT_EQ(fixed.size(), 44100u * 2);
}

}  // namespace
