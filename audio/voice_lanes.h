// Renders many voices side by side, one voice per vector lane, with exactly the integer results
// of rendering them one at a time. Only voices whose oscillator 1 is a square or a sawtooth go
// here: the noise oscillator draws random numbers, and those draws must stay in voice order.
#pragma once
#include <cstdint>

#include "audio/synth.h"

// Adds the voices' frameCount frames (panned, interleaved left, right) into `mix`, and advances
// their phases and filter states as RenderVoice does.
void RenderVoiceLanes(TVoice* const* voices, int32_t count, int32_t frameCount, int32_t* mix);

// Whether the lanes use the processor's 256-bit integer instructions; set by SynthInitialize
// from what the processor offers. Tests switch it to check both forms.
extern bool SynthWideLanes;
bool ProcessorHasWideLanes();
