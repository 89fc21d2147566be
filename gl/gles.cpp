// The OpenGL 1.1 subset on OpenGL ES 3.0.
//
// Sections: ES entry points; state; matrices; shaders and start-up; drawing (state upload,
// the immediate-mode batch, client arrays and their near-plane clipping, wireframe); display
// lists; textures; bitmaps and the raster position; attribute stack; queries; the table.
//
// Every entry keeps the fixed-function state in `S` and touches ES only when it must: state goes
// to ES just before a draw. Immediate-mode vertices collect in one batch that is drawn when the
// state changes, so a frame is a few uploads and draws rather than one per quad.
#include "gl/gles.h"

#include "gl/gl.h"
// After gl.h, which gives the types; the ES names and numbers are the same as desktop ones.
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/es_entry_points.h"
#include "platform/library_calls.h"
#include "platform/system.h"

namespace {

// ---- ES entry points

struct TEsEntryPoints {
// Each line of ORVA_ES_ENTRY_POINTS becomes one function-pointer field in list order, so MakeReady
// can fill the struct as a flat array of addresses through FillEntryTable.
#define ORVA_ES_FIELD(ret, name, params) ret(*name) params;
  ORVA_ES_ENTRY_POINTS(ORVA_ES_FIELD)
#undef ORVA_ES_FIELD
};

#define ORVA_ES_NAME(ret, name, params) "gl" #name "\0"
// The ES entry names, each with its gl prefix and a closing zero byte, one after another in the
// order of the fields of TEsEntryPoints; MakeReady passes them to FillEntryTable to look each up
// in turn.
constexpr char EsNames[] = ORVA_ES_ENTRY_POINTS(ORVA_ES_NAME);
#undef ORVA_ES_NAME

// The ES functions the layer calls; empty until MakeReady fills it, so paths that reach ES run
// MakeReady first or check Ready.
TEsEntryPoints es;
// The lookup function handed to BindOpenGLES; while it is null, LookUpEs answers nullptr for every
// name.
TGLLoader Loader = nullptr;
// Set by BindOpenGLES and cleared by UnbindOpenGLES; OpenGLESBound reports it, and UnbindOpenGLES
// does nothing while it is false.
bool Bound = false;
// When set by BreakColorMaterialForTest, ApplyProgram leaves the colour-material switch out of the
// program key, so lighting reads the stored material instead of the vertex colour even with
// GL_COLOR_MATERIAL on.
bool BrokenColorMaterial = false;

// ---- state

constexpr int MatrixDepth = 32;
// Depth of the attribute stack: after 16 pushes without a pop, the 17th is GL_STACK_OVERFLOW.
constexpr int AttribDepth = 16;

// Enable flags, one bit each.
enum : uint32_t {
  FlagBlend = 1u << 0,
  FlagCullFace = 1u << 1,
  FlagDepthTest = 1u << 2,
  FlagScissor = 1u << 3,
  FlagLighting = 1u << 4,
  FlagLight0 = 1u << 5,
  FlagColorMaterial = 1u << 6,
  FlagNormalize = 1u << 7,
  FlagTexture2D = 1u << 8,
  FlagTexGenS = 1u << 9,
  FlagTexGenT = 1u << 10,
  FlagAlphaTest = 1u << 11,
  FlagPolygonOffsetFill = 1u << 12,
  FlagDither = 1u << 13,
  FlagOther = 1u << 14,  // caps without effect here (fog, stencil, logic op...): kept for IsEnabled
};

// Maps a cap to its bit in TState::Flags. A cap not listed gives 0, so EsEnable and EsDisable
// leave the flags unchanged for it and EsIsEnabled answers GL_FALSE.
uint32_t FlagOf(GLenum cap) {
  switch (cap) {
    case GL_BLEND: return FlagBlend;
    case GL_CULL_FACE: return FlagCullFace;
    case GL_DEPTH_TEST: return FlagDepthTest;
    case GL_SCISSOR_TEST: return FlagScissor;
    case GL_LIGHTING: return FlagLighting;
    case GL_LIGHT0: return FlagLight0;
    case GL_COLOR_MATERIAL: return FlagColorMaterial;
    case GL_NORMALIZE: return FlagNormalize;
    case GL_TEXTURE_2D: return FlagTexture2D;
    case GL_TEXTURE_GEN_S: return FlagTexGenS;
    case GL_TEXTURE_GEN_T: return FlagTexGenT;
    case GL_ALPHA_TEST: return FlagAlphaTest;
    case GL_POLYGON_OFFSET_FILL: return FlagPolygonOffsetFill;
    case GL_DITHER: return FlagDither;
    default: return 0;
  }
}

// The state in the groups PushAttrib saves; each group is restored as a whole.
struct TCurrent {  // GL_CURRENT_BIT
  // Defaults are OpenGL's initial values: white colour, normal along +z, texture coordinate at the
  // origin, raster position at the origin with w 1.
  float Color[4] = {1, 1, 1, 1};
  float Normal[3] = {0, 0, 1};
  float TexCoord[2] = {0, 0};
  float RasterPos[4] = {0, 0, 0, 1};
  float RasterColor[4] = {1, 1, 1, 1};
  // Cleared by EsRasterPos2f when the position falls outside the clip volume; DrawBitmap then
  // neither draws nor moves the position.
  bool RasterValid = true;
};
struct TLighting {  // GL_LIGHTING_BIT
  // GL_FLAT selects the flat-interpolated shader variant (KeyFlat), and makes DrawClippedTriangles
  // give each clipped piece its triangle's last colour and normal.
  GLenum ShadeModel = GL_SMOOTH;
  GLenum ColorMaterialMode = GL_AMBIENT_AND_DIFFUSE;
  float SceneAmbient[4] = {0.2f, 0.2f, 0.2f, 1};
  float Ambient[4] = {0.2f, 0.2f, 0.2f, 1};  // material, front
  float Diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
  float Specular[4] = {0, 0, 0, 1};
  float Emission[4] = {0, 0, 0, 1};
  float Shininess = 0;
  float LightAmbient[4] = {0, 0, 0, 1};  // light 0
  float LightDiffuse[4] = {1, 1, 1, 1};
  float LightSpecular[4] = {1, 1, 1, 1};
  // EsLight4 stores a GL_POSITION here after carrying it into eye space and normalizing it; the
  // shader takes its dot product with the normal for the diffuse term.
  float LightDirection[4] = {0, 0, 1, 0};  // eye space, unit length
};
struct TPolygon {  // GL_POLYGON_BIT
  // KindOf reads FrontMode to decide whether polygons draw filled, as edges or as corners; both
  // modes are reported by GL_POLYGON_MODE queries.
  GLenum FrontMode = GL_FILL, BackMode = GL_FILL;
  GLenum CullFace = GL_BACK, FrontFace = GL_CCW;
  float OffsetFactor = 0, OffsetUnits = 0;
};
struct TBuffers {  // GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT
  // Defaults are OpenGL's: blending source one and destination zero, alpha test always passing,
  // every colour channel written, depth test GL_LESS with writes on, clear depth 1.
  GLenum BlendSource = GL_ONE, BlendDest = GL_ZERO;
  GLenum AlphaFunc = GL_ALWAYS;
  float AlphaRef = 0;
  bool ColorMask[4] = {true, true, true, true};
  float ClearColor[4] = {0, 0, 0, 0};
  GLenum DepthFunc = GL_LESS;
  bool DepthMask = true;
  float ClearDepth = 1;
};
struct TTextureState {  // GL_TEXTURE_BIT
  // The name bound with EsBindTexture, 0 for none; ApplyState binds it in ES before each draw, and
  // EsDeleteTextures and EsPopAttrib set it back to 0 when its texture is gone.
  GLuint Bound = 0;
  // GL_REPLACE selects the fragment variant that ignores the vertex colour (texture mode 2); any
  // other mode multiplies texel and colour (mode 1).
  GLenum EnvMode = GL_MODULATE;
  GLenum GenModeS = GL_EYE_LINEAR, GenModeT = GL_EYE_LINEAR;
};
struct TState {
  // One bit per cap from FlagOf; dithering starts on, as in OpenGL.
  uint32_t Flags = FlagDither;
  TCurrent Current;
  TLighting Lighting;
  TPolygon Polygon;
  TBuffers Buffers;
  TTextureState Texture;
  GLint Viewport[4] = {0, 0, 0, 0};  // GL_VIEWPORT_BIT
  GLint Scissor[4] = {0, 0, 0, 0};   // GL_SCISSOR_BIT
  float LineWidth = 1;               // GL_LINE_BIT
  float PointSize = 1;               // GL_POINT_BIT
  // Chooses which of the three matrix stacks the matrix entries change, through StackOf.
  GLenum MatrixMode = GL_MODELVIEW;  // GL_TRANSFORM_BIT
};

// One EsPushAttrib: the whole state is copied, and Mask tells EsPopAttrib which groups of it to
// bring back.
struct TSavedAttrib {
  GLbitfield Mask;
  TState State;
};

// One of the four client arrays as the Pointer and ClientState entries set it. Stride 0 means
// tightly packed (StrideOf); GL_UNSIGNED_BYTE is read as normalized bytes, every other type as
// four-byte floats.
struct TClientArray {
  bool On = false;
  GLint Size = 4;
  GLenum Type = GL_FLOAT;
  GLsizei Stride = 0;
  const void* Pointer = nullptr;
};

// What the layer knows of a texture name: zero size until EsTexImage2D defines its base level, and
// TextureUsable requires a nonzero width before sampling it.
struct TTextureInfo {
  GLsizei Width = 0, Height = 0;
  GLint InternalFormat = 4;
};

using TList = std::vector<std::function<void()>>;

// One linked shader variant; Id 0 marks an entry ProgramFor has not built yet. Uniforms holds
// locations in UniformNames order, indexed by the UMvp to UTexture enum.
struct TProgram {
  GLuint Id = 0;
  GLint Uniforms[8];
};

// All the state of one ES binding: BindOpenGLES makes a fresh one and UnbindOpenGLES deletes it,
// so nothing carries over from one context to the next.
struct TLayer {
  TState S;
  // Three stacks (model-view 0, projection 1, texture 2, as StackOf numbers them) of MatrixDepth
  // column-major matrices; Top[s] is the index of stack s's current matrix, and NewLayer sets
  // level 0 of each to the identity.
  float Matrices[3][MatrixDepth][16];
  int Top[3] = {0, 0, 0};
  // Pushed by EsPushAttrib and popped by EsPopAttrib, never more than AttribDepth entries.
  std::vector<TSavedAttrib> AttribStack;
  TClientArray Arrays[4];  // vertex, colour, normal, texture coordinate
  GLint UnpackAlignment = 4, PackAlignment = 4;
  GLenum Error = GL_NO_ERROR;
  // Every name seen through EsGenTextures or EsBindTexture, with its size once an image has been
  // defined.
  std::unordered_map<GLuint, TTextureInfo> Textures;
  // Display lists by name; EsGenLists reserves empty entries and EsEndList moves a compiled list
  // in.
  std::unordered_map<GLuint, TList> Lists;
  // The first name EsGenLists has not handed out; names start at 1, since 0 is never a list.
  GLuint NextList = 1;
  // Points at Pending between EsNewList and EsEndList and is null otherwise; ORVA_RECORD appends
  // calls through it.
  TList* Compiling = nullptr;
  GLuint CompilingName = 0;
  bool CompileAndExecute = false;
  // How many EsCallList replays are running; while it is nonzero ORVA_RECORD runs calls instead of
  // recording them, and EsCallList refuses to go deeper than 64.
  int Replaying = 0;
  // Vertices and indices go to ES from the program's memory (false: through buffers).
  bool ClientArrays = true;
  // ES objects, made when first needed with the context current.
  bool Ready = false;
  std::unordered_map<int, TProgram> Programs;  // by the key of its switches
  GLuint BitmapProgram = 0;
  GLint BitmapUniforms[3];
  // ES objects the layer owns: the streaming vertex and index buffers used when ClientArrays is
  // false, and the texture DrawBitmap uploads each bitmap into.
  GLuint VertexBuffer = 0, IndexBuffer = 0, BitmapTexture = 0, ReadFramebuffer = 0;
  // The texture ES has bound, so BindEsTexture skips repeated binds; MakeReady sets it to ~0u so
  // the next bind reaches ES.
  GLuint EsBoundTexture = 0;
  // Key of the program ES is using, or -1 after MakeReady or DrawBitmap so the next ApplyProgram
  // calls UseProgram and resends the uniforms.
  int CurrentProgram = -1;
  // Raised by Touch and MakeReady; ApplyState resends the fixed state only while StateDirty is
  // set, ApplyProgram the uniforms only while UniformsDirty is.
  bool StateDirty = true, UniformsDirty = true;
  // Immediate mode.
  GLenum BeginMode = 0;  // 0 outside Begin/End
  // Where the open primitive's first vertex sits in Vertices, counted in vertices rather than
  // floats; EsEnd numbers its indices from here.
  size_t BeginFirst = 0;
  // VertexFloats floats a vertex in the layout FlushBatch describes to ES: position, colour,
  // normal, texture coordinate.
  std::vector<float> Vertices;  // TVertex floats
  // Indices into Vertices for primitives EsEnd has closed; empty means there is nothing to flush.
  std::vector<uint32_t> Indices;
  // The single primitive kind the whole batch draws as; EsBegin flushes when a primitive of
  // another kind arrives.
  GLenum BatchKind = GL_TRIANGLES;  // GL_TRIANGLES, GL_LINES or GL_POINTS
};

constexpr int VertexFloats = 12;  // position 3, colour 4, normal 3, texture coordinate 2
// Attribute locations, bound to the shader inputs by LinkProgram in this order; the client arrays
// Arrays[0..3] feed locations 0 to 3 as well.
enum { AttribPosition, AttribColor, AttribNormal, AttribTexCoord };

// The layer of the current binding, null when no ES binding exists; the Es entries read it
// directly and are reached only through gl while the layer is bound.
TLayer* L = nullptr;

// Keeps only the first error, as OpenGL does; later ones are lost until EsGetError clears it.
void SetError(GLenum error) {
  if (L->Error == GL_NO_ERROR) L->Error = error;
}

void FlushBatch();

// Called before any change of state that drawing reads: what was batched is drawn first.
inline void Touch() {
  // Between Begin and End FlushBatch returns at once, so the batch stays whole and is drawn later.
  if (!L->Indices.empty()) FlushBatch();
  // Both flags are raised for any change, since the caller does not say whether it changed fixed
  // state, matrices or lighting.
  L->StateDirty = true;
  L->UniformsDirty = true;
}

// A call made while a list is compiled goes into the list; in compile-only mode it is not run.
#define ORVA_RECORD(...)                                          \
  if (L->Compiling && !L->Replaying) {                            \
    L->Compiling->push_back([=] { __VA_ARGS__; });                \
    if (!L->CompileAndExecute) return;                            \
  }

// ---- matrices (column-major, as OpenGL stores them)

using TMatrix = float[16];

// Stack index for a matrix mode: 1 for projection, 2 for texture, 0 for model-view and any other
// value.
int StackOf(GLenum mode) { return mode == GL_PROJECTION ? 1 : mode == GL_TEXTURE ? 2 : 0; }
// Top of the stack the current matrix mode selects; the matrix entries edit it in place.
float* CurrentMatrix() {
  int s = StackOf(L->S.MatrixMode);
  return L->Matrices[s][L->Top[s]];
}
// Top of a stack chosen by number, whatever the matrix mode.
float* TopMatrix(int stack) { return L->Matrices[stack][L->Top[stack]]; }

void Identity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1;
}

