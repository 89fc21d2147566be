// The second way to fill the `gl` table: the OpenGL 1.1 subset the engine calls, carried out on
// OpenGL ES 3.0 (and so on WebGL 2). Everything the fixed-function pipeline did is kept here as
// state and turned into shaders, buffers and draws; nothing above gl/ sees the difference.
#pragma once

// Answers the address of an OpenGL ES entry point ("glDrawElements"), or null. The window layer
// hands its own down (SDL's, or the browser's), so gl/ never talks to the window system.
using TGLLoader = void* (*)(const char* name);

// Fills the table with the ES layer. The ES entry points are looked up through `loader` when
// the layer first needs them, with a context current; a missing one is a fatal error naming it.
// `clientArrays`: the context reads vertices and indices from the program's memory (ES 3.0
// does, and software renderers then use them in place); without (WebGL) they go through buffers.
void BindOpenGLES(TGLLoader loader, bool clientArrays);
bool OpenGLESBound();
// Part of UnbindOpenGL: drops the layer and everything it kept.
void UnbindOpenGLES();

// Test-only: makes the ES layer ignore colour material, so that a comparison against OpenGL 1.1
// can show it catches a wrong state.
void BreakColorMaterialForTest(bool broken);
