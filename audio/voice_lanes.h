// Renders many voices side by side, one voice per vector lane, with exactly the integer results
// of rendering them one at a time. Only voices whose oscillator 1 is a square or a sawtooth go
// here: the noise oscillator draws random numbers, and those draws must stay in voice order.
#pragma once
#include <cstdint>

#include "audio/synth.h"

// Adds the voices' frameCount frames (at most one control step; panned, interleaved left,
// right) into `mix`, or writes them over it when `add` is false, and advances their phases and
// filter states as RenderVoice does.
void RenderVoiceLanes(TVoice* const* voices, int32_t count, int32_t frameCount, int32_t* mix, bool add = true);

// The end of a channel's block, as ApplyEcho (when `echo`) and the channel gain do it:
// out += gain * (mix + echo) / 64, with the echo line and its positions advanced.
void FinishChannelBlock(TChannel* channel, bool echo, int32_t gain, const int32_t* mix, int32_t frameCount, int32_t* out);

// Whether the lanes use the processor's 256-bit integer instructions; set by SynthInitialize
// from what the processor offers. Tests switch it to check both forms.
extern bool SynthWideLanes;
bool ProcessorHasWideLanes();

// When set, MixFrames renders every voice alone with the plain code and adds the channels up
// value by value: the reference the lanes are checked and measured against. Off by default.
extern bool SynthPlainVoices;
// When set, the lanes take each group of voices alone through one general pass instead of the
// forms specialised by group count, factor size and filter mix: the same samples, slower, from
// far less code. The size build (ORVA_SMALL) always does; tests switch it to check it.
extern bool SynthCompactLanes;