// out = a * b; out may be a or b.
void Multiply(float* out, const float* a, const float* b) {
  // The product goes to a temporary first, so out may alias a or b without reading half-written
  // values.
  float r[16];
  // Column-major: r[j * 4 + i] is row i of column j, the dot product of row i of a with column j
  // of b.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[j * 4 + i] = a[i] * b[j * 4] + a[4 + i] * b[j * 4 + 1] + a[8 + i] * b[j * 4 + 2] + a[12 + i] * b[j * 4 + 3];
  std::memcpy(out, r, sizeof r);
}

// Post-multiplies, as OpenGL does: the new transform applies to vertices before everything already
// in the matrix.
void MultCurrent(const float* m) {
  Touch();
  float* c = CurrentMatrix();
  Multiply(c, c, m);
}

// out = m * v for a column vector v, with m column-major.
void Transform(const float* m, const float* v, float* out) {
  for (int i = 0; i < 4; ++i) out[i] = m[i] * v[0] + m[4 + i] * v[1] + m[8 + i] * v[2] + m[12 + i] * v[3];
}

// The inverse transpose of the upper 3x3 part, which carries normals into eye space.
void NormalMatrix(const float* m, float* out) {
  // a to i are the 3x3 part read by rows: a, b, c is row 0, taken from m[0], m[4], m[8].
  float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
  float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  // A singular matrix gives an all-zero normal matrix instead of a division by zero.
  float k = det != 0 ? 1 / det : 0;
  // Column-major inverse transpose: column j holds row j of the inverse.
  out[0] = (e * i - f * h) * k;
  out[3] = -(d * i - f * g) * k;
  out[6] = (d * h - e * g) * k;
  out[1] = -(b * i - c * h) * k;
  out[4] = (a * i - c * g) * k;
  out[7] = -(a * h - b * g) * k;
  out[2] = (b * f - c * e) * k;
  out[5] = -(a * f - c * d) * k;
  out[8] = (a * e - b * d) * k;
}

// Needs no Touch: the mode only chooses which matrix later calls edit, not what is drawn.
void EsMatrixMode(GLenum mode) {
  ORVA_RECORD(EsMatrixMode(mode));
  L->S.MatrixMode = mode;
}
void EsLoadIdentity() {
  ORVA_RECORD(EsLoadIdentity());
  Touch();
  Identity(CurrentMatrix());
}
// Takes the matrix by value: ORVA_RECORD's closure copies its arguments, so a list keeps the 16
// numbers rather than a pointer the caller may reuse.
void EsLoadMatrixfCopy(std::array<float, 16> m) {
  ORVA_RECORD(EsLoadMatrixfCopy(m));
  Touch();
  std::memcpy(CurrentMatrix(), m.data(), sizeof(float) * 16);
}
// Copies the caller's matrix at once and hands on the copy, whether the call is run or recorded.
void EsLoadMatrixf(const GLfloat* m) {
  std::array<float, 16> copy;
  std::memcpy(copy.data(), m, sizeof(float) * 16);
  EsLoadMatrixfCopy(copy);
}
void EsMultMatrixfCopy(std::array<float, 16> m) {
  ORVA_RECORD(EsMultMatrixfCopy(m));
  MultCurrent(m.data());
}
void EsMultMatrixf(const GLfloat* m) {
  std::array<float, 16> copy;
  std::memcpy(copy.data(), m, sizeof(float) * 16);
  EsMultMatrixfCopy(copy);
}
void EsPushMatrix() {
  ORVA_RECORD(EsPushMatrix());
  int s = StackOf(L->S.MatrixMode);
  // Top + 1 must stay below MatrixDepth: with 32 levels, the 32nd push is GL_STACK_OVERFLOW and
  // leaves the stack as it was.
  if (L->Top[s] + 1 >= MatrixDepth) return SetError(GL_STACK_OVERFLOW);
  // The new top starts as a copy of the old one, so later changes edit the copy and a pop returns
  // the saved matrix; the current value is unchanged, so no Touch is needed.
  std::memcpy(L->Matrices[s][L->Top[s] + 1], L->Matrices[s][L->Top[s]], sizeof(TMatrix));
  ++L->Top[s];
}
void EsPopMatrix() {
  ORVA_RECORD(EsPopMatrix());
  int s = StackOf(L->S.MatrixMode);
  // The bottom level always stays; popping it is GL_STACK_UNDERFLOW, checked before Touch so a
  // failed pop flushes nothing.
  if (L->Top[s] == 0) return SetError(GL_STACK_UNDERFLOW);
  Touch();
  --L->Top[s];
}
void EsTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  ORVA_RECORD(EsTranslatef(x, y, z));
  Touch();
  float* m = CurrentMatrix();
  // Adds x, y and z times the first three columns to the fourth, which equals m times a
  // translation matrix without a full product.
  for (int i = 0; i < 4; ++i) m[12 + i] = m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i];
}
void EsScalef(GLfloat x, GLfloat y, GLfloat z) {
  ORVA_RECORD(EsScalef(x, y, z));
  Touch();
  float* m = CurrentMatrix();
  // Scaling the first three columns equals m times a diagonal scale matrix.
  for (int i = 0; i < 4; ++i) {
    m[i] *= x;
    m[4 + i] *= y;
    m[8 + i] *= z;
  }
}
void EsRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  ORVA_RECORD(EsRotatef(angle, x, y, z));
  // The angle is in degrees; sine and cosine are taken in float of the radian value.
  float s = std::sin(static_cast<float>(angle * M_PI / 180.0));
  float c = std::cos(static_cast<float>(angle * M_PI / 180.0));
  float m[16];
  Identity(m);
  // Rotations about one axis, the engine's only kind, are built without the general formula's
  // rounding.
  if (x == 0 && y == 0 && z != 0) {
    // A rotation about -z is one about +z by the negated angle, so only the sine's sign changes;
    // the axis need not be unit length here.
    if (z < 0) s = -s;
    m[0] = c, m[5] = c, m[1] = s, m[4] = -s;
  } else if (x == 0 && z == 0 && y != 0) {
    if (y < 0) s = -s;
    m[0] = c, m[10] = c, m[8] = s, m[2] = -s;
  } else if (y == 0 && z == 0 && x != 0) {
    if (x < 0) s = -s;
    m[5] = c, m[10] = c, m[6] = s, m[9] = -s;
  } else {
    float length = std::sqrt(x * x + y * y + z * z);
    // An axis of near-zero length has no direction, so the call changes nothing.
    if (length <= 1.0e-4f) return;
    x /= length, y /= length, z /= length;
    float one = 1 - c;
    m[0] = one * x * x + c, m[4] = one * x * y - z * s, m[8] = one * z * x + y * s;
    m[1] = one * x * y + z * s, m[5] = one * y * y + c, m[9] = one * y * z - x * s;
    m[2] = one * z * x - y * s, m[6] = one * y * z + x * s, m[10] = one * z * z + c;
  }
  MultCurrent(m);
}
void EsFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  ORVA_RECORD(EsFrustum(l, r, b, t, n, f));
  // Near and far must be positive and each pair of planes distinct; otherwise GL_INVALID_VALUE
  // with no change.
  if (n <= 0 || f <= 0 || l == r || b == t || n == f) return SetError(GL_INVALID_VALUE);
  float m[16] = {};
  // Computed in float from the double arguments, the precision the matrices are kept in.
  float fl = float(l), fr = float(r), fb = float(b), ft = float(t), fn = float(n), ff = float(f);
  // Example: l = -1, r = 1, b = -1, t = 1, n = 1, f = 3 give m[0] = m[5] = 1, m[10] = -2, m[14] =
  // -3, m[11] = -1, so a point at z = -1 reaches clip z = -1 with w = 1, the near plane.
  m[0] = (2 * fn) / (fr - fl);
  m[5] = (2 * fn) / (ft - fb);
  m[8] = (fr + fl) / (fr - fl);
  m[9] = (ft + fb) / (ft - fb);
  m[10] = -(ff + fn) / (ff - fn);
  m[11] = -1;
  m[14] = -(2 * ff * fn) / (ff - fn);
  MultCurrent(m);
}
void EsOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  ORVA_RECORD(EsOrtho(l, r, b, t, n, f));
  // Unlike EsFrustum, near and far may be zero or negative, only not equal.
  if (l == r || b == t || n == f) return SetError(GL_INVALID_VALUE);
  float m[16] = {};
  float fl = float(l), fr = float(r), fb = float(b), ft = float(t), fn = float(n), ff = float(f);
  m[0] = 2 / (fr - fl);
  m[5] = 2 / (ft - fb);
  m[10] = -2 / (ff - fn);
  m[12] = -(fr + fl) / (fr - fl);
  m[13] = -(ft + fb) / (ft - fb);
  m[14] = -(ff + fn) / (ff - fn);
  m[15] = 1;
  MultCurrent(m);
}

// ---- shaders and start-up

// One program per combination of the switches below, made when first used: the software
// renderers run vertex shaders on one thread, so each is only as long as its state needs.
const char VertexShader[] = R"(
in vec3 aPosition;
in vec4 aColor;
in vec3 aNormal;
in vec2 aTexCoord;
uniform mat4 uMvp;
uniform mat3 uNormalMatrix;
uniform mat4 uTextureMatrix;
uniform vec4 uLight[9];  // scene ambient, ambient, diffuse, specular, emission, light ambient, diffuse, specular, direction
uniform vec4 uHalfShine;  // half vector, shininess
uniform float uPointSize;
OUT vec4 vColor;
out vec2 vTexCoord;
void main() {
  gl_Position = uMvp * vec4(aPosition, 1.0);
#if POINTS
  gl_PointSize = uPointSize;
#endif
#if LIGHTING
#if COLOR_MATERIAL
  vec4 ambient = aColor, diffuse = aColor;
#else
  vec4 ambient = uLight[1], diffuse = uLight[2];
#endif
  vec3 lit = uLight[4].rgb + uLight[0].rgb * ambient.rgb;
#if LIGHT0
  vec3 n = uNormalMatrix * aNormal;
#if NORMALIZE
  n = normalize(n);
#endif
  lit += uLight[5].rgb * ambient.rgb;
  float d = dot(n, uLight[8].xyz);
  if (d > 0.0) {
    lit += d * uLight[6].rgb * diffuse.rgb;
    float h = dot(n, uHalfShine.xyz);
    if (h > 0.0) lit += pow(h, uHalfShine.w) * uLight[7].rgb * uLight[3].rgb;
  }
#endif
  vColor = clamp(vec4(lit, diffuse.a), 0.0, 1.0);
#else
  vColor = clamp(aColor, 0.0, 1.0);
#endif
#if TEXTURE
#if TEXGEN
  vTexCoord = (uTextureMatrix * vec4(aPosition.xy, 0.0, 1.0)).xy;
#else
  vTexCoord = (uTextureMatrix * vec4(aTexCoord, 0.0, 1.0)).xy;
#endif
#else
  vTexCoord = vec2(0.0);
#endif
}
)";

// TEXTURE picks the output: 0 the interpolated colour, 1 that colour times the texel, 2 the texel
// alone; IN becomes flat in under flat shading, matching the vertex shader's OUT.
const char FragmentShader[] = R"(
IN vec4 vColor;
in vec2 vTexCoord;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
#if TEXTURE == 0
  fragColor = vColor;
#elif TEXTURE == 1
  fragColor = vColor * texture(uTexture, vTexCoord);
#else
  fragColor = texture(uTexture, vTexCoord);
#endif
}
)";

