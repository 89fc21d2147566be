// In place of the ES layer in programs built without it (the runtime games are packed with
// draws through the system's OpenGL 1.1 only): the table binds the system library alone.
#include "gl/gl.h"
#include "gl/gles.h"
#include "platform/system.h"

bool OpenGLESIncluded() { return false; }
void BindOpenGLES(TGLLoader, bool) { FatalErrorF("This program is built without the OpenGL ES layer"); }
bool OpenGLESBound() { return false; }
void UnbindOpenGLES() {}
void BreakColorMaterialForTest(bool) {}
