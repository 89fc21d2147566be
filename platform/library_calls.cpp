#include "platform/library_calls.h"

#include <dlfcn.h>

#include <cstring>

bool BindLibraryCalls(const char* soname, const char* names, void* table, size_t count) {
  void* first = nullptr;
  std::memcpy(&first, table, sizeof first);
  if (first) return true;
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
  std::memcpy(table, found, count * sizeof(void*));
  return true;
}

const char* LibraryCallsError() {
  const char* error = dlerror();
  return error ? error : "no reason given";
}
