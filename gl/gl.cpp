#include "gl/gl.h"

#include <cmath>
#include <cstring>

#include "gl/gles.h"
#include "platform/gl_context.h"
#include "platform/library_calls.h"
#include "platform/system.h"

namespace {

void* Library = nullptr;

// The entry names in table order, one after another: "glAlphaFunc\0glBegin\0...".
#define ORVA_GL_NAME(ret, name, params) "gl" #name "\0"
constexpr char EntryNames[] = ORVA_GL_ENTRY_POINTS(ORVA_GL_NAME);
#undef ORVA_GL_NAME
#define ORVA_GL_INDEX(ret, name, params) Entry##name,
enum : int { ORVA_GL_ENTRY_POINTS(ORVA_GL_INDEX) EntryCount };
#undef ORVA_GL_INDEX
// The table is nothing but its entries, each a function pointer the size of the address dlsym
// answers, so binding fills it in one loop over the names.
static_assert(sizeof(TGLEntryPoints) == EntryCount * sizeof(void*));

const char* NextName(const char* name) { return name + std::strlen(name) + 1; }

[[noreturn, gnu::cold]] void CalledUnbound(int index) {
  const char* name = EntryNames;
  for (int i = 0; i < index; ++i) name = NextName(name);
  FatalErrorF("OpenGL is not bound; %s was called", name);
}

// Stand-ins for every entry while no library is bound: a call ends with a clear error instead
// of a jump through an empty pointer. They share one message, so each costs a call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define ORVA_GL_TRAP(ret, name, params) \
  [[noreturn, gnu::cold]] ret Unbound##name params { CalledUnbound(Entry##name); }
ORVA_GL_ENTRY_POINTS(ORVA_GL_TRAP)
#undef ORVA_GL_TRAP
#pragma GCC diagnostic pop

#define ORVA_GL_UNBOUND(ret, name, params) Unbound##name,
constexpr TGLEntryPoints UnboundEntries = {ORVA_GL_ENTRY_POINTS(ORVA_GL_UNBOUND)};
#undef ORVA_GL_UNBOUND

}  // namespace

// The table holds the stand-ins from the start (constant initialisation, no constructor).
constinit TGLEntryPoints gl = UnboundEntries;

void UnbindOpenGL() {
  UnbindOpenGLES();
  if (Library) CloseLibrary(Library);
  Library = nullptr;
  gl = UnboundEntries;
}

void BindOpenGL(const char* libraryName) {
  UnbindOpenGL();
  Library = OpenLibrary(libraryName);
  if (!Library) FatalErrorF("Cannot load the OpenGL library %s: %s", libraryName, LibraryCallsError());
  auto lookUp = [](const char* name, void* library) { return LibraryEntry(library, name); };
  if (const char* missing = FillEntryTable(&gl, EntryCount, EntryNames, lookUp, Library))
    FatalErrorF("The OpenGL library %s has no entry point %s", libraryName, missing);
}

bool OpenGLBound() { return Library != nullptr || OpenGLESBound(); }

void BindOpenGLBackEnd() {
  if (UsesOpenGLES())
    BindOpenGLES(OpenGLESEntryPoint, OpenGLESClientArrays());
  else
    BindOpenGL(OpenGLLibraryName);
}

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
