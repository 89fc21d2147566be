// Names in a project: component identities, and the paths that name a float element of a
// property ("Ship.Position.X", "Color.A", "Weights[2]", "Speed" for a variable).
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/model.h"

struct TPathSegment {
  std::string Name;
  size_t Offset = 0;  // in the text the path came from
};

struct TPath {
  std::vector<TPathSegment> Segments;
  int32_t Index = -1;  // "[i]" at the end, or -1
  size_t IndexOffset = 0;
};

struct TPropertyTarget {
  TAuthNode* Node = nullptr;
  int32_t PropId = 0;
  int32_t Index = 0;
  bool operator==(const TPropertyTarget&) const = default;
};

struct TNameError {
  size_t Offset = 0;
  std::string Message;
};

// The named components of a project, and its root ("App" names it when it is the application).
class TNameScope {
 public:
  std::map<std::string, TAuthNode*, std::less<>> Names;
  TAuthNode* Root = nullptr;
  // The component a name stands for, or none.
  TAuthNode* Find(std::string_view name) const;
};

bool IsIdentifier(std::string_view text);
// Words a component may not be named: the keywords of the expression language and "App".
bool IsReservedName(std::string_view name);

// Parses a path; offsets are relative to `text`, shifted by `base`.
bool ParsePath(std::string_view text, size_t base, TPath* path, TNameError* error);

// Resolves a path seen from `context`: first a property of the context or of a component that
// encloses it, then a named component (a variable or constant alone means its Value). The
// result is always a float element.
bool ResolvePath(const TNameScope& scope, TAuthNode* context, const TPath& path, TPropertyTarget* target,
                 TNameError* error);

// The shortest text that resolves back to `target` from `context`, or "" when there is none.
std::string PathText(const TNameScope& scope, TAuthNode* context, const TPropertyTarget& target);