// Bitmaps: the 1-bit image, one byte a pixel, placed at a window position; zero bits draw nothing.
const char BitmapVertexShader[] = R"(
in vec3 aPosition;
void main() { gl_Position = vec4(aPosition, 1.0); }
)";
// Each window pixel fetches its own texel by subtracting the bitmap's lower-left pixel (uOrigin)
// from gl_FragCoord; texels below one half are discarded and the rest take the raster colour.
const char BitmapFragmentShader[] = R"(
uniform sampler2D uTexture;
uniform ivec4 uOrigin;
uniform vec4 uColor;
out vec4 fragColor;
void main() {
  if (texelFetch(uTexture, ivec2(gl_FragCoord.xy) - uOrigin.xy, 0).r < 0.5) discard;
  fragColor = uColor;
}
)";

// Looked up once per program in this order, so Uniforms[UMvp] holds uMvp's location and so on.
const char* const UniformNames[] = {"uMvp", "uNormalMatrix", "uTextureMatrix", "uLight", "uHalfShine", "uPointSize",
                                    "uTexture"};
enum { UMvp, UNormalMatrix, UTextureMatrix, ULight, UHalfShine, UPointSize, UTexture, UniformCount };

// The switches of a program, one bit each (the texture mode takes two).
enum : int {
  // Bit 0 is flat shading, bits 1 and 2 the texture mode, then one bit per lighting switch.
  // Example: flat shading, a modulated texture and lighting with light 0 give 1 | (1 << 1) | 8 |
  // 16 = 27.
  KeyFlat = 1,
  KeyTextureShift = 1,  // 0 none, 1 modulate, 2 replace
  KeyLighting = 8,
  KeyLight0 = 16,
  KeyColorMaterial = 32,
  KeyNormalize = 64,
  KeyTexGen = 128,
  KeyPoints = 256,  // a vertex output only points need
};

// Each shader is the version and precision header, then the define block, then the source; a
// failed compile ends the program with the compiler's log, cut to 512 bytes.
GLuint CompileShader(GLenum kind, const char* defines, const char* source) {
  GLuint shader = es.CreateShader(kind);
  const char* parts[] = {"#version 300 es\nprecision highp float;\nprecision highp int;\n", defines, source};
  es.ShaderSource(shader, 3, parts, nullptr);
  es.CompileShader(shader);
  GLint ok = 0;
  es.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[512] = "";
    es.GetShaderInfoLog(shader, sizeof log, nullptr, log);
    FatalErrorF("OpenGL ES could not compile a shader of the ES layer: %s", log);
  }
  return shader;
}

GLuint LinkProgram(const char* defines, const char* vertex, const char* fragment) {
  GLuint program = es.CreateProgram();
  es.AttachShader(program, CompileShader(GL_VERTEX_SHADER, defines, vertex));
  es.AttachShader(program, CompileShader(GL_FRAGMENT_SHADER, defines, fragment));
  const char* attributes[] = {"aPosition", "aColor", "aNormal", "aTexCoord"};
  // Locations are fixed before linking, so every program takes position, colour, normal and
  // texture coordinate at 0 to 3, matching AttribPosition to AttribTexCoord and the client arrays.
  for (GLuint i = 0; i < 4; ++i) es.BindAttribLocation(program, i, attributes[i]);
  es.LinkProgram(program);
  GLint ok = 0;
  es.GetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[512] = "";
    es.GetProgramInfoLog(program, sizeof log, nullptr, log);
    FatalErrorF("OpenGL ES could not link a program of the ES layer: %s", log);
  }
  return program;
}

// The adapter FillEntryTable calls for each ES name; its second argument is unused.
void* LookUpEs(const char* name, void*) { return Loader ? Loader(name) : nullptr; }

// Looks up the ES entry points and makes the layer's objects; runs on the first call that needs
// the context.
void MakeReady() {
  // Once per layer: a new binding starts with Ready false, so its table and objects are made again
  // for its context.
  if (L->Ready) return;
  // The count is the number of pointer-sized fields, one per name in EsNames; missing names the
  // first entry the loader could not find.
  const char* missing = FillEntryTable(&es, sizeof(TEsEntryPoints) / sizeof(void*), EsNames, LookUpEs, nullptr);
  if (missing) FatalErrorF("The OpenGL ES library has no entry point %s", missing);
  L->Ready = true;
  es.GenBuffers(1, &L->VertexBuffer);
  es.GenBuffers(1, &L->IndexBuffer);
  es.GenTextures(1, &L->BitmapTexture);
  L->EsBoundTexture = ~0u;
  L->StateDirty = L->UniformsDirty = true;
  L->CurrentProgram = -1;
}

// operator[] adds an entry with Id 0 for a new key, which the define block and a link then fill;
// the returned reference stays valid because unordered_map never moves its elements.
TProgram& ProgramFor(int key) {
  TProgram& p = L->Programs[key];
  if (!p.Id) {
    char defines[256];
    // Each switch of the key becomes a 0 or 1 define the sources test with #if; flat shading turns
    // the colour varying into flat out and flat in.
    std::snprintf(defines, sizeof defines,
                  "#define OUT %s\n#define IN %s\n#define TEXTURE %d\n#define LIGHTING %d\n#define LIGHT0 %d\n"
                  "#define COLOR_MATERIAL %d\n#define NORMALIZE %d\n#define TEXGEN %d\n#define POINTS %d\n",
                  key & KeyFlat ? "flat out" : "out", key & KeyFlat ? "flat in" : "in", (key >> KeyTextureShift) & 3,
                  !!(key & KeyLighting), !!(key & KeyLight0), !!(key & KeyColorMaterial), !!(key & KeyNormalize),
                  !!(key & KeyTexGen), !!(key & KeyPoints));
    p.Id = LinkProgram(defines, VertexShader, FragmentShader);
    for (int u = 0; u < UniformCount; ++u) p.Uniforms[u] = es.GetUniformLocation(p.Id, UniformNames[u]);
  }
  return p;
}

// ---- drawing

bool TextureUsable() {
  // A texture is sampled only when 2D texturing is on, a nonzero name is bound and that name has
  // an image of nonzero width; otherwise drawing goes untextured.
  if (!(L->S.Flags & FlagTexture2D) || L->S.Texture.Bound == 0) return false;
  auto it = L->Textures.find(L->S.Texture.Bound);
  return it != L->Textures.end() && it->second.Width > 0;
}

void BindEsTexture(GLuint name) {
  // ES is called only when the name changes; the layer's copy is updated either way.
  if (L->EsBoundTexture != name) es.BindTexture(GL_TEXTURE_2D, name);
  L->EsBoundTexture = name;
}

void SetCap(GLenum cap, bool on) { on ? es.Enable(cap) : es.Disable(cap); }

// Puts the tracked state into ES before a draw.
void ApplyState() {
  // Runs before each draw and clear. The texture binding is checked every time, even when nothing
  // is dirty, because DrawBitmap binds its own texture in ES.
  MakeReady();
  BindEsTexture(L->S.Texture.Bound);
  if (!L->StateDirty) return;
  L->StateDirty = false;
  const TState& s = L->S;
  // Only caps ES has are set here; lighting, normalization, 2D texturing and texture generation
  // become switches of the program instead.
  SetCap(GL_BLEND, s.Flags & FlagBlend);
  SetCap(GL_CULL_FACE, s.Flags & FlagCullFace);
  SetCap(GL_DEPTH_TEST, s.Flags & FlagDepthTest);
  SetCap(GL_SCISSOR_TEST, s.Flags & FlagScissor);
  SetCap(GL_POLYGON_OFFSET_FILL, s.Flags & FlagPolygonOffsetFill);
  SetCap(GL_DITHER, s.Flags & FlagDither);
  es.BlendFunc(s.Buffers.BlendSource, s.Buffers.BlendDest);
  es.DepthFunc(s.Buffers.DepthFunc);
  es.DepthMask(s.Buffers.DepthMask);
  es.ColorMask(s.Buffers.ColorMask[0], s.Buffers.ColorMask[1], s.Buffers.ColorMask[2], s.Buffers.ColorMask[3]);
  es.CullFace(s.Polygon.CullFace);
  es.FrontFace(s.Polygon.FrontFace);
  es.PolygonOffset(s.Polygon.OffsetFactor, s.Polygon.OffsetUnits);
  es.Viewport(s.Viewport[0], s.Viewport[1], s.Viewport[2], s.Viewport[3]);
  es.Scissor(s.Scissor[0], s.Scissor[1], s.Scissor[2], s.Scissor[3]);
  es.LineWidth(s.LineWidth);
}

// Chooses the program for the state and gives it the uniforms.
void ApplyProgram(GLenum kind) {
  const TState& s = L->S;
  // Texture mode for the key: 0 when no texture is usable, 2 for GL_REPLACE, 1 for any other
  // environment mode.
  int texture = TextureUsable() ? (s.Texture.EnvMode == GL_REPLACE ? 2 : 1) : 0;
  int key = (s.Lighting.ShadeModel == GL_FLAT ? KeyFlat : 0) | texture << KeyTextureShift;
  if (s.Flags & FlagLighting) {
    key |= KeyLighting;
    // Normalization matters only with a light, so it joins the key only then, which keeps the
    // number of variants down.
    if (s.Flags & FlagLight0) key |= KeyLight0 | (s.Flags & FlagNormalize ? KeyNormalize : 0);
    if ((s.Flags & FlagColorMaterial) && !BrokenColorMaterial) key |= KeyColorMaterial;
  }
  // Generation is used only when a texture is usable and both s and t are generated.
  if (texture && (s.Flags & FlagTexGenS) && (s.Flags & FlagTexGenT)) key |= KeyTexGen;
  // Points get their own variant, the only one that writes gl_PointSize.
  if (kind == GL_POINTS) key |= KeyPoints;
  TProgram& program = ProgramFor(key);
  // Uniforms belong to each program, so switching programs requires sending them all again.
  if (key != L->CurrentProgram) {
    es.UseProgram(program.Id);
    L->CurrentProgram = key;
    L->UniformsDirty = true;
  }
  if (!L->UniformsDirty) return;
  L->UniformsDirty = false;
  const GLint* u = program.Uniforms;
  float mvp[16], normal[9];
  // Projection times model-view, so a vertex is carried by model-view first.
  Multiply(mvp, TopMatrix(1), TopMatrix(0));
  NormalMatrix(TopMatrix(0), normal);
  es.UniformMatrix4fv(u[UMvp], 1, GL_FALSE, mvp);
  es.UniformMatrix3fv(u[UNormalMatrix], 1, GL_FALSE, normal);
  es.UniformMatrix4fv(u[UTextureMatrix], 1, GL_FALSE, TopMatrix(2));
  const TLighting& l = s.Lighting;
  // Each 16-byte memcpy below fills one vec4 slot of uLight, in the order its declaration in the
  // vertex shader lists.
  float light[9 * 4];
  std::memcpy(light, l.SceneAmbient, 16);
  std::memcpy(light + 4, l.Ambient, 16);
  std::memcpy(light + 8, l.Diffuse, 16);
  std::memcpy(light + 12, l.Specular, 16);
  std::memcpy(light + 16, l.Emission, 16);
  std::memcpy(light + 20, l.LightAmbient, 16);
  std::memcpy(light + 24, l.LightDiffuse, 16);
  std::memcpy(light + 28, l.LightSpecular, 16);
  std::memcpy(light + 32, l.LightDirection, 16);
  es.Uniform4fv(u[ULight], 9, light);
  // The half vector of a viewer at infinity: the light direction plus the eye axis, normalized.
  float h[4] = {l.LightDirection[0], l.LightDirection[1], l.LightDirection[2] + 1, l.Shininess};
  // Example: a light along the eye axis (0, 0, 1) gives (0, 0, 2), normalized to (0, 0, 1); a zero
  // sum is left as it is.
  float length = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
  if (length > 0) h[0] /= length, h[1] /= length, h[2] /= length;
  es.Uniform4fv(u[UHalfShine], 1, h);
  es.Uniform1f(u[UPointSize], s.PointSize);
  // The sampler reads texture unit 0, the only unit the layer uses.
  es.Uniform1i(u[UTexture], 0);
}

// Where the positions of a draw are, for the facing test of wireframe polygons.
struct TPositions {
  const uint8_t* Base;
  size_t Stride;
  int Size;
  // Reads vertex i's position as a homogeneous point from float data: an array of size 2 gets z 0,
  // and w is set to 1.
  void At(uint32_t i, float* out) const {
    const float* p = reinterpret_cast<const float*>(Base + i * Stride);
    out[0] = p[0], out[1] = p[1], out[2] = Size > 2 ? p[2] : 0, out[3] = 1;
  }
};

// Whether the polygon (a, b, c) is culled, from the sign of its area in window space; the sign
// of the determinant of the clip coordinates (x, y, w) gives it without a division.
bool Culled(const TPositions& positions, uint32_t a, uint32_t b, uint32_t c, const float* mvp) {
  const TState& s = L->S;
  // With culling off every polygon is kept; with both faces culled every one is dropped without
  // being transformed.
  if (!(s.Flags & FlagCullFace)) return false;
  if (s.Polygon.CullFace == GL_FRONT_AND_BACK) return true;
  float p[3][4], q[3][4];
  positions.At(a, p[0]);
  positions.At(b, p[1]);
  positions.At(c, p[2]);
  for (int i = 0; i < 3; ++i) Transform(mvp, p[i], q[i]);
  // The 3x3 determinant of the rows (x, y, w) of the three clip points; when all w are positive
  // its sign is the sign of the polygon's window-space area.
  float det = q[0][0] * (q[1][1] * q[2][3] - q[1][3] * q[2][1]) - q[0][1] * (q[1][0] * q[2][3] - q[1][3] * q[2][0]) +
              q[0][3] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
  // Counter-clockwise front faces have positive area; GL_CW reverses the test.
  bool front = s.Polygon.FrontFace == GL_CCW ? det > 0 : det < 0;
  return s.Polygon.CullFace == GL_BACK ? !front : front;
}

