/*
 * Renders audio without a device by stepping game frames at OfflineFrameRate. Each frame advances
 * the music, starts the queued notes, and mixes that frame's share of output frames into the PCM
 * vector. The mixing runs under SynthLock, like the live feed.
 */
#include "audio/offline.h"

#include <mutex>

#include "audio/output.h"
#include "audio/sound.h"
#include "audio/synth.h"

namespace {

// Output frames that game frame k ends at: spread so that every second has exactly the rate.
int64_t FrameEnd(int64_t gameFrame) { return gameFrame * OutputRate / OfflineFrameRate; }

// Mixes output frames [from, to) and appends them as 16-bit samples.
void MixInto(int64_t from, int64_t to, std::vector<int16_t>* pcm) {
  // A single static buffer reused by every call, sized for one block of MaxBlockFrames stereo
  // frames.
  static int32_t Mix[MaxBlockFrames * 2];
  while (from < to) {
    // Long spans are mixed in blocks of at most MaxBlockFrames frames so they fit the buffer.
    int32_t frames = to - from < MaxBlockFrames ? static_cast<int32_t>(to - from) : MaxBlockFrames;
    std::fill(Mix, Mix + 2 * frames, 0);
    {
      std::lock_guard<std::recursive_mutex> lock(SynthLock);
      MixFrames(Mix, frames);
    }
    size_t at = pcm->size();
    pcm->resize(at + static_cast<size_t>(frames) * 2);
    ConvertToPcm16(Mix, pcm->data() + at, frames * 2);
    from += frames;
  }
}

// Empty track slots count as finished, so a music with no tracks is finished at once.
bool MusicFinished(const TMusic* music) {
  for (int32_t i = 0; i < music->Tracks->Count; ++i) {
    const TTrack* track = static_cast<const TTrack*>(music->Tracks->Items[i]);
    if (track && !track->Finished) return false;
  }
  return true;
}

}  // namespace

void RenderMusicOffline(TMusic* music, float seconds, float tail, std::vector<int16_t>* pcm) {
  ResetMusic(music);
  const float dt = 1.0f / OfflineFrameRate;
  const int64_t maxFrames = static_cast<int64_t>(OfflineMaxSeconds * OfflineFrameRate);
  // The length is rounded to game frames: 2.5 seconds gives 150 frames. It is capped at 600 × 60 =
  // 36,000 frames.
  int64_t endFrame = seconds > 0 ? static_cast<int64_t>(seconds * OfflineFrameRate + 0.5f) : maxFrames;
  if (endFrame > maxFrames) endFrame = maxFrames;
  for (int64_t frame = 0; frame < endFrame; ++frame) {
    UpdateMusic(music, dt);
    FlushNoteQueue();
    // The frame spans come from FrameEnd. At 22,050 Hz, frame 0 covers output frames 0 to 367 and
    // frame 1 covers 367 to 735, so the fractions even out and each second holds exactly 22,050
    // frames.
    MixInto(FrameEnd(frame), FrameEnd(frame + 1), pcm);
    if (seconds <= 0 && MusicFinished(music)) {
      // Once every track has finished, the end is fixed at the next frame plus the tail, rounded.
      // A tail of 1 second adds 60 frames, still capped at the maximum.
      int64_t last = frame + 1 + static_cast<int64_t>(tail * OfflineFrameRate + 0.5f);
      endFrame = last < maxFrames ? last : maxFrames;
      // Setting seconds stops the finished check from moving the end again.
      seconds = 1;  // the end is fixed now
    }
  }
}

// The note is started at once and the span is mixed in one call; no music is advanced. The output
// length is seconds × OutputRate, rounded.
void RenderNoteOffline(TSound* sound, float note, int32_t channel, float seconds, std::vector<int16_t>* pcm) {
  EmitNote(&sound->Template, channel, note, 0);
  FlushNoteQueue();
  MixInto(0, static_cast<int64_t>(seconds * OutputRate + 0.5f), pcm);
}
