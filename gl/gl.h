// OpenGL 1.1, bound at run time by name. Every call goes through the table `gl`
// (gl.Clear(...) for glClear): the engine never links against the OpenGL library. Before
// binding, and after unbinding, every entry ends the program with an error naming itself, so
// no empty entry is ever called. Types and constants come from the system header; its
// function declarations are never defined or called.
#pragma once
#include <GL/gl.h>

#include "platform/gl_context.h"  // OpenGLLibraryName, the library the programs bind

#ifndef GL_GENERATE_MIPMAP
// Defined here only when the system header lacks the name, so code can always pass it to
// TexParameteri.
#define GL_GENERATE_MIPMAP 0x8191
#endif
#ifndef GL_MIRRORED_REPEAT
// Given its value here only when the system header has none, so it can always be passed as a wrap
// mode.
#define GL_MIRRORED_REPEAT 0x8370
#endif

// Every entry point the engine calls: return type, name without the "gl" prefix, parameters.
// Add a line here to use another OpenGL 1.1 entry point; binding fails if the library lacks it.
#define ORVA_GL_ENTRY_POINTS(X)                                                                      \
  X(void, AlphaFunc, (GLenum func, GLclampf ref))                                                   \
  X(void, Begin, (GLenum mode))                                                                      \
  X(void, BindTexture, (GLenum target, GLuint texture))                                              \
  X(void, Bitmap, (GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,       \
                   GLfloat ymove, const GLubyte* bitmap))                                            \
  X(void, BlendFunc, (GLenum sfactor, GLenum dfactor))                                               \
  X(void, CallList, (GLuint list))                                                                   \
  X(void, Clear, (GLbitfield mask))                                                                  \
  X(void, ClearColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha))                 \
  X(void, ClearDepth, (GLclampd depth))                                                              \
  X(void, Color3f, (GLfloat red, GLfloat green, GLfloat blue))                                       \
  X(void, Color3fv, (const GLfloat* v))                                                              \
  X(void, Color4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha))                        \
  X(void, Color4fv, (const GLfloat* v))                                                              \
  X(void, Color4ub, (GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha))                       \
  X(void, ColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha))              \
  X(void, ColorMaterial, (GLenum face, GLenum mode))                                                 \
  X(void, ColorPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer))            \
  X(void, CopyTexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x,     \
                              GLint y, GLsizei width, GLsizei height))                               \
  X(void, CullFace, (GLenum mode))                                                                   \
  X(void, DeleteLists, (GLuint list, GLsizei range))                                                 \
  X(void, DeleteTextures, (GLsizei n, const GLuint* textures))                                       \
  X(void, DepthFunc, (GLenum func))                                                                  \
  X(void, DepthMask, (GLboolean flag))                                                               \
  X(void, Disable, (GLenum cap))                                                                     \
  X(void, DisableClientState, (GLenum array))                                                        \
  X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count))                                     \
  X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices))            \
  X(void, Enable, (GLenum cap))                                                                      \
  X(void, EnableClientState, (GLenum array))                                                         \
  X(void, End, ())                                                                                   \
  X(void, EndList, ())                                                                               \
  X(void, Finish, ())                                                                                \
  X(void, Flush, ())                                                                                 \
  X(void, FrontFace, (GLenum mode))                                                                  \
  X(void, Frustum, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,    \
                    GLdouble zFar))                                                                  \
  X(GLuint, GenLists, (GLsizei range))                                                               \
  X(void, GenTextures, (GLsizei n, GLuint* textures))                                                \
  X(GLenum, GetError, ())                                                                            \
  X(void, GetFloatv, (GLenum pname, GLfloat* params))                                                \
  X(void, GetIntegerv, (GLenum pname, GLint* params))                                                \
  X(const GLubyte*, GetString, (GLenum name))                                                        \
  X(void, GetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels))     \
  X(void, GetTexLevelParameteriv, (GLenum target, GLint level, GLenum pname, GLint* params))         \
  X(void, Hint, (GLenum target, GLenum mode))                                                        \
  X(GLboolean, IsEnabled, (GLenum cap))                                                              \
  X(void, LightModelfv, (GLenum pname, const GLfloat* params))                                       \
  X(void, Lightfv, (GLenum light, GLenum pname, const GLfloat* params))                              \
  X(void, LineWidth, (GLfloat width))                                                                \
  X(void, LoadIdentity, ())                                                                          \
  X(void, LoadMatrixf, (const GLfloat* m))                                                           \
  X(void, Materialf, (GLenum face, GLenum pname, GLfloat param))                                     \
  X(void, Materialfv, (GLenum face, GLenum pname, const GLfloat* params))                            \
  X(void, Materiali, (GLenum face, GLenum pname, GLint param))                                       \
  X(void, MatrixMode, (GLenum mode))                                                                 \
  X(void, MultMatrixf, (const GLfloat* m))                                                           \
  X(void, NewList, (GLuint list, GLenum mode))                                                       \
  X(void, Normal3f, (GLfloat nx, GLfloat ny, GLfloat nz))                                            \
  X(void, Normal3fv, (const GLfloat* v))                                                             \
  X(void, NormalPointer, (GLenum type, GLsizei stride, const GLvoid* pointer))                       \
  X(void, Ortho, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,      \
                  GLdouble zFar))                                                                    \
  X(void, PixelStorei, (GLenum pname, GLint param))                                                  \
  X(void, PointSize, (GLfloat size))                                                                 \
  X(void, PolygonMode, (GLenum face, GLenum mode))                                                   \
  X(void, PolygonOffset, (GLfloat factor, GLfloat units))                                            \
  X(void, PopAttrib, ())                                                                             \
  X(void, PopMatrix, ())                                                                             \
  X(void, PushAttrib, (GLbitfield mask))                                                             \
  X(void, PushMatrix, ())                                                                            \
  X(void, RasterPos2f, (GLfloat x, GLfloat y))                                                       \
  X(void, ReadBuffer, (GLenum mode))                                                                 \
  X(void, ReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,  \
                       GLvoid* pixels))                                                              \
  X(void, Rotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z))                                 \
  X(void, Scalef, (GLfloat x, GLfloat y, GLfloat z))                                                 \
  X(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height))                                \
  X(void, ShadeModel, (GLenum mode))                                                                 \
  X(void, TexCoord2f, (GLfloat s, GLfloat t))                                                        \
  X(void, TexCoord2fv, (const GLfloat* v))                                                           \
  X(void, TexCoordPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer))         \
  X(void, TexEnvi, (GLenum target, GLenum pname, GLint param))                                       \
  X(void, TexGeni, (GLenum coord, GLenum pname, GLint param))                                        \
  X(void, TexImage2D, (GLenum target, GLint level, GLint internalFormat, GLsizei width,              \
                       GLsizei height, GLint border, GLenum format, GLenum type,                     \
                       const GLvoid* pixels))                                                        \
  X(void, TexParameteri, (GLenum target, GLenum pname, GLint param))                                 \
  X(void, TexSubImage2D, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,   \
                          GLsizei height, GLenum format, GLenum type, const GLvoid* pixels))         \
  X(void, Translatef, (GLfloat x, GLfloat y, GLfloat z))                                             \
  X(void, Vertex2f, (GLfloat x, GLfloat y))                                                          \
  X(void, Vertex2fv, (const GLfloat* v))                                                             \
  X(void, Vertex3f, (GLfloat x, GLfloat y, GLfloat z))                                               \
  X(void, Vertex3fv, (const GLfloat* v))                                                             \
  X(void, VertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer))           \
  X(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height))

