/*
 * Holds the storage for RenderHost, read by the inline helpers in render/host.h.
 */
#include "render/host.h"

TRenderHost RenderHost;
