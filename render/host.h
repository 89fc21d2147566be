// What the render commands take from the application above them: its default font and its
// frame clock. The application hands these down when it is created and takes them back when it
// goes; until then there is no default font, the frame step is 0 and no frame lags.
#pragma once
#include <cstdint>

class TFont;

struct TRenderHost {
  TFont* DefaultFont = nullptr;      // used when the current material names no font
  const float* DeltaTime = nullptr;  // this frame's step, seconds
  const uint8_t* Lagging = nullptr;  // set when this frame's step was cut
};

extern TRenderHost RenderHost;

inline float HostDeltaTime() { return RenderHost.DeltaTime ? *RenderHost.DeltaTime : 0.0f; }
inline bool HostLagging() { return RenderHost.Lagging && *RenderHost.Lagging != 0; }
