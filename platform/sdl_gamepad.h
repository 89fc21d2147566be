// Game controllers (SDL's game-controller mapping) drive the keys games already read: the d-pad
// and the left stick the arrow keys, the south button Space, the east button and Start Enter,
// Back Escape. Controllers plugged in while the game runs work too. Gamepad events become the
// window procedure's key messages, so key state, recordings and the screen saver's "a key ends
// it" treat a button as a key.
#pragma once
#include <cstdint>

#include "platform/window.h"

// How far the left stick must lean (of 32767) before it presses an arrow key; it lets go below
// three quarters of that, so a stick held at the edge does not chatter.
constexpr int32_t GamepadDeadZone = 12000;

// Starts the controller subsystem (the controllers present then arrive as plug-in events).
// Answers false, with nothing started, where there is no support; games run without.
bool StartGamepads();
void StopGamepads();

// Takes one key message made by gamepad events already read, if any.
bool TakeGamepadMessage(TWindowMessage* message);
// Reads one window-system event's gamepad part: plug-in and removal are handled here; a button or
// stick change queues key messages for TakeGamepadMessage. Answers whether the event was a
// gamepad's. `event` is an SDL_Event.
bool HandleGamepadEvent(const void* event);

// The virtual-key number a controller button presses (SDL_GameControllerButton), 0 for none.
uint8_t GamepadButtonKey(int32_t button);

// A virtual controller (SDL's virtual joystick with the standard mapping), headless: what the
// tests plug in. Buttons and axes are SDL_GameControllerButton and SDL_GameControllerAxis
// numbers. Answers false when SDL cannot make one.
bool AttachVirtualGamepad();
void DetachVirtualGamepad();
void SetVirtualGamepadButton(int32_t button, bool down);
void SetVirtualGamepadAxis(int32_t axis, int16_t value);