struct TGLEntryPoints {
// Turns each line into a field: X(void, Clear, (GLbitfield mask)) becomes void (*Clear)(GLbitfield
// mask);
#define ORVA_GL_FIELD(ret, name, params) ret(*name) params;
  ORVA_GL_ENTRY_POINTS(ORVA_GL_FIELD)
#undef ORVA_GL_FIELD
};

extern TGLEntryPoints gl;

// Releases any bound library, loads `libraryName` and looks up every entry point. A library
// that cannot be loaded, or an entry point it does not export, ends through FatalError naming it.
void BindOpenGL(const char* libraryName);
// Releases the library; every entry returns to the error that names it.
void UnbindOpenGL();
// True while either back end is bound: the desktop library is loaded, or BindOpenGLES has run and
// UnbindOpenGLES has not run since.
bool OpenGLBound();
// Binds the back end the window layer was told to use (UseOpenGLES): the system's OpenGL 1.1, or
// our own OpenGL 1.1 layer on OpenGL ES 3.0 (gl/gles.h) with the window layer's entry points.
void BindOpenGLBackEnd();
// False in a program built without the ES layer (the runtime that games are packed with).
bool OpenGLESIncluded();

// Multiplies the current matrix by a perspective frustum; fieldOfView is the vertical angle in
// degrees.
void SetPerspective(double fieldOfView, double aspect, double zNear, double zFar);
// The frustum SetPerspective issues: left, right, bottom, top.
void PerspectiveFrustum(double fieldOfView, double aspect, double zNear, double out[4]);
