#include "platform/library_calls.h"

#include <dlfcn.h>

#include <cstring>

bool BindLibraryCalls(const char* soname, const char* names, void** slots, size_t count) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  void* found[64];
  if (count > sizeof found / sizeof found[0]) return false;
  for (size_t i = 0; i < count; ++i) {
    found[i] = dlsym(library, names);
    if (!found[i]) {
      dlclose(library);
      return false;
    }
    names += std::strlen(names) + 1;
  }
  // The library stays loaded for the life of the process: the pointers refer into it.
  std::memcpy(slots, found, count * sizeof(void*));
  return true;
}
