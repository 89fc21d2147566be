// Data files that a project names beside the executable. The names come from the project, so a
// name may only reach files inside the executable's folder (or folders below it).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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

// A data-file name as a project gives it. A numbered name has the integer text of a float the
// game computes appended ("lvl" reads lvl1, lvl-3, lvl0...).
struct TDataFileName {
  std::string Name;
  bool Numbered = false;
};

// What a game reads at run time: the names of its File components and the folder they are
// relative to.
struct TDataFiles {
  std::string Folder;
  std::vector<TDataFileName> Names;
};

// True when `name` is `stem` followed by a number as the game writes it: an optional '-' and
// digits without leading zeros, or inf, -inf, nan.
bool IsNumberedName(const std::string& name, const std::string& stem);

struct TDataFileBytes {
  std::string Name;  // relative to the folder, as the game asks for it
  std::vector<uint8_t> Data;
};

// Reads every data file of `files` that exists, as the game would read it: each whole name, and
// every name in its folder that a numbered name can become. False with the player's own message
// when one is refused (a name with "..", a link leading outside the folder, not a regular file);
// whole names that are not there are listed in `missing`.
bool GatherDataFiles(const TDataFiles& files, std::vector<TDataFileBytes>* found, std::vector<std::string>* missing,
                     std::string* error);

// False with a message when writing `output` would write over a file the game reads, now or
// once it is made: the output's folder with links resolved and its name are compared with every
// name of the set (numbered names with every number), and an existing output with every data file
// there by identity (hard links).
bool CheckOutputIsNoDataFile(const std::string& output, const TDataFiles& files, std::string* error);
