// Rendering without a device, for tools and tests: the same synthesizer, driven as the running
// game drives it (per game frame: the music advances, the queued notes start, then the frame's
// samples are mixed), converted to 16-bit stereo at the output rate.
#pragma once
#include <cstdint>
#include <vector>

class TMusic;
class TSound;

// Game frames per second of the offline clock.
constexpr int32_t OfflineFrameRate = 60;
// A music that never finishes stops here.
constexpr float OfflineMaxSeconds = 600.0f;

// Plays `music` from its start. With seconds > 0 renders exactly that long; otherwise until every
// track has finished, plus `tail` seconds for releases and echoes (at most OfflineMaxSeconds).
void RenderMusicOffline(TMusic* music, float seconds, float tail, std::vector<int16_t>* pcm);
// Plays one note of `sound` on `channel` at time 0 and renders `seconds` of output.
void RenderNoteOffline(TSound* sound, float note, int32_t channel, float seconds, std::vector<int16_t>* pcm);
