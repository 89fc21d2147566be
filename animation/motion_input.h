// What animators, the mouse controller and steering read from the running application each
// frame. The application sits above this layer, so it hands its reader down at start-up;
// without one (tools, tests that need none) every value reads 0.
#pragma once

struct TMotionInput {
  float ClockDeltaTime = 0;  // the clock's step of this frame
  float DeltaTime = 0;       // the application's DeltaTime property (a project may rewrite it)
  float Time = 0;            // the application's Time property
  float MouseX = 0;          // the application's MousePosition, each -1..1
  float MouseY = 0;
};

using TMotionInputSource = TMotionInput (*)();
void SetMotionInputSource(TMotionInputSource source);
TMotionInput MotionInput();
