// Steps of the expression machine as plain records, and their conversion to and from the step
// components of a project. Steps are made by class id and their properties set by name, so the
// tool chain depends on nothing but the ids and names of the expression classes.
#pragma once
#include <string>
#include <vector>

#include "authoring/expression.h"

struct TStep {
  int32_t ClassId = 0;  // ClassIdExpConstant .. ClassIdExpFuncCall
  float Constant = 0;
  uint8_t Kind = 0;
  int32_t Destination = 0;
  TPropertyTarget Ref;  // source of a value step, target of a pointer step
};

// Properties equal to their defaults are left out, as a compiler that writes only what it
// must. Answers false when the expression classes are not all registered.
bool StepsToNodes(const std::vector<TStep>& steps, const TExprContext& context, std::vector<TAuthNode*>* nodes,
                  std::string* problem);
// Answers false for a component that is not a step of a known class.
bool NodeToStep(const TAuthNode* node, TStep* step);