// The primitive kind a mode draws as in the batch.
GLenum KindOf(GLenum mode) {
  // Points and lines always draw as themselves; for filled primitives the front polygon mode
  // decides.
  if (mode == GL_POINTS) return GL_POINTS;
  if (mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP) return GL_LINES;
  if (L->S.Polygon.FrontMode == GL_LINE) return GL_LINES;
  if (L->S.Polygon.FrontMode == GL_POINT) return GL_POINTS;
  return GL_TRIANGLES;
}

// Appends the indices that draw `n` vertices (vertex k is in[k]) of `mode` as the kind KindOf
// gives. Quads split into (0 1 3) (1 2 3), so that both triangles end on the quad's last vertex,
// the one whose colour flat shading takes. Wireframe polygons keep only their outer edges, and
// culling is decided here, on the whole polygon, as OpenGL 1.1 does before it draws the edges.
void AppendIndices(GLenum mode, const uint32_t* in, size_t n, std::vector<uint32_t>* out, const TPositions& positions) {
  GLenum kind = KindOf(mode);
  auto add = [&](std::initializer_list<uint32_t> k) {
    for (uint32_t i : k) out->push_back(in[i]);
  };
  if (mode == GL_POINTS) {
    for (uint32_t i = 0; i < n; ++i) add({i});
    return;
  }
  if (mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP) {
    // GL_LINES pairs vertices 0-1, 2-3 and so on, dropping an odd last one; strips and loops join
    // each vertex to the next.
    if (mode == GL_LINES)
      for (uint32_t i = 0; i + 1 < n; i += 2) add({i, i + 1});
    else
      for (uint32_t i = 0; i + 1 < n; ++i) add({i, i + 1});
    // A loop closes from its last vertex back to the first, only with three or more vertices; with
    // two the strip already drew that edge.
    if (mode == GL_LINE_LOOP && n > 2) add({uint32_t(n - 1), 0});
    return;
  }
  float mvp[16];
  bool outline = kind != GL_TRIANGLES;
  // The matrix for the facing test is needed only for outlines; filled polygons are culled by ES
  // through GL_CULL_FACE.
  if (outline) Multiply(mvp, TopMatrix(1), TopMatrix(0));
  // One polygon: its triangles when filled; its outer edges or corners otherwise.
  auto polygon = [&](std::initializer_list<uint32_t> corners) {
    const uint32_t* c = corners.begin();
    size_t count = corners.size();
    if (!outline) {
      if (count == 3)
        add({c[0], c[1], c[2]});
      else
        add({c[0], c[1], c[3]}), add({c[1], c[2], c[3]});
      return;
    }
    // Facing comes from the first three corners, so a quad is kept or dropped whole.
    if (Culled(positions, in[c[0]], in[c[1]], in[c[2]], mvp)) return;
    for (size_t i = 0; i < count; ++i) {
      if (kind == GL_LINES)
        add({c[i], c[(i + 1) % count]});
      else
        add({c[i]});
    }
  };
  switch (mode) {
    case GL_TRIANGLES:
      for (uint32_t i = 0; i + 2 < n; i += 3) polygon({i, i + 1, i + 2});
      break;
    case GL_TRIANGLE_STRIP:
      // Odd triangles swap their first two corners so each keeps the strip's winding: five
      // vertices give (0 1 2), (2 1 3), (2 3 4).
      for (uint32_t i = 0; i + 2 < n; ++i) i % 2 ? polygon({i + 1, i, i + 2}) : polygon({i, i + 1, i + 2});
      break;
    case GL_TRIANGLE_FAN:
    case GL_POLYGON:
      // Fans and polygons both split around vertex 0: five vertices give (0 1 2), (0 2 3), (0 3
      // 4).
      for (uint32_t i = 1; i + 1 < n; ++i) polygon({0, i, i + 1});
      break;
    case GL_QUADS:
      for (uint32_t i = 0; i + 3 < n; i += 4) polygon({i, i + 1, i + 2, i + 3});
      break;
    case GL_QUAD_STRIP:
      // A quad strip's pairs are opposite edges, so each quad is walked 0 1 3 2 to go round it:
      // six vertices give the quads (0 1 3 2) and (2 3 5 4).
      for (uint32_t i = 0; i + 3 < n; i += 2) polygon({i, i + 1, i + 3, i + 2});
      break;
    default:
      // An unknown mode appends nothing.
      SetError(GL_INVALID_ENUM);
  }
}

// OpenGL ES 3.0 still reads vertices and indices from the program's memory, as OpenGL 1.1 does,
// and software renderers then use them in place; WebGL has no such arrays, so there they go
// through buffers. Each answers the pointer (or buffer offset) to give ES.

const void* StreamVertices(const void* data, size_t bytes) {
  // With client arrays buffer 0 is bound, so ES reads the pointer itself; with buffers the data is
  // uploaded anew for each draw and the answer is offset 0 in the buffer.
  if (L->ClientArrays) {
    es.BindBuffer(GL_ARRAY_BUFFER, 0);
    return data;
  }
  es.BindBuffer(GL_ARRAY_BUFFER, L->VertexBuffer);
  es.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
  return nullptr;
}

const void* StreamIndices(const void* data, size_t bytes) {
  if (L->ClientArrays) {
    es.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return data;
  }
  es.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, L->IndexBuffer);
  es.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
  return nullptr;
}

void DrawIndices(GLenum kind, const std::vector<uint32_t>& indices) {
  // Indices given here are always 32-bit, 4 bytes each.
  const void* at = StreamIndices(indices.data(), indices.size() * 4);
  es.DrawElements(kind, GLsizei(indices.size()), GL_UNSIGNED_INT, at);
}

void FlushBatch() {
  if (L->BeginMode) return;  // never in the middle of a primitive
  // State goes to ES only now, and it is the state the batch was built under: every change calls
  // Touch, and so this flush, before it takes effect.
  if (!L->Indices.empty()) {
    ApplyState();
    ApplyProgram(L->BatchKind);
    const auto* base = static_cast<const char*>(StreamVertices(L->Vertices.data(), L->Vertices.size() * sizeof(float)));
    // Float offsets into each vertex: position at 0, colour at 3, normal at 7, texture coordinate
    // at 10, with a stride of 12 floats.
    const int sizes[4] = {3, 4, 3, 2}, offsets[4] = {0, 3, 7, 10};
    for (GLuint a = 0; a < 4; ++a) {
      es.EnableVertexAttribArray(a);
      es.VertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, VertexFloats * sizeof(float),
                             base + size_t(offsets[a]) * sizeof(float));
    }
    DrawIndices(L->BatchKind, L->Indices);
  }
  // Vertices are cleared too, including those of primitives too short to give any index.
  L->Vertices.clear();
  L->Indices.clear();
}

// ---- immediate mode

void EsBegin(GLenum mode) {
  ORVA_RECORD(EsBegin(mode));
  // Begin inside Begin is GL_INVALID_OPERATION and leaves the open primitive as it is.
  if (L->BeginMode) return SetError(GL_INVALID_OPERATION);
  GLenum kind = KindOf(mode);
  // Flat shading reads the last vertex of each primitive; points and lines need their own draw.
  if (!L->Indices.empty() && (kind != L->BatchKind || L->Vertices.size() > 60000 * VertexFloats)) FlushBatch();
  L->BatchKind = kind;
  L->BeginMode = mode;
  // Counted in vertices: a batch holding 8 vertices (96 floats) starts the new primitive at vertex
  // 8.
  L->BeginFirst = L->Vertices.size() / VertexFloats;
}

void EsEnd() {
  ORVA_RECORD(EsEnd());
  if (!L->BeginMode) return SetError(GL_INVALID_OPERATION);
  GLenum mode = L->BeginMode;
  L->BeginMode = 0;
  // n counts only the vertices given since EsBegin; sequence numbers them within the whole batch,
  // so earlier primitives keep their indices.
  size_t first = L->BeginFirst, n = L->Vertices.size() / VertexFloats - first;
  std::vector<uint32_t> sequence(n);
  for (size_t i = 0; i < n; ++i) sequence[i] = uint32_t(first + i);
  // The facing test reads positions straight from the batch: a stride of one vertex, three
  // components.
  TPositions positions = {reinterpret_cast<const uint8_t*>(L->Vertices.data()), VertexFloats * sizeof(float), 3};
  AppendIndices(mode, sequence.data(), n, &L->Indices, positions);
}

void EsVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  ORVA_RECORD(EsVertex3f(x, y, z));
  // A vertex outside Begin/End is dropped; inside, it takes the current colour, normal and texture
  // coordinate as they are at this call.
  if (!L->BeginMode) return;
  const TCurrent& c = L->S.Current;
  float v[VertexFloats] = {x,           y,           z,           c.Color[0],  c.Color[1],    c.Color[2],
                           c.Color[3],  c.Normal[0], c.Normal[1], c.Normal[2], c.TexCoord[0], c.TexCoord[1]};
  L->Vertices.insert(L->Vertices.end(), v, v + VertexFloats);
}
void EsVertex2f(GLfloat x, GLfloat y) { EsVertex3f(x, y, 0); }
void EsVertex2fv(const GLfloat* v) { EsVertex3f(v[0], v[1], 0); }
void EsVertex3fv(const GLfloat* v) { EsVertex3f(v[0], v[1], v[2]); }

// Colour changes need no Touch: each vertex carries its own copy, so the batch stays valid.
void EsColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  ORVA_RECORD(EsColor4f(r, g, b, a));
  float* c = L->S.Current.Color;
  c[0] = r, c[1] = g, c[2] = b, c[3] = a;
}
void EsColor3f(GLfloat r, GLfloat g, GLfloat b) { EsColor4f(r, g, b, 1); }
void EsColor3fv(const GLfloat* v) { EsColor4f(v[0], v[1], v[2], 1); }
void EsColor4fv(const GLfloat* v) { EsColor4f(v[0], v[1], v[2], v[3]); }
// Each byte is divided by 255, so 255 gives exactly 1.
void EsColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) { EsColor4f(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }
void EsNormal3f(GLfloat x, GLfloat y, GLfloat z) {
  ORVA_RECORD(EsNormal3f(x, y, z));
  float* n = L->S.Current.Normal;
  n[0] = x, n[1] = y, n[2] = z;
}
void EsNormal3fv(const GLfloat* v) { EsNormal3f(v[0], v[1], v[2]); }
void EsTexCoord2f(GLfloat s, GLfloat t) {
  ORVA_RECORD(EsTexCoord2f(s, t));
  L->S.Current.TexCoord[0] = s, L->S.Current.TexCoord[1] = t;
}
void EsTexCoord2fv(const GLfloat* v) { EsTexCoord2f(v[0], v[1]); }

// ---- client arrays

int ArrayOf(GLenum array) {
  switch (array) {
    case GL_VERTEX_ARRAY: return 0;
    case GL_COLOR_ARRAY: return 1;
    case GL_NORMAL_ARRAY: return 2;
    case GL_TEXTURE_COORD_ARRAY: return 3;
    default: return -1;
  }
}
// Client state is not recorded into lists, as in OpenGL; an unknown array name is ignored.
void EsEnableClientState(GLenum array) {
  if (int i = ArrayOf(array); i >= 0) L->Arrays[i].On = true;
}
void EsDisableClientState(GLenum array) {
  if (int i = ArrayOf(array); i >= 0) L->Arrays[i].On = false;
}
// Only records where the data is; nothing is read until a draw, so the memory must stay valid
// until then or until a list compiles the draw.
void SetArray(int i, GLint size, GLenum type, GLsizei stride, const void* pointer) {
  L->Arrays[i].Size = size, L->Arrays[i].Type = type, L->Arrays[i].Stride = stride, L->Arrays[i].Pointer = pointer;
}
void EsVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) { SetArray(0, size, type, stride, p); }
void EsColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) { SetArray(1, size, type, stride, p); }
// Normals always have three components.
void EsNormalPointer(GLenum type, GLsizei stride, const GLvoid* p) { SetArray(2, 3, type, stride, p); }
void EsTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* p) { SetArray(3, size, type, stride, p); }

// Bytes one element of the array takes: its size times 1 for GL_UNSIGNED_BYTE or 4 for any other
// type, so a colour of 4 bytes is 4 and a position of 3 floats is 12.
size_t ElementSize(const TClientArray& a) { return size_t(a.Size) * (a.Type == GL_UNSIGNED_BYTE ? 1 : 4); }
size_t StrideOf(const TClientArray& a) { return a.Stride ? size_t(a.Stride) : ElementSize(a); }

// Any type other than the short and byte ones is read as 32-bit.
uint32_t IndexAt(const void* indices, GLenum type, size_t i) {
  if (type == GL_UNSIGNED_SHORT) return static_cast<const uint16_t*>(indices)[i];
  if (type == GL_UNSIGNED_BYTE) return static_cast<const uint8_t*>(indices)[i];
  return static_cast<const uint32_t*>(indices)[i];
}

template <typename T>
uint32_t LargestOf(const T* indices, size_t n) {
  // Starts at 0, so an empty range answers 0.
  T largest = 0;
  for (size_t i = 0; i < n; ++i) largest = std::max(largest, indices[i]);
  return largest;
}

