// Data files that a project names beside the executable. The names come from the project, so a
// name may only reach files inside the executable's folder (or folders below it).
#pragma once
#include <cstdint>

#include "platform/system.h"

// Longest name accepted, in bytes, without the end mark (names are built in 256-byte buffers).
constexpr int32_t DataFileNameMax = 255;

// Reads a whole data file named relative to `folder`. Refused with a fatal error naming the
// file: an empty or absolute name, one longer than DataFileNameMax, one with a ".." part, one
// that resolves (links followed) outside the folder, and a file that is missing, not a regular
// file or unreadable.
TFileData ReadConfinedFile(const char* folder, const char* name);
// The same in the game's folder: beside the running executable, or the folder given with
// SetDataFolder (orva run gives the project's folder).
TFileData ReadDataFile(const char* name);
void SetDataFolder(const char* folder);
