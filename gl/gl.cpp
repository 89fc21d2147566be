#include "gl/gl.h"

#include <dlfcn.h>

#include <cmath>

#include "platform/system.h"

namespace {

void* Library = nullptr;

[[noreturn, gnu::cold]] void CalledUnbound(const char* name) {
  FatalErrorF("OpenGL is not bound; %s was called", name);
}

// Stand-ins for every entry while no library is bound: a call ends with a clear error instead
// of a jump through an empty pointer. They share one message, so each costs a call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define ORVA_GL_TRAP(ret, name, params) \
  [[noreturn, gnu::cold]] ret Unbound##name params { CalledUnbound("gl" #name); }
ORVA_GL_ENTRY_POINTS(ORVA_GL_TRAP)
#undef ORVA_GL_TRAP
#pragma GCC diagnostic pop

#define ORVA_GL_UNBOUND(ret, name, params) Unbound##name,
constexpr TGLEntryPoints UnboundEntries = {ORVA_GL_ENTRY_POINTS(ORVA_GL_UNBOUND)};
#undef ORVA_GL_UNBOUND

void* LookUp(const char* libraryName, const char* entryName) {
  void* entry = dlsym(Library, entryName);
  if (!entry) FatalErrorF("The OpenGL library %s has no entry point %s", libraryName, entryName);
  return entry;
}

}  // namespace

// The table holds the stand-ins from the start (constant initialisation, no constructor).
constinit TGLEntryPoints gl = UnboundEntries;

void UnbindOpenGL() {
  if (Library) dlclose(Library);
  Library = nullptr;
  gl = UnboundEntries;
}

void BindOpenGL(const char* libraryName) {
  UnbindOpenGL();
  Library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
  if (!Library) {
    const char* reason = dlerror();
    FatalErrorF("Cannot load the OpenGL library %s: %s", libraryName, reason ? reason : "not found");
  }
#define ORVA_GL_LOOKUP(ret, name, params) \
  gl.name = reinterpret_cast<ret(*) params>(LookUp(libraryName, "gl" #name));
  ORVA_GL_ENTRY_POINTS(ORVA_GL_LOOKUP)
#undef ORVA_GL_LOOKUP
}

bool OpenGLBound() { return Library != nullptr; }

void PerspectiveFrustum(double fieldOfView, double aspect, double zNear, double out[4]) {
  // The half angle is rounded to single precision before its tangent is taken.
  const long double pi = 3.1415926535897932385L;
  float halfAngle = static_cast<float>(static_cast<long double>(fieldOfView) * pi / 360.0L);
  double top = std::tan(static_cast<double>(halfAngle)) * zNear;
  double bottom = -top;
  out[0] = bottom * aspect;
  out[1] = top * aspect;
  out[2] = bottom;
  out[3] = top;
}

void SetPerspective(double fieldOfView, double aspect, double zNear, double zFar) {
  double f[4];
  PerspectiveFrustum(fieldOfView, aspect, zNear, f);
  gl.Frustum(f[0], f[1], f[2], f[3], zNear, zFar);
}