uint32_t LargestIndex(const void* indices, GLenum type, size_t n) {
  if (type == GL_UNSIGNED_SHORT) return LargestOf(static_cast<const uint16_t*>(indices), n);
  if (type == GL_UNSIGNED_BYTE) return LargestOf(static_cast<const uint8_t*>(indices), n);
  return LargestOf(static_cast<const uint32_t*>(indices), n);
}

size_t IndexSize(GLenum type) { return type == GL_UNSIGNED_SHORT ? 2 : type == GL_UNSIGNED_BYTE ? 1 : 4; }

// Triangles with a corner in the eye's own plane (clip w near 0). Clipping puts such a corner
// outside the near plane, but SwiftShader (WebGL without a GPU) drops those triangles or smears
// their attributes. So when a draw has one, its triangles are clipped to the near plane here, as
// OpenGL would, and drawn from the clipped corners; other draws go to ES untouched.
constexpr float EyePlaneW = 1e-3f;

// Vertex i of client array a as floats in the batch layout's slot, or the current value.
void ReadAttribute(int a, uint32_t i, const float* current, int count, float* out) {
  // Every slot is filled with the current value first, so a disabled array, or one with fewer
  // components than count, leaves the rest at the current value; bytes are divided by 255.
  const TClientArray& array = L->Arrays[a];
  std::memcpy(out, current, sizeof(float) * size_t(count));
  if (!array.On || !array.Pointer) return;
  const uint8_t* at = static_cast<const uint8_t*>(array.Pointer) + i * StrideOf(array);
  for (int k = 0; k < std::min<int>(array.Size, count); ++k)
    out[k] = array.Type == GL_UNSIGNED_BYTE ? at[k] / 255.0f : reinterpret_cast<const float*>(at)[k];
}

// Whether some vertex the indices name lies, for `mvp`, in the eye's plane behind the near plane.
bool TouchesEyePlane(const void* indices, GLenum type, size_t n, const float* mvp) {
  const TClientArray& v = L->Arrays[0];
  TPositions positions = {static_cast<const uint8_t*>(v.Pointer), StrideOf(v), v.Size};
  for (size_t i = 0; i < n; ++i) {
    float p[4], q[4];
    positions.At(IndexAt(indices, type, i), p);
    Transform(mvp, p, q);
    // z + w < 0 is behind the near plane; with |w| below EyePlaneW as well, the corner lies at the
    // eye's own plane.
    if (q[2] + q[3] < 0 && std::fabs(q[3]) < EyePlaneW) return true;
  }
  return false;
}

// Clips the triangles (corner indices in `triangles`) to the near plane and draws what is left.
void DrawClippedTriangles(const std::vector<uint32_t>& triangles, const float current[4][4], const float* mvp) {
  const TClientArray& v = L->Arrays[0];
  TPositions positions = {static_cast<const uint8_t*>(v.Pointer), StrideOf(v), v.Size};
  bool flat = L->S.Lighting.ShadeModel == GL_FLAT;
  // Static so its storage is reused between draws; it is cleared on entry.
  static std::vector<float> out;
  out.clear();
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    float corner[3][VertexFloats], d[3];
    for (int k = 0; k < 3; ++k) {
      uint32_t i = triangles[t + size_t(k)];
      float p[4], q[4];
      positions.At(i, p);
      Transform(mvp, p, q);
      d[k] = q[2] + q[3];  // distance inside the near plane
      // Corners stay in object space: mvp is linear, so interpolating object positions gives the
      // same point as interpolating clip positions.
      corner[k][0] = p[0], corner[k][1] = p[1], corner[k][2] = p[2];
      ReadAttribute(1, i, current[1], 4, corner[k] + 3);
      ReadAttribute(2, i, current[2], 3, corner[k] + 7);
      ReadAttribute(3, i, current[3], 2, corner[k] + 10);
    }
    // Sutherland-Hodgman against one plane: a triangle becomes at most a quadrilateral.
    float polygon[4][VertexFloats];
    int count = 0;
    for (int k = 0; k < 3; ++k) {
      int next = (k + 1) % 3;
      if (d[k] >= 0) std::memcpy(polygon[count++], corner[k], sizeof corner[k]);
      if ((d[k] >= 0) != (d[next] >= 0)) {
        // s puts the new corner where d is 0: with d[k] = 2 and d[next] = -1, s = 2/3, two thirds
        // of the way from corner k to next, and every attribute is interpolated by it.
        float s = d[k] / (d[k] - d[next]);
        for (int f = 0; f < VertexFloats; ++f) polygon[count][f] = corner[k][f] + s * (corner[next][f] - corner[k][f]);
        ++count;
      }
    }
    // Flat shading takes the triangle's last corner: every piece keeps its colour and normal.
    if (flat)
      for (int k = 0; k < count; ++k) std::memcpy(polygon[k] + 3, corner[2] + 3, sizeof(float) * 7);
    // The kept polygon goes out as a fan: 3 corners give one triangle, 4 give (0 1 2) and (0 2 3),
    // and a triangle wholly behind the plane gives none.
    for (int k = 1; k + 1 < count; ++k)
      for (int c : {0, k, k + 1}) out.insert(out.end(), polygon[c], polygon[c] + VertexFloats);
  }
  // Every triangle was clipped away, so nothing is drawn.
  if (out.empty()) return;
  const auto* base = static_cast<const char*>(StreamVertices(out.data(), out.size() * sizeof(float)));
  const int sizes[4] = {3, 4, 3, 2}, offsets[4] = {0, 3, 7, 10};
  for (GLuint a = 0; a < 4; ++a) {
    es.EnableVertexAttribArray(a);
    es.VertexAttribPointer(a, sizes[a], GL_FLOAT, GL_FALSE, VertexFloats * sizeof(float),
                           base + size_t(offsets[a]) * sizeof(float));
  }
  static std::vector<uint32_t> indices;
  // The clipped vertices share nothing, so the indices simply count 0, 1, 2 and on.
  indices.resize(out.size() / VertexFloats);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint32_t(i);
  DrawIndices(GL_TRIANGLES, indices);
}

// Draws the vertices of the client arrays that `indices` (n of `type`) name. The arrays go to
// ES in one buffer; primitives ES draws itself go with the indices as they are, the others
// (quads, polygons, wireframe) with indices of their triangles or outlines.
void DrawArraysIndexed(GLenum mode, const void* indices, GLenum type, size_t n) {
  // Touch flushes the immediate-mode batch first, so it is drawn before these arrays and under the
  // state it was built with.
  Touch();
  // Without an enabled vertex array there are no positions, and nothing is drawn.
  if (n == 0 || !L->Arrays[0].On || !L->Arrays[0].Pointer) return;
  ApplyState();
  ApplyProgram(KindOf(mode));
  const TCurrent& c = L->S.Current;
  const float current[4][4] = {{0, 0, 0, 1},
                               {c.Color[0], c.Color[1], c.Color[2], c.Color[3]},
                               {c.Normal[0], c.Normal[1], c.Normal[2], 1},
                               {c.TexCoord[0], c.TexCoord[1], 0, 1}};
  // Only filled drawing is checked for corners at the eye plane; lines and points go on unclipped.
  if (KindOf(mode) == GL_TRIANGLES) {
    float mvp[16];
    Multiply(mvp, TopMatrix(1), TopMatrix(0));
    if (TouchesEyePlane(indices, type, n, mvp)) {
      static std::vector<uint32_t> in, triangles;
      in.resize(n);
      for (size_t i = 0; i < n; ++i) in[i] = IndexAt(indices, type, i);
      triangles.clear();
      const TClientArray& v = L->Arrays[0];
      // The indices become triangles first (quads split, strips unwound), and then each triangle
      // is clipped.
      AppendIndices(mode, in.data(), n, &triangles, {static_cast<const uint8_t*>(v.Pointer), StrideOf(v), v.Size});
      return DrawClippedTriangles(triangles, current, mvp);
    }
  }
  // The highest index bounds how much of each array the draw can read.
  uint32_t last = LargestIndex(indices, type, n);
  // In place where ES can read them; otherwise one buffer with each array in turn.
  static std::vector<uint8_t> staging;
  staging.clear();
  const void* pointers[4] = {};
  for (int a = 0; a < 4; ++a) {
    const TClientArray& array = L->Arrays[a];
    if (!array.On || !array.Pointer) continue;
    pointers[a] = array.Pointer;
    // With client arrays ES reads the caller's pointers and staging stays empty.
    if (L->ClientArrays) continue;
    // Without client arrays the slot holds the array's offset in staging instead of a pointer.
    pointers[a] = reinterpret_cast<const void*>(staging.size());
    // Bytes from the first vertex through the end of the last one used: with last = 9, a 12-byte
    // stride and 12-byte elements, 9 * 12 + 12 = 120.
    size_t bytes = size_t(last) * StrideOf(array) + ElementSize(array);
    const uint8_t* from = static_cast<const uint8_t*>(array.Pointer);
    staging.insert(staging.end(), from, from + bytes);
    // Each array starts on a 4-byte boundary: 30 bytes are padded to 32.
    staging.resize((staging.size() + 3) & ~size_t(3));
  }
  const auto* base = static_cast<const char*>(StreamVertices(staging.data(), staging.size()));
  for (GLuint a = 0; a < 4; ++a) {
    const TClientArray& array = L->Arrays[a];
    if (array.On && array.Pointer) {
      es.EnableVertexAttribArray(a);
      const char* at = L->ClientArrays ? static_cast<const char*>(pointers[a])
                                    : base + reinterpret_cast<uintptr_t>(pointers[a]);
      // Byte arrays are normalized, so 255 reads as 1, as ReadAttribute does.
      es.VertexAttribPointer(a, array.Size, array.Type, array.Type == GL_UNSIGNED_BYTE, GLsizei(StrideOf(array)), at);
    } else {
      // A disabled array gives every vertex the current value, as OpenGL's does.
      es.DisableVertexAttribArray(a);
      es.VertexAttrib4f(a, current[a][0], current[a][1], current[a][2], current[a][3]);
    }
  }
  // ES draws points, lines, and filled triangles, strips and fans from the caller's indices
  // directly; quads, quad strips, polygons and outlined polygons need indices rebuilt by
  // AppendIndices.
  bool native = mode == GL_POINTS || mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP ||
                ((mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN) &&
                 KindOf(mode) == GL_TRIANGLES);
  if (native) {
    // The indices go as given, in their own type.
    es.DrawElements(mode, GLsizei(n), type, StreamIndices(indices, n * IndexSize(type)));
    return;
  }
  static std::vector<uint32_t> in, out;
  in.resize(n);
  for (size_t i = 0; i < n; ++i) in[i] = IndexAt(indices, type, i);
  out.clear();
  const TClientArray& v = L->Arrays[0];
  TPositions positions = {static_cast<const uint8_t*>(v.Pointer), StrideOf(v), v.Size};
  AppendIndices(mode, in.data(), n, &out, positions);
  // Drawn as lines or points when the polygon mode asks for outlines, as triangles otherwise.
  if (!out.empty()) DrawIndices(KindOf(mode), out);
}

// A list keeps the arrays and indices as they were when it was compiled.
struct TArrayCopy {
  // Copies of the array descriptions whose Pointer fields point into Data, so a replay reads the
  // list's own bytes.
  TClientArray Arrays[4];
  std::vector<uint8_t> Data[4];
  // The indices widened to 32 bits.
  std::vector<uint32_t> Indices;
};

// Swaps the copies in as the client arrays for one draw and puts the caller's arrays back
// afterwards, so calling a list leaves the client state as it was.
void DrawArrayCopy(GLenum mode, const std::shared_ptr<TArrayCopy>& copy) {
  TClientArray saved[4];
  std::memcpy(saved, L->Arrays, sizeof saved);
  std::memcpy(L->Arrays, copy->Arrays, sizeof saved);
  DrawArraysIndexed(mode, copy->Indices.data(), GL_UNSIGNED_INT, copy->Indices.size());
  std::memcpy(L->Arrays, saved, sizeof saved);
}

void DrawOrRecord(GLenum mode, const void* indices, GLenum type, size_t n) {
  // Any other index type is GL_INVALID_ENUM, in lists as well.
  if (type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT && type != GL_UNSIGNED_BYTE) return SetError(GL_INVALID_ENUM);
  // Outside compilation, and during a replay, the draw happens at once.
  if (!L->Compiling || L->Replaying) return DrawArraysIndexed(mode, indices, type, n);
  // While compiling, the indices and the part of each enabled array they reach are copied now,
  // since the caller's memory may change before the list is called.
  auto copy = std::make_shared<TArrayCopy>();
  copy->Indices.resize(n);
  for (size_t i = 0; i < n; ++i) copy->Indices[i] = IndexAt(indices, type, i);
  uint32_t last = n ? LargestIndex(indices, type, n) : 0;
  for (int a = 0; a < 4; ++a) {
    TClientArray array = L->Arrays[a];
    if (array.On && array.Pointer && n) {
      const uint8_t* from = static_cast<const uint8_t*>(array.Pointer);
      // Bytes through the last vertex used, as DrawArraysIndexed counts them; with no indices
      // nothing is copied.
      copy->Data[a].assign(from, from + size_t(last) * StrideOf(array) + ElementSize(array));
      array.Pointer = copy->Data[a].data();
    }
    copy->Arrays[a] = array;
  }
  // The copy is shared by the list's closure and the immediate draw of compile-and-execute.
  L->Compiling->push_back([=] { DrawArrayCopy(mode, copy); });
  if (L->CompileAndExecute) DrawArrayCopy(mode, copy);
}

void EsDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
  // A negative count is GL_INVALID_VALUE; a count of 0 goes on and draws nothing.
  if (count < 0) return SetError(GL_INVALID_VALUE);
  DrawOrRecord(mode, indices, type, size_t(count));
}

