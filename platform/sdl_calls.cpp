#include "platform/sdl_calls.h"

#include "platform/system.h"

TSdlCalls Sdl;

void BindSdl() {
  if (BindLibraryCalls("libSDL2-2.0.so.0", ORVA_SDL_CALLS(ORVA_LIBRARY_NAME), &Sdl, sizeof Sdl / sizeof(void*))) return;
  // A game started from a desktop has no terminal: the box is all its user sees.
  SetFatalBoxHook(ShowFatalBoxWithoutSdl);
  FatalErrorF("SDL 2 could not be loaded (Debian package libsdl2-2.0-0): %s", LibraryCallsError());
}
