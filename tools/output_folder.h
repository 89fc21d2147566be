// A folder written whole and put in place at once (orva pack --web's site): everything goes into
// a temporary folder made beside the target, which then takes the target's place in one rename,
// so a failed run (a full disk, an error, an interruption) leaves the old folder as it was.
#pragma once
#include <string>
#include <vector>

#include "platform/output_file.h"

class TOutputFolder {
 public:
  TOutputFolder() = default;
  TOutputFolder(const TOutputFolder&) = delete;
  TOutputFolder& operator=(const TOutputFolder&) = delete;
  ~TOutputFolder();  // removes the temporary folder of an output not committed

  // Checks the target and makes the temporary folder beside it (and the target's missing parent
  // folders). The target may be new, empty, or hold only the names in `owned` at its top (what
  // an earlier run wrote there), and must hold none of `inputs`: all of it is replaced. A link
  // to a folder is followed: the folder it names is replaced. False with a message otherwise.
  bool Open(const std::string& target, const std::vector<std::string>& owned, const std::vector<TNamedInput>& inputs,
            std::string* error);
  // Where to write the folder's contents until Commit.
  const std::string& Path() const { return Temporary; }
  // Swaps the written folder in and removes the old one. True once the new folder is in place;
  // *error then names an old folder that could not all be removed, if any.
  bool Commit(std::string* error);
  // Removes the temporary folder and everything in it.
  void Abandon();

 private:
  std::string Target;     // the folder replaced (a link followed)
  std::string Temporary;  // empty when nothing is open
  std::string Shown;      // the name the user gave, for messages
  bool TargetExists = false;
};

// Makes a folder and every missing folder above it; false with a message naming the one that
// could not be made.
bool MakeFolderPath(const std::string& path, std::string* error);

// Removes a folder and everything under it, links as links (nothing they name is touched).
bool RemoveTree(const std::string& path);