void EsDrawArrays(GLenum mode, GLint first, GLsizei count) {
  if (count < 0 || first < 0) return SetError(GL_INVALID_VALUE);
  // Arrays become an indexed draw of consecutive indices: first = 4, count = 3 gives 4, 5, 6.
  std::vector<uint32_t> in(static_cast<size_t>(count));
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint32_t(first) + uint32_t(i);
  DrawOrRecord(mode, in.data(), GL_UNSIGNED_INT, in.size());
}

// ---- fixed-function state

void EsEnable(GLenum cap) {
  // Touch draws what was batched under the old setting before the flag changes.
  ORVA_RECORD(EsEnable(cap));
  Touch();
  L->S.Flags |= FlagOf(cap);
}
void EsDisable(GLenum cap) {
  ORVA_RECORD(EsDisable(cap));
  Touch();
  L->S.Flags &= ~FlagOf(cap);
}
// Not recorded: a query answers at once from the current state.
GLboolean EsIsEnabled(GLenum cap) { return (L->S.Flags & FlagOf(cap)) ? GL_TRUE : GL_FALSE; }

// The state setters: record, draw what is batched, set.
#define ORVA_SETTER(name, params, args, body) \
  void Es##name params {                      \
    ORVA_RECORD(Es##name args);               \
    Touch();                                  \
    body;                                     \
  }
// Each setter below records its call, flushes the batch and marks state and uniforms dirty, then
// sets its fields; LineWidth and PointSize take 1 for a value that is not positive.
ORVA_SETTER(ShadeModel, (GLenum mode), (mode), L->S.Lighting.ShadeModel = mode)
ORVA_SETTER(BlendFunc, (GLenum s, GLenum d), (s, d), (L->S.Buffers.BlendSource = s, L->S.Buffers.BlendDest = d))
ORVA_SETTER(AlphaFunc, (GLenum f, GLclampf r), (f, r), (L->S.Buffers.AlphaFunc = f, L->S.Buffers.AlphaRef = r))
ORVA_SETTER(DepthFunc, (GLenum f), (f), L->S.Buffers.DepthFunc = f)
ORVA_SETTER(DepthMask, (GLboolean m), (m), L->S.Buffers.DepthMask = m)
ORVA_SETTER(ClearDepth, (GLclampd d), (d), L->S.Buffers.ClearDepth = float(d))
ORVA_SETTER(ClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), (r, g, b, a),
            (L->S.Buffers.ClearColor[0] = r, L->S.Buffers.ClearColor[1] = g, L->S.Buffers.ClearColor[2] = b,
             L->S.Buffers.ClearColor[3] = a))
ORVA_SETTER(ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a),
            (L->S.Buffers.ColorMask[0] = r, L->S.Buffers.ColorMask[1] = g, L->S.Buffers.ColorMask[2] = b,
             L->S.Buffers.ColorMask[3] = a))
ORVA_SETTER(CullFace, (GLenum m), (m), L->S.Polygon.CullFace = m)
ORVA_SETTER(FrontFace, (GLenum m), (m), L->S.Polygon.FrontFace = m)
ORVA_SETTER(PolygonOffset, (GLfloat f, GLfloat u), (f, u), (L->S.Polygon.OffsetFactor = f, L->S.Polygon.OffsetUnits = u))
ORVA_SETTER(LineWidth, (GLfloat w), (w), L->S.LineWidth = w > 0 ? w : 1)
ORVA_SETTER(PointSize, (GLfloat s), (s), L->S.PointSize = s > 0 ? s : 1)
ORVA_SETTER(Viewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h),
            (L->S.Viewport[0] = x, L->S.Viewport[1] = y, L->S.Viewport[2] = w, L->S.Viewport[3] = h))
ORVA_SETTER(Scissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h),
            (L->S.Scissor[0] = x, L->S.Scissor[1] = y, L->S.Scissor[2] = w, L->S.Scissor[3] = h))
ORVA_SETTER(ColorMaterial, (GLenum face, GLenum mode), (face, mode), ((void)face, L->S.Lighting.ColorMaterialMode = mode))
#undef ORVA_SETTER

void EsPolygonMode(GLenum face, GLenum mode) {
  ORVA_RECORD(EsPolygonMode(face, mode));
  Touch();
  // GL_FRONT sets the front mode, GL_BACK the back mode, GL_FRONT_AND_BACK both.
  if (face != GL_BACK) L->S.Polygon.FrontMode = mode;
  if (face != GL_FRONT) L->S.Polygon.BackMode = mode;
}

void Copy4(float* to, const float* from) { std::memcpy(to, from, 4 * sizeof(float)); }

// Values arrive by value so a recorded call keeps them; GL_SHININESS uses only v[0].
void EsMaterial4(GLenum face, GLenum pname, std::array<float, 4> v) {
  ORVA_RECORD(EsMaterial4(face, pname, v));
  Touch();
  if (face == GL_BACK) return;  // one-sided lighting reads the front material only
  TLighting& l = L->S.Lighting;
  switch (pname) {
    case GL_AMBIENT: Copy4(l.Ambient, v.data()); break;
    case GL_DIFFUSE: Copy4(l.Diffuse, v.data()); break;
    case GL_AMBIENT_AND_DIFFUSE: Copy4(l.Ambient, v.data()), Copy4(l.Diffuse, v.data()); break;
    case GL_SPECULAR: Copy4(l.Specular, v.data()); break;
    case GL_EMISSION: Copy4(l.Emission, v.data()); break;
    case GL_SHININESS: l.Shininess = v[0]; break;
    default: SetError(GL_INVALID_ENUM);
  }
}
// Copies n values from p and pads with zeros to four, so single-value parameters read only one
// float from the caller.
std::array<float, 4> Four(const GLfloat* p, int n) {
  std::array<float, 4> v = {0, 0, 0, 0};
  for (int i = 0; i < n; ++i) v[size_t(i)] = p[i];
  return v;
}
// Shininess reads one float from the caller, every other parameter four.
void EsMaterialfv(GLenum face, GLenum pname, const GLfloat* p) { EsMaterial4(face, pname, Four(p, pname == GL_SHININESS ? 1 : 4)); }
void EsMaterialf(GLenum face, GLenum pname, GLfloat p) { EsMaterial4(face, pname, {p, 0, 0, 0}); }
void EsMateriali(GLenum face, GLenum pname, GLint p) { EsMaterial4(face, pname, {float(p), 0, 0, 0}); }

void EsLightModel4(GLenum pname, std::array<float, 4> v) {
  ORVA_RECORD(EsLightModel4(pname, v));
  Touch();
  // Any other light-model parameter is accepted and ignored.
  if (pname == GL_LIGHT_MODEL_AMBIENT) Copy4(L->S.Lighting.SceneAmbient, v.data());
}
void EsLightModelfv(GLenum pname, const GLfloat* p) { EsLightModel4(pname, Four(p, pname == GL_LIGHT_MODEL_AMBIENT ? 4 : 1)); }

void EsLight4(GLenum light, GLenum pname, std::array<float, 4> v) {
  ORVA_RECORD(EsLight4(light, pname, v));
  Touch();
  if (light != GL_LIGHT0) return;  // the layer lights with light 0 only
  TLighting& l = L->S.Lighting;
  switch (pname) {
    case GL_AMBIENT: Copy4(l.LightAmbient, v.data()); break;
    case GL_DIFFUSE: Copy4(l.LightDiffuse, v.data()); break;
    case GL_SPECULAR: Copy4(l.LightSpecular, v.data()); break;
    case GL_POSITION: {
      // Taken into eye space by the model-view matrix of the moment; a light at infinity only.
      float eye[4];
      // Uses the model-view top at the moment the call runs, so a recorded GL_POSITION is
      // transformed by the matrix current at replay; (0, 0, 1, 0) under the identity stays (0, 0,
      // 1), and a zero-length result stays unnormalized.
      Transform(TopMatrix(0), v.data(), eye);
      float length = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
      if (length > 0) eye[0] /= length, eye[1] /= length, eye[2] /= length;
      Copy4(l.LightDirection, eye);
      break;
    }
    default: break;
  }
}
void EsLightfv(GLenum light, GLenum pname, const GLfloat* p) { EsLight4(light, pname, Four(p, 4)); }

void EsTexEnvi(GLenum target, GLenum pname, GLint param) {
  ORVA_RECORD(EsTexEnvi(target, pname, param));
  Touch();
  // Only the environment mode is kept; other targets and parameters are ignored.
  if (target == GL_TEXTURE_ENV && pname == GL_TEXTURE_ENV_MODE) L->S.Texture.EnvMode = GLenum(param);
}
void EsTexGeni(GLenum coord, GLenum pname, GLint param) {
  ORVA_RECORD(EsTexGeni(coord, pname, param));
  Touch();
  // Only the generation mode is stored; with generation on, the shader takes x and y of the
  // position through the texture matrix.
  if (pname != GL_TEXTURE_GEN_MODE) return;
  if (coord == GL_S) L->S.Texture.GenModeS = GLenum(param);
  if (coord == GL_T) L->S.Texture.GenModeT = GLenum(param);
}
// Hints change nothing here.
void EsHint(GLenum, GLenum) {}

// Alignment lives in the layer only, for the conversions to and from RGBA; ES itself is given 4,
// or 1 for bitmaps. Not recorded, as client state, and values other than 1, 2, 4 and 8 are
// GL_INVALID_VALUE.
void EsPixelStorei(GLenum pname, GLint param) {
  if (param != 1 && param != 2 && param != 4 && param != 8) return SetError(GL_INVALID_VALUE);
  if (pname == GL_UNPACK_ALIGNMENT) L->UnpackAlignment = param;
  if (pname == GL_PACK_ALIGNMENT) L->PackAlignment = param;
}

