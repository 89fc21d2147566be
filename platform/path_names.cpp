/*
 * Splits paths at the last slash by text alone, so "a/b/" gives the folder "a/b" and an empty
 * name.
 */
#include "platform/path_names.h"

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
