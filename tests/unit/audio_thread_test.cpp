// The real mixing thread against the main thread: notes queued and flushed, mixer settings and
// global LFOs written through the mixer's properties while blocks are mixed. The ThreadSanitizer
// build of the test command runs this suite alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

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

// A sound device that is missing or cannot be opened leaves the game silent with one warning
// naming the reason; nothing stays open and no thread runs.
TEST(AudioThread, StartWithoutDeviceAnswersFalseWithOneWarning) {
  struct TCase {
    const char* Driver;
    const char* Reason;
  };
  const TCase cases[] = {
      {"no-such-driver", "no audio driver"},
      {"disk", "the output cannot be opened"},  // its file cannot be created
  };
  for (const TCase& c : cases) {
    setenv("SDL_AUDIODRIVER", c.Driver, 1);
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/out.raw", 1);
    testing::internal::CaptureStderr();
    bool started = StartAudio();
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(started) << c.Driver;
    EXPECT_FALSE(AudioRunning()) << c.Driver;
    EXPECT_EQ(printed.find("no audio device: running silent ("), 0u) << printed;
    EXPECT_NE(printed.find(c.Reason), std::string::npos) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    StopAudio();
  }
  unsetenv("SDL_DISKAUDIOFILE");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
