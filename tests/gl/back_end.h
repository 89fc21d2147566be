// The GL tests run twice (see tests/CMakeLists.txt): on the system's OpenGL 1.1 and, with
// ORVA_GL=es in the environment, on the engine's own OpenGL 1.1 layer over OpenGL ES 3.0.
#pragma once
#include <cstdlib>
#include <cstring>

#include "gl/gl.h"
#include "platform/window.h"

inline bool TestsUseOpenGLES() {
  const char* kind = std::getenv("ORVA_GL");
  return kind && std::strcmp(kind, "es") == 0;
}

// Before the window opens: the context kind and the table of the back end under test.
inline void BindTestBackEnd() {
  UseOpenGLES(TestsUseOpenGLES());
  BindOpenGLBackEnd();
}
