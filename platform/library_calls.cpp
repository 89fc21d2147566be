#include "platform/library_calls.h"

#include <cstring>

const char* FillEntryTable(void* table, size_t count, const char* names, TEntryLookup lookup, void* context) {
  // Found entries collect here first, so that a missing one leaves the table untouched.
  void* found[128];
  if (count > sizeof found / sizeof found[0]) return names;
  for (size_t i = 0; i < count; ++i) {
    found[i] = lookup(names, context);
    if (!found[i]) return names;
    names += std::strlen(names) + 1;
  }
  std::memcpy(table, found, count * sizeof(void*));
  return nullptr;
}

namespace {
void* LookUpInLibrary(const char* name, void* library) { return LibraryEntry(library, name); }
}  // namespace

bool BindLibraryCalls(const char* soname, const char* names, void* table, size_t count) {
  void* first = nullptr;
  std::memcpy(&first, table, sizeof first);
  if (first) return true;
  void* library = OpenLibrary(soname);
  if (!library) return false;
  if (FillEntryTable(table, count, names, LookUpInLibrary, library)) {
    CloseLibrary(library);
    return false;
  }
  // The library stays loaded for the life of the process: the pointers refer into it.
  return true;
}
