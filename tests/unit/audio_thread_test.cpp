// The real mixing thread against the main thread: notes queued and flushed, mixer settings and
// global LFOs written through the mixer's properties while blocks are mixed. The ThreadSanitizer
// build of the test command runs this suite alone.
#include <gtest/gtest.h>

#include <cstdlib>

#include <chrono>
#include <thread>

#include "audio/output.h"
#include "audio/sound.h"
#include "audio/synth.h"
#include "core/component.h"
#include "app/startup.h"

namespace {

TEST(AudioThread, MainThreadWritesWhileTheThreadMixes) {
  StartEngine(false);
  SynthFinalize();
  SynthInitialize();
  // The dummy driver consumes the queue in real time without any sound hardware.
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  TNuComponentList root;
  TSound* sound = static_cast<TSound*>(CreateComponent(&TSound::Class, &root));
  sound->Template.Length = 0.05f;
  sound->Template.Osc1Waveform = WaveNoise;
  sound->Template.Lfos[0] = TLfo{1, 1, LfoRandom, 1.0f, 0, 0};
  sound->Template.Modulations[0] = TModulation{1, SourceGlobalLfo1, DestPan, 0.5f, 0};
  TNuComponent* mixer = CreateComponent(&TAudioMixer::Class, &root);
  TNuPropertyList* props = GetProperties(mixer);

  StartAudio();
  ASSERT_TRUE(AudioRunning());
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  int32_t frame = 0;
  while (std::chrono::steady_clock::now() < until) {
    TPropertyValue value{};
    value.Byte = 1;
    SetProperty(mixer, FindPropertyById(props, 1 + 4 * (frame % 4)), &value);   // channel Active
    SetProperty(mixer, FindPropertyById(props, 3 + 4 * (frame % 4)), &value);   // EchoActive
    SetProperty(mixer, FindPropertyById(props, 65), &value);                    // global LFO 1 on
    value.Byte = static_cast<uint8_t>(frame % 3);
    SetProperty(mixer, FindPropertyById(props, 67), &value);                    // its waveform
    value.Floats[0] = 0.2f + 0.1f * static_cast<float>(frame % 5);
    SetProperty(mixer, FindPropertyById(props, 2 + 4 * (frame % 4)), &value);   // Volume
    SetProperty(mixer, FindPropertyById(props, 4 + 4 * (frame % 4)), &value);   // EchoDelay
    SetProperty(mixer, FindPropertyById(props, 68), &value);                    // LFO speed
    EmitNote(&sound->Template, frame % 4, 60.0f + static_cast<float>(frame % 12), 0);
    FlushNoteQueue();
    ++frame;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  StopAudio();
  EXPECT_FALSE(AudioRunning());

  // The thread mixed: voices started early have run their 50 ms and ended.
  std::lock_guard<std::recursive_mutex> lock(SynthLock);
  int32_t playing = 0;
  for (const TVoice& v : VoicePool) playing += v.Active;
  EXPECT_LT(playing, VoicePoolSize);
  EXPECT_GT(GlobalLfos[0].Phase + GlobalLfos[0].Value, 0.0f) << "the global LFO ran on the mixing thread";
}

TEST(AudioThread, StopWithoutStartReleasesNothing) {
  StopAudio();
  EXPECT_FALSE(AudioRunning());
}

// Each start step that fails ends the program with its own message (and SDL's reason).
TEST(AudioThreadDeathTest, StartFailuresAreFatalWithTheirStep) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        StartAudio();
      },
      testing::ExitedWithCode(1), "coult not load dsound.dll");
  EXPECT_EXIT(
      {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/out.raw", 1);
        StartAudio();
      },
      testing::ExitedWithCode(1), "dsound failed");
}

}  // namespace
