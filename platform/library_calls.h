// Calls into a shared library that is loaded when first needed instead of linked: a table of
// function pointers filled by name. The runtime then carries no link entries for them, and a
// program that never needs the library never loads it. The one loop that fills entry tables
// (these, the OpenGL table, the OpenGL ES layer's) is FillEntryTable.
#pragma once

#include <cstddef>

// Finds one entry by name ("glBegin"), or answers null.
using TEntryLookup = void* (*)(const char* name, void* context);

// Fills `table`, a struct of `count` function pointers, with the entries named in `names`, one
// NUL-ended name after the other in the order of the members, each found through `lookup`.
// Answers null when every name was found, else the first missing name (the table is then left
// as it was).
const char* FillEntryTable(void* table, size_t count, const char* names, TEntryLookup lookup, void* context);

// The system's loader (dlopen on POSIX systems, LoadLibrary on Windows). OpenLibrary answers
// null when the library or one it needs is missing; LibraryCallsError then says why.
void* OpenLibrary(const char* name);
void* LibraryEntry(void* library, const char* name);
void CloseLibrary(void* library);

// Loads `soname` and fills `table` (as FillEntryTable) from it. A table already filled is left
// as it is (true at once); false when the library or a name is missing, and the table then
// stays empty.
bool BindLibraryCalls(const char* soname, const char* names, void* table, size_t count);
// Why the last OpenLibrary or BindLibraryCalls failed, as the loader says it ("libX11.so.6:
// cannot open shared object file..."): a library may be there while one it needs is not.
const char* LibraryCallsError();

// A list macro with F(name) for each function gives the struct's members through
// ORVA_LIBRARY_POINTER and the string of names through ORVA_LIBRARY_NAME.
#define ORVA_LIBRARY_POINTER(name) decltype(&::name) name;
#define ORVA_LIBRARY_NAME(name) #name "\0"
