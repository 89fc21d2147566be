/*
 * Holds the application's input reader; without one, MotionInput returns zeroed values.
 */
#include "animation/motion_input.h"

namespace {
TMotionInputSource Source = nullptr;
}

void SetMotionInputSource(TMotionInputSource source) { Source = source; }

TMotionInput MotionInput() { return Source ? Source() : TMotionInput{}; }
