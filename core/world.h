// The running game as the layers below the application see it. The application lives at the
// top of the engine; models, sound, effects and animators need a few of its values (the model
// container, the frame's time and step, the current music). The application points this record
// at its own fields when it is created and empties it when it is destroyed, so that the lower
// layers reach those values without depending on the application class. With no application
// every pointer is none and the helpers below read zero.
#pragma once
#include <cstdint>

class TNuComponent;
class TModels;
class TCollisionChecks;
class TFont;
class TMusic;

struct TWorld {
  TNuComponent* Application = nullptr;  // the project's root component
  TModels* Models = nullptr;
  TCollisionChecks* Collisions = nullptr;
  TFont* DefaultFont = nullptr;
  TMusic** CurrentMusic = nullptr;      // the application's current music
  const float* Time = nullptr;          // seconds since start, as the project sees them
  const float* DeltaTime = nullptr;     // the clock's step of this frame
  const float* AppDeltaTime = nullptr;  // the application's DeltaTime property (a project may set it)
  const uint8_t* Lagging = nullptr;     // this frame's step was cut
  float* HitCategory = nullptr;         // category of the last collision's other model
  const float* MousePosition = nullptr; // X, Y in -1..1 (Y up), and Z
};

extern TWorld World;

inline float WorldTime() { return World.Time ? *World.Time : 0.0f; }
inline float WorldDeltaTime() { return World.DeltaTime ? *World.DeltaTime : 0.0f; }
inline float WorldAppDeltaTime() { return World.AppDeltaTime ? *World.AppDeltaTime : 0.0f; }
inline float WorldMouse(int32_t axis) { return World.MousePosition ? World.MousePosition[axis] : 0.0f; }
inline bool WorldLagging() { return World.Lagging && *World.Lagging != 0; }
