// SDL is loaded when the platform starts instead of linked (see library_calls.h): the desktop
// platform's calls go through `Sdl`. BindSdl() loads it; the entries that can come first
// (StartPlatform, opening video, a hidden context, the sound device, gamepads, the clock) call
// it, and every other call needs one of them to have run.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/library_calls.h"

#define ORVA_SDL_CALLS(F) \
  F(SDL_CloseAudioDevice) F(SDL_CreateWindow) F(SDL_CreateWindowFrom) F(SDL_Delay) \
  F(SDL_DestroyWindow) F(SDL_EventState) F(SDL_GL_CreateContext) F(SDL_GL_DeleteContext) \
  F(SDL_GL_GetProcAddress) F(SDL_GL_LoadLibrary) F(SDL_GL_MakeCurrent) F(SDL_GL_ResetAttributes) \
  F(SDL_GL_SetAttribute) F(SDL_GL_SwapWindow) F(SDL_GameControllerClose) \
  F(SDL_GameControllerEventState) F(SDL_GameControllerGetJoystick) F(SDL_GameControllerOpen) \
  F(SDL_GetClosestDisplayMode) F(SDL_GetCurrentVideoDriver) F(SDL_GetDesktopDisplayMode) \
  F(SDL_GetError) F(SDL_GetGlobalMouseState) F(SDL_GetMouseFocus) F(SDL_GetMouseState) \
  F(SDL_GetPerformanceCounter) F(SDL_GetPerformanceFrequency) F(SDL_GetQueuedAudioSize) \
  F(SDL_GetWindowDisplayIndex) F(SDL_GetWindowPosition) F(SDL_GetWindowSize) \
  F(SDL_GetWindowWMInfo) F(SDL_InitSubSystem) F(SDL_IsGameController) \
  F(SDL_JoystickAttachVirtual) F(SDL_JoystickClose) F(SDL_JoystickDetachVirtual) \
  F(SDL_JoystickGetDeviceInstanceID) F(SDL_JoystickInstanceID) F(SDL_JoystickOpen) \
  F(SDL_JoystickSetVirtualAxis) F(SDL_JoystickSetVirtualButton) F(SDL_OpenAudioDevice) \
  F(SDL_PauseAudioDevice) F(SDL_PollEvent) F(SDL_QueueAudio) F(SDL_Quit) F(SDL_QuitSubSystem) \
  F(SDL_RaiseWindow) F(SDL_SetHint) F(SDL_SetThreadPriority) F(SDL_SetWindowDisplayMode) \
  F(SDL_SetWindowFullscreen) F(SDL_SetWindowInputFocus) F(SDL_SetWindowPosition) \
  F(SDL_SetWindowSize) F(SDL_SetWindowTitle) F(SDL_ShowCursor) F(SDL_ShowWindow)

struct TSdlCalls {
  ORVA_SDL_CALLS(ORVA_LIBRARY_POINTER)
};
extern TSdlCalls Sdl;

// Loads SDL once; a fatal error names the package when it cannot be loaded, and shows the error
// box where a display can show one.
void BindSdl();
// The error box of a program whose SDL could not be loaded (defined by the window layer).
void ShowFatalBoxWithoutSdl(const char* message);
