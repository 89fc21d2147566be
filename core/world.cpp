/*
 * Holds the one shared World record, whose pointers stay null until an application fills them.
 */
#include "core/world.h"

TWorld World;
