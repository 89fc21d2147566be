// The page writes no files and gets no signals: nothing is ever left to remove.
#include "platform/remove_tree.h"

void RemoveTreeAt(int, const char*) {}
