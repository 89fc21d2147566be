// The folder and the last name of a path, as the programs and tools take them apart.
#pragma once
#include <string>

// "a/b/c" gives "a/b"; a name without a folder gives "."; "/c" gives "/".
std::string FolderOf(const std::string& path);
// "a/b/c" gives "c".
std::string BaseName(const std::string& path);