void EsClear(GLbitfield mask) {
  ORVA_RECORD(EsClear(mask));
  Touch();
  // Touch marks the state dirty so ApplyState sends the scissor, colour mask and depth mask, which
  // limit what ES clears.
  ApplyState();
  const TBuffers& b = L->S.Buffers;
  es.ClearColor(b.ClearColor[0], b.ClearColor[1], b.ClearColor[2], b.ClearColor[3]);
  es.ClearDepthf(b.ClearDepth);
  // Only the colour, depth and stencil bits are passed on; any other bit is dropped.
  es.Clear(mask & (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
}

void EsFlush() {
  FlushBatch();
  // ES is left alone when the layer never made its objects, since its table is then empty.
  if (L->Ready) es.Flush();
}
void EsFinish() {
  FlushBatch();
  if (L->Ready) es.Finish();
}
void EsReadBuffer(GLenum) {}  // ES reads the back buffer of a double-buffered window, as the engine does

// ---- display lists

GLuint EsGenLists(GLsizei range) {
  // A range that is not positive gives 0, the answer for no lists.
  if (range <= 0) return 0;
  GLuint base = L->NextList;
  // A range that would wrap the 32-bit names gives 0 and reserves nothing. Example: NextList 1 and
  // range 3 answer 1, reserve 1, 2 and 3, and leave NextList at 4.
  if (base + GLuint(range) < base) return 0;
  L->NextList += GLuint(range);
  for (GLsizei i = 0; i < range; ++i) L->Lists[base + GLuint(i)];
  return base;
}

TList Pending;  // the list being compiled; it replaces the old one at EndList

void EsNewList(GLuint list, GLenum mode) {
  // Name 0 is never a list, and a second NewList before EndList is GL_INVALID_OPERATION.
  if (list == 0) return SetError(GL_INVALID_VALUE);
  if (L->Compiling) return SetError(GL_INVALID_OPERATION);
  Pending.clear();
  L->Compiling = &Pending;
  L->CompilingName = list;
  L->CompileAndExecute = mode == GL_COMPILE_AND_EXECUTE;
}

void EsEndList() {
  if (!L->Compiling) return SetError(GL_INVALID_OPERATION);
  // The old contents are replaced only now, so calls of this list made while it compiles still
  // reach its previous contents.
  L->Lists[L->CompilingName] = std::move(Pending);
  Pending.clear();
  L->Compiling = nullptr;
}

void EsCallList(GLuint list) {
  // The call itself is recorded, so the list is looked up by name when the outer list is replayed.
  ORVA_RECORD(EsCallList(list));
  auto it = L->Lists.find(list);
  // OpenGL's nesting limit: a list that calls itself ends there.
  if (it == L->Lists.end() || L->Replaying >= 64) return;
  ++L->Replaying;
  const TList& calls = it->second;
  for (size_t i = 0; i < calls.size(); ++i) calls[i]();
  --L->Replaying;
}

void EsDeleteLists(GLuint list, GLsizei range) {
  // erase skips names that are not lists, and a range that is not positive deletes nothing.
  for (GLsizei i = 0; i < range; ++i) L->Lists.erase(list + GLuint(i));
}

// ---- textures

void EsGenTextures(GLsizei n, GLuint* names) {
  // Names come from ES, so its table must be filled first; each name gets an empty record that
  // later binds and queries find.
  MakeReady();
  es.GenTextures(n, names);
  for (GLsizei i = 0; i < n; ++i) L->Textures[names[i]];
}

void EsDeleteTextures(GLsizei n, const GLuint* names) {
  // Touch first: batched vertices may still sample a texture about to go.
  Touch();
  MakeReady();
  for (GLsizei i = 0; i < n; ++i) {
    // Name 0 is skipped by the layer; ES still receives the whole array.
    if (names[i] == 0) continue;
    L->Textures.erase(names[i]);
    if (L->S.Texture.Bound == names[i]) L->S.Texture.Bound = 0;
    // ES unbinds a deleted texture itself, so the layer's copy follows it to 0.
    if (L->EsBoundTexture == names[i]) L->EsBoundTexture = 0;
  }
  es.DeleteTextures(n, names);
}

void EsBindTexture(GLenum target, GLuint name) {
  // Recorded, as in OpenGL; only GL_TEXTURE_2D is accepted.
  ORVA_RECORD(EsBindTexture(target, name));
  if (target != GL_TEXTURE_2D) return SetError(GL_INVALID_ENUM);
  // Binding the name already bound does not flush the batch.
  if (L->S.Texture.Bound == name) return;
  Touch();
  L->S.Texture.Bound = name;
  // A name first seen here gets an empty record, so it has no size until EsTexImage2D.
  L->Textures[name];
}

// OpenGL's float to 8-bit conversion: clamped, then rounded to the nearest (NaN gives 0).
uint8_t FloatToByte(float f) {
  // The test is written so NaN fails it and gives 0; 0.5 gives lrintf(127.5) = 128 under the
  // default round-to-nearest-even.
  if (!(f > 0)) return 0;
  if (f >= 1) return 255;
  return uint8_t(std::lrintf(f * 255.0f));
}

// The source pixels as tightly packed RGBA bytes: byte and float sources, RGBA, RGB, luminance
// and alpha, rows at the unpack alignment.
bool ToRgba(GLsizei w, GLsizei h, GLenum format, GLenum type, const void* pixels, std::vector<uint8_t>* out) {
  // Components per pixel: 4 for RGBA, 3 for RGB, 2 for luminance-alpha, 1 for luminance or alpha.
  int channels = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : format == GL_LUMINANCE_ALPHA ? 2 : 1;
  if (format != GL_RGBA && format != GL_RGB && format != GL_LUMINANCE && format != GL_LUMINANCE_ALPHA && format != GL_ALPHA)
    return false;
  if (type != GL_UNSIGNED_BYTE && type != GL_FLOAT) return false;
  // The output is sized and zeroed first, so null pixels give a black, transparent image of the
  // right size.
  out->assign(size_t(w) * size_t(h) * 4, 0);
  if (!pixels) return true;
  size_t component = type == GL_FLOAT ? 4 : 1, align = size_t(L->UnpackAlignment);
  // Source rows are padded to the unpack alignment: 5 RGB byte pixels take 15 bytes and are
  // stepped over as 16 at alignment 4.
  size_t row = (size_t(w) * channels * component + align - 1) / align * align;
  for (GLsizei y = 0; y < h; ++y) {
    const uint8_t* from = static_cast<const uint8_t*>(pixels) + size_t(y) * row;
    uint8_t* to = out->data() + size_t(y) * size_t(w) * 4;
    for (GLsizei x = 0; x < w; ++x, to += 4) {
      // Channels the format lacks stay 0, and alpha stays 255.
      uint8_t c[4] = {0, 0, 0, 255};
      for (int k = 0; k < channels; ++k) {
        const uint8_t* p = from + (size_t(x) * channels + k) * component;
        if (type == GL_FLOAT) {
          float f;
          std::memcpy(&f, p, 4);
          c[k] = FloatToByte(f);
        } else {
          c[k] = *p;
        }
      }
      if (format == GL_LUMINANCE) c[1] = c[2] = c[0];
      // Luminance spreads to red, green and blue; luminance-alpha also moves its second value to
      // alpha; alpha alone gives black with that alpha.
      if (format == GL_LUMINANCE_ALPHA) c[3] = c[1], c[1] = c[2] = c[0];
      if (format == GL_ALPHA) c[3] = c[0], c[0] = c[1] = c[2] = 0;
      std::memcpy(to, c, 4);
    }
  }
  return true;
}

// Not recorded into lists. The image is converted to RGBA bytes and stored in ES as GL_RGBA8
// whatever format is asked for; the internal format is only remembered for queries.
void EsTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h, GLint border, GLenum format,
                  GLenum type, const GLvoid* pixels) {
  // Only the base level is kept: the engine's textures sample it alone.
  if (target != GL_TEXTURE_2D || level != 0 || border != 0 || w < 0 || h < 0) return SetError(GL_INVALID_VALUE);
  Touch();
  std::vector<uint8_t> rgba;
  if (!ToRgba(w, h, format, type, pixels, &rgba)) return SetError(GL_INVALID_ENUM);
  MakeReady();
  BindEsTexture(L->S.Texture.Bound);
  // The converted rows are tightly packed at 4 bytes a pixel, so alignment 4 fits them and undoes
  // the 1 DrawBitmap sets.
  es.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  es.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // The size is recorded for the bound name, which makes it usable by TextureUsable once nonzero.
  TTextureInfo& info = L->Textures[L->S.Texture.Bound];
  info.Width = w, info.Height = h, info.InternalFormat = internalFormat;
}

void EsTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,
                     const GLvoid* pixels) {
  // Converted like a full image, then written at x, y of the bound texture.
  if (target != GL_TEXTURE_2D || level != 0 || w < 0 || h < 0) return SetError(GL_INVALID_VALUE);
  Touch();
  std::vector<uint8_t> rgba;
  if (!ToRgba(w, h, format, type, pixels, &rgba)) return SetError(GL_INVALID_ENUM);
  MakeReady();
  BindEsTexture(L->S.Texture.Bound);
  es.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  es.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

void EsTexParameteri(GLenum target, GLenum pname, GLint param) {
  ORVA_RECORD(EsTexParameteri(target, pname, param));
  // Mipmaps are never sampled (the engine's filters are linear or nearest), so the generation
  // switch has nothing to do; GL_CLAMP becomes clamp to the edge, which is the same texel
  // for the nearest filter the engine clamps with.
  if (pname == GL_GENERATE_MIPMAP) return;
  if (param == GL_CLAMP) param = GL_CLAMP_TO_EDGE;
  Touch();
  MakeReady();
  // ES sets parameters on its bound texture, so the layer's binding is put in place first.
  BindEsTexture(L->S.Texture.Bound);
  es.TexParameteri(target, pname, param);
}

void EsCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei w,
                         GLsizei h) {
  ORVA_RECORD(EsCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, w, h));
  Touch();
  // ApplyState binds the target texture in ES before the copy.
  ApplyState();
  es.CopyTexSubImage2D(target, level, xoffset, yoffset, x, y, w, h);
}

// RGBA bytes, rows bottom first, written out in the format, type and pack alignment asked for.
void FromRgba(const uint8_t* rgba, GLsizei w, GLsizei h, GLenum format, GLenum type, void* out) {
  // Components written: 4 for RGBA, 3 for RGB, 1 for any single channel; first is the RGBA channel
  // a single-channel format reads.
  int channels = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 1;
  int first = format == GL_GREEN ? 1 : format == GL_BLUE ? 2 : format == GL_ALPHA ? 3 : 0;
  size_t component = type == GL_FLOAT ? 4 : 1, align = size_t(L->PackAlignment);
  // Rows padded to the pack alignment: 3 RGB float pixels take 36 bytes, already a multiple of 4.
  size_t row = (size_t(w) * channels * component + align - 1) / align * align;
  for (GLsizei y = 0; y < h; ++y) {
    uint8_t* to = static_cast<uint8_t*>(out) + size_t(y) * row;
    const uint8_t* from = rgba + size_t(y) * size_t(w) * 4;
    for (GLsizei x = 0; x < w; ++x)
      for (int k = 0; k < channels; ++k) {
        uint8_t value = from[size_t(x) * 4 + size_t(first + k)];
        if (type == GL_FLOAT) {
          float f = value / 255.0f;
          std::memcpy(to + (size_t(x) * channels + k) * 4, &f, 4);
        } else {
          to[size_t(x) * channels + k] = value;
        }
      }
  }
}

void EsReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLvoid* pixels) {
  if (w < 0 || h < 0) return SetError(GL_INVALID_VALUE);
  Touch();
  MakeReady();
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  // ES reads tightly packed RGBA bytes; FromRgba then applies the caller's format, type and
  // alignment.
  es.PixelStorei(GL_PACK_ALIGNMENT, 4);
  es.ReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  FromRgba(rgba.data(), w, h, format, type, pixels);
}

// ES has no way to read a texture but through a framebuffer that holds it.
void EsGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels) {
  auto it = L->Textures.find(L->S.Texture.Bound);
  // Needs a known texture bound; its recorded size decides how much is read.
  if (target != GL_TEXTURE_2D || level != 0 || it == L->Textures.end()) return SetError(GL_INVALID_OPERATION);
  Touch();
  MakeReady();
  GLsizei w = it->second.Width, h = it->second.Height;
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  GLuint framebuffer = 0;
  es.GenFramebuffers(1, &framebuffer);
  // The framebuffer lives only for this read; binding 0 afterwards returns drawing to the window.
  es.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  es.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, L->S.Texture.Bound, 0);
  es.PixelStorei(GL_PACK_ALIGNMENT, 4);
  es.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  es.BindFramebuffer(GL_FRAMEBUFFER, 0);
  es.DeleteFramebuffers(1, &framebuffer);
  FromRgba(rgba.data(), w, h, format, type, pixels);
}

void EsGetTexLevelParameteriv(GLenum, GLint level, GLenum pname, GLint* params) {
  auto it = L->Textures.find(L->S.Texture.Bound);
  // An unknown texture or a level other than 0 reports the defaults: size 0, internal format 4.
  const TTextureInfo info = it != L->Textures.end() && level == 0 ? it->second : TTextureInfo{};
  if (pname == GL_TEXTURE_WIDTH) *params = info.Width;
  if (pname == GL_TEXTURE_HEIGHT) *params = info.Height;
  if (pname == GL_TEXTURE_INTERNAL_FORMAT) *params = info.InternalFormat;
}

// ---- bitmaps and the raster position

void EsRasterPos2f(GLfloat x, GLfloat y) {
  // Recorded. The point goes through model-view and then projection, like a vertex.
  ORVA_RECORD(EsRasterPos2f(x, y));
  TCurrent& c = L->S.Current;
  const float object[4] = {x, y, 0, 1};
  float eye[4], clip[4];
  Transform(TopMatrix(0), object, eye);
  Transform(TopMatrix(1), eye, clip);
  float w = clip[3];
  // Valid only inside the clip volume with positive w: |x|, |y| and |z| each at most w.
  c.RasterValid = w > 0 && std::fabs(clip[0]) <= w && std::fabs(clip[1]) <= w && std::fabs(clip[2]) <= w;
  if (!c.RasterValid) return;
  const GLint* v = L->S.Viewport;
  // Window coordinates from the viewport: with viewport (0, 0, 640, 480), x / w = 0.5 gives 0.5 *
  // 320 + 320 = 480; depth maps -1..1 to 0..1.
  c.RasterPos[0] = (clip[0] / w) * (v[2] / 2.0f) + (v[0] + v[2] / 2.0f);
  c.RasterPos[1] = (clip[1] / w) * (v[3] / 2.0f) + (v[1] + v[3] / 2.0f);
  c.RasterPos[2] = (clip[2] / w) * 0.5f + 0.5f;
  c.RasterPos[3] = w;
  // The engine places its bitmaps with lighting off: the raster colour is the current colour.
  Copy4(c.RasterColor, c.Color);
}

// Draws one bitmap at the raster position and then moves the position; the move happens whenever
// the position is valid, even with nothing to draw.
void DrawBitmap(GLsizei w, GLsizei h, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                const std::vector<uint8_t>& bytes) {
  TCurrent& c = L->S.Current;
  if (!c.RasterValid) return;
  // A position advanced far off any window draws nothing (and stays within an int).
  const float offLimit = 1.0e8f;
  bool onWindow = std::fabs(c.RasterPos[0]) < offLimit && std::fabs(c.RasterPos[1]) < offLimit &&
                  L->S.Viewport[2] > 0 && L->S.Viewport[3] > 0;
  if (w > 0 && h > 0 && !bytes.empty() && onWindow) {
    Touch();
    ApplyState();
    // The pixels whose corner lies at the raster position less the origin, as OpenGL rounds it.
    const float epsilon = 0.0001f;
    // Example: raster x 10.0 and xorig 2.5 give floor(7.5001) = 7; the epsilon keeps a position
    // just under a whole number from landing a pixel low.
    int x0 = int(std::floor(c.RasterPos[0] + epsilon - xorig));
    int y0 = int(std::floor(c.RasterPos[1] + epsilon - yorig));
    if (!L->BitmapProgram) {
      L->BitmapProgram = LinkProgram("", BitmapVertexShader, BitmapFragmentShader);
      const char* names[] = {"uTexture", "uOrigin", "uColor"};
      for (int i = 0; i < 3; ++i) L->BitmapUniforms[i] = es.GetUniformLocation(L->BitmapProgram, names[i]);
    }
    es.UseProgram(L->BitmapProgram);
    // The bitmap program replaces the current one, so -1 makes the next draw call UseProgram
    // again.
    L->CurrentProgram = -1;
    // The layer now records the bitmap texture as bound in ES, so ApplyState binds the user's
    // texture again before the next draw.
    BindEsTexture(L->BitmapTexture);
    // One byte a pixel with unpadded rows.
    es.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    es.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, bytes.data());
    es.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    es.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GLint origin[4] = {x0, y0, 0, 0};
    es.Uniform1i(L->BitmapUniforms[0], 0);
    es.Uniform4iv(L->BitmapUniforms[1], 1, origin);
    es.Uniform4fv(L->BitmapUniforms[2], 1, c.RasterColor);
    const GLint* v = L->S.Viewport;
    // The quad covers exactly the bitmap's pixels in the viewport's normalized device coordinates:
    // left = (x0 - vx) / vw * 2 - 1.
    float left = float(x0 - v[0]) / float(v[2]) * 2 - 1, right = float(x0 + w - v[0]) / float(v[2]) * 2 - 1;
    float bottom = float(y0 - v[1]) / float(v[3]) * 2 - 1, top = float(y0 + h - v[1]) / float(v[3]) * 2 - 1;
    // The raster depth goes back from 0..1 to -1..1 so the depth test sees the bitmap at the
    // raster position's depth.
    float z = c.RasterPos[2] * 2 - 1;
    const float quad[12] = {left, bottom, z, right, bottom, z, right, top, z, left, top, z};
    es.EnableVertexAttribArray(0);
    es.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, StreamVertices(quad, sizeof quad));
    // The bitmap shader reads only the position attribute.
    for (GLuint a = 1; a < 4; ++a) es.DisableVertexAttribArray(a);
    DrawIndices(GL_TRIANGLES, {0, 1, 2, 0, 2, 3});
  }
  c.RasterPos[0] += xmove;
  c.RasterPos[1] += ymove;
}

