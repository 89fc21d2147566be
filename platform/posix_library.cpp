// The shared-library loader of POSIX systems.
#include <dlfcn.h>

#include "platform/library_calls.h"

// RTLD_NOW resolves every symbol while loading, so a missing one fails here rather than at a later
// call.
void* OpenLibrary(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void* LibraryEntry(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) { dlclose(library); }

const char* LibraryCallsError() {
  const char* error = dlerror();
  return error ? error : "no reason given";
}
