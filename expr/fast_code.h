// The fast form of a step list: the list compiled once into a flat array of operations that
// address stack cells at fixed offsets from where the run starts, read operands in place, and
// fuse the common sequences (load-load-operate, operate-and-assign). It is a cache kept on the
// list (TNuComponentList::Derived): the steps stay the truth, and the cache is dropped when a
// step joins, leaves or is marked dirty. Constants are read from their steps on every run, so
// code that assigns a constant's value through a property reference is seen at once.
//
// Code the fast form does not take runs step by step instead: a list whose stack depth at some
// step depends on the path taken, that pops cells it did not push, jumps below step 0, holds a
// member that is not a step, or names an address that does not fit a cell.
#pragma once
#include <cstdint>

#include "core/list.h"

// RunExpression (expr/expression.h) runs a list through its fast form, building it first when
// the list has none, and runs the steps where the form does not take the code.

// For tests: whether the list's code runs in the fast form (builds the form when needed).
bool HasFastForm(TNuComponentList* list);
