// Removing what a command wrote into a temporary folder when a signal ends it.
#pragma once

// Removes `name` in the folder open as `parent` (AT_FDCWD for the working folder) and, when it is
// a folder, everything in it, with only calls a signal handler may make (nothing allocated):
// links are removed as links, and nesting deeper than anything we write is left alone.
void RemoveTreeAt(int parent, const char* name);
