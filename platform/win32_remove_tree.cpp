// Removing a temporary folder or file on Windows. The console control handler that calls this
// on Ctrl+C runs on a thread of its own, not inside a signal, so ordinary calls are allowed.
#include <windows.h>

#include <string>

#include "platform/remove_tree.h"
#include "platform/win32_text.h"

namespace {
void RemoveTree(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // A junction or other reparse point is removed as itself, never followed.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW entry;
    HANDLE listing = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (listing != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
      } while (FindNextFileW(listing, &entry));
      FindClose(listing);
    }
    RemoveDirectoryW(path.c_str());
    return;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    RemoveDirectoryW(path.c_str());
  else
    DeleteFileW(path.c_str());
}
}  // namespace

void RemoveTreeAt(int parent, const char* name) {
  std::string folder = OrvaFolderOf(parent);
  RemoveTree(WideOf((folder.empty() ? std::string(name) : folder + "/" + name).c_str()));
}
