// What gl/ needs from the window's OpenGL context: which library holds the system's OpenGL 1.1,
// and, for the engine's own OpenGL 1.1 layer on OpenGL ES 3.0, how to reach the ES entry points
// of the context the back end made.
#pragma once

// The system library OpenGL 1.1 is bound from by name ("libGL.so.1").
extern const char* const OpenGLLibraryName;

// Before the window opens: an OpenGL ES 3.0 context instead of the classic OpenGL one, for the
// engine's own OpenGL 1.1 layer on ES (`--gl es`). Off by default; a back end whose only
// context is ES (the browser's WebGL 2) answers true whatever was asked.
void UseOpenGLES(bool on);
bool UsesOpenGLES();
// The address of an OpenGL ES entry point ("glDrawElements") in the library behind the window's
// context, or null. Valid once a window or hidden context has been opened.
void* OpenGLESEntryPoint(const char* name);
// Whether the ES context reads vertices and indices from the program's memory (client arrays),
// as OpenGL ES 3.0 does; WebGL has no such arrays and takes buffers only.
bool OpenGLESClientArrays();
