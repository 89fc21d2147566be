#include "platform/sdl_calls.h"

#include "platform/system.h"

TSdlCalls Sdl;

void BindSdl() {
  static bool bound = false;
  if (bound) return;
  bound = BindLibraryCalls("libSDL2-2.0.so.0", ORVA_SDL_CALLS(ORVA_LIBRARY_NAME), reinterpret_cast<void**>(&Sdl),
                           sizeof Sdl / sizeof(void*));
  if (!bound) FatalError("SDL 2 could not be loaded (Debian package libsdl2-2.0-0)");
}
