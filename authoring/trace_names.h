// The values `orva run --trace` follows: names of the project ("Lives", "Ship.Position.X",
// "App.Time") turned into places in the compiled image, which keeps no names.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/model.h"

struct TTraceTarget {
  std::string Label;      // as the user wrote it
  int32_t Component = 0;  // the component's number in the image's tree order, the root 0
  int32_t PropId = 0;
  int32_t Index = 0;  // the float element
};

// Resolves comma-separated names as code in the application's OnUpdate would see them. False
// with a message about the first that does not resolve.
bool ResolveTraceNames(TAuthProject* project, std::string_view names, std::vector<TTraceTarget>* targets,
                       std::string* error);

// "Lives@12:1:0,Ship.Position.X@3:2:0": the player's --trace argument.
std::string TraceArgument(const std::vector<TTraceTarget>& targets);
