// Calls into a shared library that is loaded when first needed instead of linked: a table of
// function pointers filled by name. The runtime then carries no link entries for them, and a
// program that never needs the library never loads it.
#pragma once

#include <cstddef>

// Loads `soname` and fills `table`, a struct of `count` function pointers, with the functions
// named in `names`, one NUL-ended name after the other, in the order of the members. A table
// already filled is left as it is (true at once); false when the library or a name is missing,
// and the table then stays empty.
bool BindLibraryCalls(const char* soname, const char* names, void* table, size_t count);
// Why the last BindLibraryCalls failed, as the loader says it ("libX11.so.6: cannot open shared
// object file..."): a library may be there while one it needs is not.
const char* LibraryCallsError();

// A list macro with F(name) for each function gives the struct's members through
// ORVA_LIBRARY_POINTER and the string of names through ORVA_LIBRARY_NAME.
#define ORVA_LIBRARY_POINTER(name) decltype(&::name) name;
#define ORVA_LIBRARY_NAME(name) #name "\0"
