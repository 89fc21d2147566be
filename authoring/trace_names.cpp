/*
 * Turns the comma-separated names given to --trace into component numbers, property ids and
 * element indices, and formats them back as one argument. Components are numbered in VisitTree's
 * order over the whole project. Every named node is resolved from the root's scope.
 */
#include "authoring/trace_names.h"

#include <map>

#include "authoring/names.h"

bool ResolveTraceNames(TAuthProject* project, std::string_view names, std::vector<TTraceTarget>* targets,
                       std::string* error) {
  TNameScope scope;
  scope.Root = project->Root;
  // Each node's number is its position in VisitTree's visit order.
  std::map<const TAuthNode*, int32_t> numbers;
  int32_t next = 0;
  VisitTree(project->Root, [&](TAuthNode* node) {
    numbers[node] = next++;
    if (!node->Name.empty()) scope.Names[node->Name] = node;
  });
  size_t start = 0;
  // Uses `<=` so the segment after the last comma is still read; setting start past the end stops
  // the loop.
  while (start <= names.size()) {
    size_t comma = names.find(',', start);
    std::string_view name = names.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    start = comma == std::string_view::npos ? names.size() + 1 : comma + 1;
    size_t first = name.find_first_not_of(' ');
    // Blank segments are skipped, so "A,,B" gives two targets, while an all-blank list falls
    // through to the empty check.
    if (first == std::string_view::npos) continue;
    name = name.substr(first, name.find_last_not_of(' ') + 1 - first);
    TPath path;
    TNameError problem;
    TPropertyTarget target;
    // Seen from the root: its own properties, then every named component.
    if (!ParsePath(name, 0, &path, &problem) || !ResolvePath(scope, project->Root, path, &target, &problem)) {
      *error = "--trace " + std::string(name) + ": " + problem.Message;
      return false;
    }
    // The target's component number comes from the map filled above.
    targets->push_back({std::string(name), numbers[target.Node], target.PropId, target.Index});
  }
  if (targets->empty()) {
    *error = "--trace needs a name";
    return false;
  }
  return true;
}

std::string TraceArgument(const std::vector<TTraceTarget>& targets) {
  std::string text;
  for (const TTraceTarget& target : targets) {
    if (!text.empty()) text += ",";
    // For example, Label "Lives", component 12, property 1 and index 0 give "Lives@12:1:0".
    text += target.Label + "@" + std::to_string(target.Component) + ":" + std::to_string(target.PropId) + ":" +
            std::to_string(target.Index);
  }
  return text;
}