void EsBitmap(GLsizei w, GLsizei h, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove, const GLubyte* bits) {
  // One byte a pixel, bottom row first; the bits are read now, as a list compiles them.
  std::vector<uint8_t> bytes;
  if (w > 0 && h > 0 && bits) {
    size_t align = size_t(L->UnpackAlignment);
    // Source rows hold one bit a pixel, rounded up to whole bytes and then to the unpack
    // alignment: w = 10 needs 2 bytes, padded to 4 at alignment 4.
    size_t row = (size_t(w) + 7) / 8;
    row = (row + align - 1) / align * align;
    bytes.resize(size_t(w) * size_t(h));
    // Bit 7 of each byte is the leftmost of its pixels; a set bit becomes 255, a clear one 0.
    for (GLsizei y = 0; y < h; ++y)
      for (GLsizei x = 0; x < w; ++x)
        bytes[size_t(y) * size_t(w) + size_t(x)] = (bits[size_t(y) * row + size_t(x) / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
  }
  // Shared so the recorded closure holds the bytes without another copy.
  auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  // The list records DrawBitmap with the converted bytes, so a replay never reads the caller's
  // bits again.
  ORVA_RECORD(DrawBitmap(w, h, xorig, yorig, xmove, ymove, *shared));
  DrawBitmap(w, h, xorig, yorig, xmove, ymove, *shared);
}

// ---- attribute stack

void EsPushAttrib(GLbitfield mask) {
  ORVA_RECORD(EsPushAttrib(mask));
  // With AttribDepth entries already saved, a push is GL_STACK_OVERFLOW.
  if (L->AttribStack.size() >= AttribDepth) return SetError(GL_STACK_OVERFLOW);
  // The whole state is saved whatever the mask; the mask is applied on pop.
  L->AttribStack.push_back({mask, L->S});
}

void EsPopAttrib() {
  ORVA_RECORD(EsPopAttrib());
  if (L->AttribStack.empty()) return SetError(GL_STACK_UNDERFLOW);
  Touch();
  // Copied before pop_back, which destroys the element.
  const TSavedAttrib saved = L->AttribStack.back();
  L->AttribStack.pop_back();
  GLbitfield m = saved.Mask;
  const TState& from = saved.State;
  TState& to = L->S;
  uint32_t flags = 0;  // the enable flags the popped groups hold
  if (m & GL_CURRENT_BIT) to.Current = from.Current;
  // Each group restores its fields and marks the enable flags that belong to it.
  if (m & GL_LIGHTING_BIT) to.Lighting = from.Lighting, flags |= FlagLighting | FlagLight0 | FlagColorMaterial;
  if (m & GL_POLYGON_BIT) to.Polygon = from.Polygon, flags |= FlagCullFace | FlagPolygonOffsetFill;
  if (m & GL_COLOR_BUFFER_BIT) {
    to.Buffers.BlendSource = from.Buffers.BlendSource, to.Buffers.BlendDest = from.Buffers.BlendDest;
    to.Buffers.AlphaFunc = from.Buffers.AlphaFunc, to.Buffers.AlphaRef = from.Buffers.AlphaRef;
    std::memcpy(to.Buffers.ColorMask, from.Buffers.ColorMask, sizeof to.Buffers.ColorMask);
    Copy4(to.Buffers.ClearColor, from.Buffers.ClearColor);
    flags |= FlagBlend | FlagAlphaTest | FlagDither;
  }
  if (m & GL_DEPTH_BUFFER_BIT) {
    to.Buffers.DepthFunc = from.Buffers.DepthFunc, to.Buffers.DepthMask = from.Buffers.DepthMask;
    to.Buffers.ClearDepth = from.Buffers.ClearDepth;
    flags |= FlagDepthTest;
  }
  if (m & GL_TEXTURE_BIT) to.Texture = from.Texture, flags |= FlagTexture2D | FlagTexGenS | FlagTexGenT;
  if (m & GL_TRANSFORM_BIT) to.MatrixMode = from.MatrixMode, flags |= FlagNormalize;
  if (m & GL_VIEWPORT_BIT) std::memcpy(to.Viewport, from.Viewport, sizeof to.Viewport);
  if (m & GL_SCISSOR_BIT) std::memcpy(to.Scissor, from.Scissor, sizeof to.Scissor), flags |= FlagScissor;
  if (m & GL_LINE_BIT) to.LineWidth = from.LineWidth;
  if (m & GL_POINT_BIT) to.PointSize = from.PointSize;
  // GL_ENABLE_BIT restores every flag.
  if (m & GL_ENABLE_BIT) flags = ~0u;
  // Flags outside the popped groups keep their current values: popping GL_DEPTH_BUFFER_BIT alone
  // restores only FlagDepthTest.
  to.Flags = (to.Flags & ~flags) | (from.Flags & flags);
  // A texture deleted while it was saved is not brought back.
  if (to.Texture.Bound && !L->Textures.count(to.Texture.Bound)) to.Texture.Bound = 0;
}

// ---- queries

GLenum EsGetError() {
  // The layer's own error is answered first and cleared; ES is asked only when the layer has none,
  // and only once its table is filled.
  GLenum error = L->Error;
  L->Error = GL_NO_ERROR;
  if (error == GL_NO_ERROR && L->Ready) error = es.GetError();
  return error;
}

const GLubyte* EsGetString(GLenum name) {
  // The strings are ES's own.
  MakeReady();
  return es.GetString(name);
}

// Answers the values of the state the layer keeps; false for anything ES itself knows.
bool QueryFloats(GLenum pname, float* out) {
  // Float state is answered first, then integer state converted to float; false sends the query on
  // to ES.
  const TState& s = L->S;
  auto copy = [&](const float* from, int n) { std::memcpy(out, from, size_t(n) * sizeof(float)); };
  switch (pname) {
    case GL_MODELVIEW_MATRIX: copy(TopMatrix(0), 16); return true;
    case GL_PROJECTION_MATRIX: copy(TopMatrix(1), 16); return true;
    case GL_TEXTURE_MATRIX: copy(TopMatrix(2), 16); return true;
    case GL_CURRENT_RASTER_POSITION: copy(s.Current.RasterPos, 4); return true;
    case GL_CURRENT_RASTER_COLOR: copy(s.Current.RasterColor, 4); return true;
    case GL_CURRENT_COLOR: copy(s.Current.Color, 4); return true;
    case GL_CURRENT_NORMAL: copy(s.Current.Normal, 3); return true;
    // The texture coordinate is answered with r 0 and q 1.
    case GL_CURRENT_TEXTURE_COORDS: copy(s.Current.TexCoord, 2), out[2] = 0, out[3] = 1; return true;
    case GL_COLOR_CLEAR_VALUE: copy(s.Buffers.ClearColor, 4); return true;
    case GL_LIGHT_MODEL_AMBIENT: copy(s.Lighting.SceneAmbient, 4); return true;
    case GL_LINE_WIDTH: *out = s.LineWidth; return true;
    case GL_POINT_SIZE: *out = s.PointSize; return true;
    case GL_DEPTH_CLEAR_VALUE: *out = s.Buffers.ClearDepth; return true;
    default: break;
  }
  GLint ints[4];
  auto give = [&](std::initializer_list<GLint> values) {
    int i = 0;
    for (GLint v : values) out[i++] = float(v);
  };
  switch (pname) {
    case GL_VIEWPORT: give({s.Viewport[0], s.Viewport[1], s.Viewport[2], s.Viewport[3]}); return true;
    case GL_SCISSOR_BOX: give({s.Scissor[0], s.Scissor[1], s.Scissor[2], s.Scissor[3]}); return true;
    case GL_MATRIX_MODE: give({GLint(s.MatrixMode)}); return true;
    case GL_POLYGON_MODE: give({GLint(s.Polygon.FrontMode), GLint(s.Polygon.BackMode)}); return true;
    case GL_SHADE_MODEL: give({GLint(s.Lighting.ShadeModel)}); return true;
    case GL_DEPTH_FUNC: give({GLint(s.Buffers.DepthFunc)}); return true;
    case GL_DEPTH_WRITEMASK: give({s.Buffers.DepthMask}); return true;
    case GL_BLEND_SRC: give({GLint(s.Buffers.BlendSource)}); return true;
    case GL_BLEND_DST: give({GLint(s.Buffers.BlendDest)}); return true;
    case GL_CULL_FACE_MODE: give({GLint(s.Polygon.CullFace)}); return true;
    case GL_TEXTURE_BINDING_2D: give({GLint(s.Texture.Bound)}); return true;
    case GL_UNPACK_ALIGNMENT: give({L->UnpackAlignment}); return true;
    case GL_PACK_ALIGNMENT: give({L->PackAlignment}); return true;
    case GL_CURRENT_RASTER_POSITION_VALID: give({s.Current.RasterValid}); return true;
    // Depth counts levels, so the bottom level alone is 1.
    case GL_MODELVIEW_STACK_DEPTH: give({L->Top[0] + 1}); return true;
    case GL_PROJECTION_STACK_DEPTH: give({L->Top[1] + 1}); return true;
    case GL_TEXTURE_STACK_DEPTH: give({L->Top[2] + 1}); return true;
    case GL_ATTRIB_STACK_DEPTH: give({GLint(L->AttribStack.size())}); return true;
    case GL_MAX_ATTRIB_STACK_DEPTH: give({AttribDepth}); return true;
    case GL_MAX_MODELVIEW_STACK_DEPTH:
    case GL_MAX_PROJECTION_STACK_DEPTH:
    case GL_MAX_TEXTURE_STACK_DEPTH: give({MatrixDepth}); return true;
    // The list being compiled, or 0 outside compilation.
    case GL_LIST_INDEX: give({L->Compiling ? GLint(L->CompilingName) : 0}); return true;
    case GL_TEXTURE_ENV_MODE: give({GLint(s.Texture.EnvMode)}); return true;
    default: (void)ints; return false;
  }
}

// State the layer keeps is answered by it; anything else comes from ES, made ready first.
void EsGetFloatv(GLenum pname, GLfloat* params) {
  if (QueryFloats(pname, params)) return;
  MakeReady();
  es.GetFloatv(pname, params);
}

void EsGetIntegerv(GLenum pname, GLint* params) {
  float values[16];
  if (QueryFloats(pname, values)) {
    // How many values to copy: 2 for the polygon modes, 4 for the boxes and colours listed, 1 for
    // the rest; each float is truncated toward zero.
    int n = pname == GL_POLYGON_MODE ? 2 : (pname == GL_VIEWPORT || pname == GL_SCISSOR_BOX ||
                                            pname == GL_COLOR_CLEAR_VALUE || pname == GL_CURRENT_COLOR)
                                               ? 4
                                               : 1;
    for (int i = 0; i < n; ++i) params[i] = GLint(values[i]);
    return;
  }
  MakeReady();
  es.GetIntegerv(pname, params);
}

// ---- the table

TLayer* NewLayer() {
  // Every stack starts with one identity matrix at level 0; higher levels are filled by pushes.
  auto* layer = new TLayer;
  for (auto& stack : layer->Matrices) Identity(stack[0]);
  return layer;
}

// Each entry name X maps to EsX in the order of the desktop table, so copying EsEntries into gl
// routes every call here.
#define ORVA_GL_ES(ret, name, params) Es##name,
constexpr TGLEntryPoints EsEntries = {ORVA_GL_ENTRY_POINTS(ORVA_GL_ES)};
#undef ORVA_GL_ES

}  // namespace

// Unbinds whatever was bound, makes a fresh layer and installs the Es entries in gl. ES itself is
// not called: its entry points are looked up through loader on the first call that needs the
// context.
void BindOpenGLES(TGLLoader loader, bool clientArrays) {
  UnbindOpenGL();
  delete L;
  L = NewLayer();
  L->ClientArrays = clientArrays;
  Loader = loader;
  gl = EsEntries;
  Bound = true;
}

bool OpenGLESBound() { return Bound; }
bool OpenGLESIncluded() { return true; }

// Test switch read by ApplyProgram's key; the uniforms are marked to be sent again.
void BreakColorMaterialForTest(bool broken) {
  BrokenColorMaterial = broken;
  if (L) L->UniformsDirty = true;
}

// Called by UnbindOpenGL: the layer's objects belonged to the context of its binding.
void UnbindOpenGLES() {
  // Only a bound layer is torn down; ES objects are not deleted here.
  if (!Bound) return;
  Bound = false;
  delete L;
  L = nullptr;
  // Pending may hold closures of a list left open; they are dropped with the layer.
  Pending.clear();
}
