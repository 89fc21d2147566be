// The OpenGL ES 3.0 entry points the engine's OpenGL 1.1 layer calls, listed once: the layer's
// table and the back ends that hand out addresses by name (the browser's) both expand this list.
// X(return type, name without the "gl" prefix, parameters); the types are the ES headers'.
// Add a line here to use another entry point.
#pragma once

// Each line passes the expander three arguments: the return type, the name without its "gl"
// prefix, and the parameter list in parentheses, so the commas inside that list do not split it
// into more macro arguments. Every line but the last ends in a backslash, so a line added at the
// end needs one put on the line before it. The entries are kept in alphabetical order by name. The
// GL types must already be declared, from the ES headers, wherever the list is expanded. Because
// the layer's table and the back ends expand this one list, a line added here reaches all of them.
#define ORVA_ES_ENTRY_POINTS(X)                                                                    \
  X(void, AttachShader, (GLuint, GLuint))                                                          \
  X(void, BindAttribLocation, (GLuint, GLuint, const GLchar*))                                     \
  X(void, BindBuffer, (GLenum, GLuint))                                                            \
  X(void, BindFramebuffer, (GLenum, GLuint))                                                       \
  X(void, BindTexture, (GLenum, GLuint))                                                           \
  X(void, BlendFunc, (GLenum, GLenum))                                                             \
  X(void, BufferData, (GLenum, GLsizeiptr, const void*, GLenum))                                   \
  X(void, Clear, (GLbitfield))                                                                     \
  X(void, ClearColor, (GLfloat, GLfloat, GLfloat, GLfloat))                                        \
  X(void, ClearDepthf, (GLfloat))                                                                  \
  X(void, ColorMask, (GLboolean, GLboolean, GLboolean, GLboolean))                                 \
  X(void, CompileShader, (GLuint))                                                                 \
  X(void, CopyTexSubImage2D, (GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei))        \
  X(GLuint, CreateProgram, ())                                                                     \
  X(GLuint, CreateShader, (GLenum))                                                                \
  X(void, CullFace, (GLenum))                                                                      \
  X(void, DeleteFramebuffers, (GLsizei, const GLuint*))                                            \
  X(void, DeleteTextures, (GLsizei, const GLuint*))                                                \
  X(void, DepthFunc, (GLenum))                                                                     \
  X(void, DepthMask, (GLboolean))                                                                  \
  X(void, Disable, (GLenum))                                                                       \
  X(void, DisableVertexAttribArray, (GLuint))                                                      \
  X(void, DrawElements, (GLenum, GLsizei, GLenum, const void*))                                    \
  X(void, Enable, (GLenum))                                                                        \
  X(void, EnableVertexAttribArray, (GLuint))                                                       \
  X(void, Finish, ())                                                                              \
  X(void, Flush, ())                                                                               \
  X(void, FramebufferTexture2D, (GLenum, GLenum, GLenum, GLuint, GLint))                           \
  X(void, FrontFace, (GLenum))                                                                     \
  X(void, GenBuffers, (GLsizei, GLuint*))                                                          \
  X(void, GenFramebuffers, (GLsizei, GLuint*))                                                     \
  X(void, GenTextures, (GLsizei, GLuint*))                                                         \
  X(GLenum, GetError, ())                                                                          \
  X(void, GetFloatv, (GLenum, GLfloat*))                                                           \
  X(void, GetIntegerv, (GLenum, GLint*))                                                           \
  X(void, GetProgramInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                                 \
  X(void, GetProgramiv, (GLuint, GLenum, GLint*))                                                  \
  X(void, GetShaderInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                                  \
  X(void, GetShaderiv, (GLuint, GLenum, GLint*))                                                   \
  X(const GLubyte*, GetString, (GLenum))                                                           \
  X(GLint, GetUniformLocation, (GLuint, const GLchar*))                                            \
  X(void, LineWidth, (GLfloat))                                                                    \
  X(void, LinkProgram, (GLuint))                                                                   \
  X(void, PixelStorei, (GLenum, GLint))                                                            \
  X(void, PolygonOffset, (GLfloat, GLfloat))                                                       \
  X(void, ReadBuffer, (GLenum))                                                                    \
  X(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                     \
  X(void, Scissor, (GLint, GLint, GLsizei, GLsizei))                                               \
  X(void, ShaderSource, (GLuint, GLsizei, const GLchar* const*, const GLint*))                     \
  X(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)) \
  X(void, TexParameteri, (GLenum, GLenum, GLint))                                                  \
  X(void, TexSubImage2D, (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)) \
  X(void, Uniform1f, (GLint, GLfloat))                                                             \
  X(void, Uniform1i, (GLint, GLint))                                                               \
  X(void, Uniform4fv, (GLint, GLsizei, const GLfloat*))                                            \
  X(void, Uniform4iv, (GLint, GLsizei, const GLint*))                                              \
  X(void, UniformMatrix3fv, (GLint, GLsizei, GLboolean, const GLfloat*))                           \
  X(void, UniformMatrix4fv, (GLint, GLsizei, GLboolean, const GLfloat*))                           \
  X(void, UseProgram, (GLuint))                                                                    \
  X(void, VertexAttrib4f, (GLuint, GLfloat, GLfloat, GLfloat, GLfloat))                            \
  X(void, VertexAttribPointer, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))           \
  X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))
