#include "bitmaps/bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gl/gl.h"

ORVA_COMPONENT_DEF(TNuBitmap, TContent)
ORVA_ABSTRACT_COMPONENT_DEF(TBitmapProducer, TContentProducer)

// How drawing into a bitmap works. OpenGL 1.1 can only draw into the window, and a bitmap may be
// larger than the window. All brackets therefore draw into one shared drawing area kept in a
// texture of the largest bitmap size, in tiles of the window's size:
// - BeginRenderTo puts the area's lower-left window-sized part back into the window's corner
//   (so drawing lands on what the previous bracket left there), and lets the caller draw.
// - When the bitmap is larger than the window, what the caller draws is also recorded into
//   display lists, and EndRenderTo replays it once for every further tile, each time with the
//   view shifted so that the tile lies in the window's corner.
// - Every tile is copied into the bitmap's texture and back into the shared area.
// Textures freed while a bracket is open are deleted only after it, since a replay may still
// bind them. The bracket gives the caller back its matrices too, so that a bitmap first built in
// the middle of a frame does not leave the rest of the frame drawn with the bitmap's view.

namespace {

constexpr int32_t TargetSize = 16 << BitmapMaxCode;

struct TBracket {
  TNuBitmap* Bitmap = nullptr;
  int32_t Width = 0, Height = 0;
  bool Recording = false;       // the bitmap needs more than one tile
  bool ListOpen = false;        // a display list of this bracket is being compiled
  std::vector<GLuint> Lists;    // the recorded segments, in order
  int32_t SuspendedOuter = -1;  // the enclosing bracket whose recording this one interrupted
  float Projection[16] = {};    // the caller's matrices, given back when the bracket closes
  float ModelView[16] = {};
};

GLuint TargetTexture = 0;
bool TargetMade = false;
int32_t WindowWidth = 0, WindowHeight = 0;  // taken when the outermost bracket opens
std::vector<TBracket> Brackets;
std::vector<GLuint> DeferredDeletes;

void MakeTarget() {
  if (TargetMade) return;
  gl.PushAttrib(GL_TEXTURE_BIT);
  gl.GenTextures(1, &TargetTexture);
  gl.BindTexture(GL_TEXTURE_2D, TargetTexture);
  std::vector<uint8_t> zeros(size_t(TargetSize) * TargetSize * 4, 0);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.TexImage2D(GL_TEXTURE_2D, 0, 4, TargetSize, TargetSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  gl.PopAttrib();
  TargetMade = true;
}

void LoadOrtho() {
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(-1, 1, -1, 1, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
}

// Copies the shared area's part (x, y, w, h) into the window's lower-left corner, exactly, and
// clears the depth there. Leaves every state as it found it.
void RestoreFromTarget(int32_t x, int32_t y, int32_t w, int32_t h) {
  gl.PushAttrib(GL_ALL_ATTRIB_BITS);
  float textureMatrix[16];
  gl.MatrixMode(GL_TEXTURE);
  gl.GetFloatv(GL_TEXTURE_MATRIX, textureMatrix);
  gl.LoadIdentity();
  gl.MatrixMode(GL_PROJECTION);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.MatrixMode(GL_MODELVIEW);
  gl.PushMatrix();
  gl.LoadIdentity();
  const GLenum off[] = {GL_LIGHTING,      GL_CULL_FACE,       GL_BLEND,           GL_DEPTH_TEST,
                        GL_ALPHA_TEST,    GL_FOG,             GL_STENCIL_TEST,    GL_DITHER,
                        GL_COLOR_LOGIC_OP, GL_TEXTURE_GEN_S,  GL_TEXTURE_GEN_T,   GL_TEXTURE_GEN_R,
                        GL_TEXTURE_GEN_Q, GL_POLYGON_STIPPLE, GL_SCISSOR_TEST};
  for (GLenum cap : off) gl.Disable(cap);
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.Viewport(0, 0, w, h);
  gl.Enable(GL_TEXTURE_2D);
  gl.BindTexture(GL_TEXTURE_2D, TargetTexture);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  float s0 = float(x) / TargetSize, t0 = float(y) / TargetSize;
  float s1 = float(x + w) / TargetSize, t1 = float(y + h) / TargetSize;
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(s0, t0);
  gl.Vertex2f(-1, -1);
  gl.TexCoord2f(s1, t0);
  gl.Vertex2f(1, -1);
  gl.TexCoord2f(s1, t1);
  gl.Vertex2f(1, 1);
  gl.TexCoord2f(s0, t1);
  gl.Vertex2f(-1, 1);
  gl.End();
  gl.Enable(GL_SCISSOR_TEST);
  gl.Scissor(0, 0, w, h);
  gl.DepthMask(GL_TRUE);
  gl.ClearDepth(1.0);
  gl.Clear(GL_DEPTH_BUFFER_BIT);
  gl.MatrixMode(GL_MODELVIEW);
  gl.PopMatrix();
  gl.MatrixMode(GL_PROJECTION);
  gl.PopMatrix();
  gl.MatrixMode(GL_TEXTURE);
  gl.LoadMatrixf(textureMatrix);
  gl.PopAttrib();
}

// The window corner (w x h) becomes part (x, y) of the bitmap's texture and of the shared area.
void CopyTile(const TNuBitmap* bitmap, int32_t x, int32_t y, int32_t w, int32_t h) {
  gl.BindTexture(GL_TEXTURE_2D, bitmap->TextureName);
  gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, x, y, 0, 0, w, h);
  gl.BindTexture(GL_TEXTURE_2D, TargetTexture);
  gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, x, y, 0, 0, w, h);
}

void OpenSegment(TBracket& bracket) {
  GLuint list = gl.GenLists(1);
  bracket.Lists.push_back(list);
  gl.NewList(list, GL_COMPILE_AND_EXECUTE);
  bracket.ListOpen = true;
}

// Closes the innermost bracket's open list, if any, so that work that must not be recorded
// (texture uploads, another bracket) runs outside it. Answers the bracket to resume, or -1.
int32_t SuspendRecording() {
  if (Brackets.empty() || !Brackets.back().ListOpen) return -1;
  gl.EndList();
  Brackets.back().ListOpen = false;
  return int32_t(Brackets.size()) - 1;
}

void ResumeRecording(int32_t index) {
  if (index >= 0 && index < int32_t(Brackets.size())) OpenSegment(Brackets[size_t(index)]);
}

void FlushDeferredDeletes() {
  if (!Brackets.empty()) return;
  for (GLuint name : DeferredDeletes) gl.DeleteTextures(1, &name);
  DeferredDeletes.clear();
}

}  // namespace

// ---- the component

TNuBitmap::~TNuBitmap() { DeleteTexture(this); }


namespace {
// A size code is the power of two of the side: 16 << code pixels.
const TCodeName SizeCodes[] = {{"Size16", 0},  {"Size32", 1},  {"Size64", 2},  {"Size128", 3},
                               {"Size256", 4}, {"Size512", 5}, {"Size1024", 6}};
}  // namespace

void TNuBitmap::DescribeProperties(TNuPropertyList* list) {
  TContent::DescribeProperties(list);
  FindPropertyById(list, 1)->SetRefClass(&TBitmapProducer::Class);
  AddProperty(list, this, &WidthCode, PropByte, "WidthCode")->SetDefaultByte(2)->SetCodes(SizeCodes);
  AddProperty(list, this, &HeightCode, PropByte, "HeightCode")->SetDefaultByte(2)->SetCodes(SizeCodes);
}

void TNuBitmap::Tick() {
  if (!TextureCreated || (Producers && Producers->MemberDirty) || Dirty) BuildTexture(this);
}

void TNuBitmap::AdoptData(TContent* source) {
  // Only a bitmap can give a bitmap its image; anything else pushed is dropped unread.
  if (IsA(source, &TNuBitmap::Class)) {
    TNuBitmap* from = static_cast<TNuBitmap*>(source);
    DeleteTexture(this);
    TextureName = from->TextureName;
    TextureCreated = from->TextureCreated;
    HeightCode = from->HeightCode;
    WidthCode = from->WidthCode;
    PendingPixels = from->PendingPixels;
    PendingFormat = from->PendingFormat;
    PendingType = from->PendingType;
    from->TextureName = 0;
    from->TextureCreated = 0;
  }
  if (source) source->Destroy();
}

// ---- operations

int32_t BitmapWidth(const TNuBitmap* bitmap) {
  return 16 << (bitmap->WidthCode > BitmapMaxCode ? BitmapMaxCode : bitmap->WidthCode);
}

int32_t BitmapHeight(const TNuBitmap* bitmap) {
  return 16 << (bitmap->HeightCode > BitmapMaxCode ? BitmapMaxCode : bitmap->HeightCode);
}

void DeleteTexture(TNuBitmap* bitmap) {
  if (!bitmap->TextureCreated) return;
  bitmap->TextureCreated = 0;
  GLuint name = bitmap->TextureName;
  // The name is forgotten, so that a later delete can never hit a texture that reused it.
  bitmap->TextureName = 0;
  if (name == 0 || !OpenGLBound()) return;
  if (!Brackets.empty())
    DeferredDeletes.push_back(name);
  else
    gl.DeleteTextures(1, &name);
}

void BuildTexture(TNuBitmap* bitmap) {
  int32_t suspended = SuspendRecording();
  DeleteTexture(bitmap);
  if (bitmap->Producers && bitmap->Producers->Count > 0) {
    RebuildContent(bitmap);
  } else {
    int32_t width = BitmapWidth(bitmap), height = BitmapHeight(bitmap);
    gl.GenTextures(1, &bitmap->TextureName);
    gl.BindTexture(GL_TEXTURE_2D, bitmap->TextureName);
    if (bitmap->PendingPixels) {
      gl.TexImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, bitmap->PendingFormat, bitmap->PendingType,
                    bitmap->PendingPixels);
      bitmap->PendingPixels = nullptr;
    } else {
      std::vector<uint8_t> zeros(size_t(width) * size_t(height) * 4, 0);
      gl.TexImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, zeros.data());
    }
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
  }
  bitmap->Dirty = 0;
  if (bitmap->Producers) bitmap->Producers->MemberDirty = false;
  bitmap->TextureCreated = 1;
  ResumeRecording(suspended);
}

void UseBitmap(TNuBitmap* bitmap) {
  if (!bitmap) return;
  if (!bitmap->TextureCreated) BuildTexture(bitmap);
  gl.BindTexture(GL_TEXTURE_2D, bitmap->TextureName);
}

void BeginRenderTo(TNuBitmap* bitmap) {
  if (!bitmap->TextureCreated) BuildTexture(bitmap);
  int32_t suspended = SuspendRecording();
  if (Brackets.empty()) {
    GLint viewport[4] = {0, 0, 0, 0};
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    WindowWidth = viewport[2] > 0 ? viewport[2] : 1;
    WindowHeight = viewport[3] > 0 ? viewport[3] : 1;
  }
  MakeTarget();
  TBracket bracket;
  bracket.Bitmap = bitmap;
  bracket.Width = BitmapWidth(bitmap);
  bracket.Height = BitmapHeight(bitmap);
  bracket.Recording = bracket.Width > WindowWidth || bracket.Height > WindowHeight;
  bracket.SuspendedOuter = suspended;
  gl.GetFloatv(GL_PROJECTION_MATRIX, bracket.Projection);
  gl.GetFloatv(GL_MODELVIEW_MATRIX, bracket.ModelView);
  Brackets.push_back(bracket);

  gl.PushAttrib(GL_ALL_ATTRIB_BITS);
  RestoreFromTarget(0, 0, std::min(bracket.Width, WindowWidth), std::min(bracket.Height, WindowHeight));
  LoadOrtho();
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_CULL_FACE);
  gl.Viewport(0, 0, bracket.Width, bracket.Height);
  if (bracket.Recording) OpenSegment(Brackets.back());
}

void EndRenderTo(TNuBitmap* bitmap) {
  // A bracket that was never opened for this bitmap has nothing to finish.
  if (Brackets.empty() || Brackets.back().Bitmap != bitmap) return;
  TBracket bracket = Brackets.back();
  if (bracket.ListOpen) gl.EndList();
  int32_t tileWidth = std::min(bracket.Width, WindowWidth);
  int32_t tileHeight = std::min(bracket.Height, WindowHeight);

  // The first tile was drawn live in the window's corner.
  CopyTile(bitmap, 0, 0, tileWidth, tileHeight);
  gl.PopAttrib();

  // The others are drawn again from the recording, in the state the bracket opened with.
  for (int32_t y = 0; bracket.Recording && y < bracket.Height; y += WindowHeight) {
    for (int32_t x = 0; x < bracket.Width; x += WindowWidth) {
      if (x == 0 && y == 0) continue;
      int32_t w = std::min(WindowWidth, bracket.Width - x);
      int32_t h = std::min(WindowHeight, bracket.Height - y);
      gl.PushAttrib(GL_ALL_ATTRIB_BITS);
      RestoreFromTarget(x, y, w, h);
      LoadOrtho();
      gl.Disable(GL_LIGHTING);
      gl.Disable(GL_CULL_FACE);
      gl.Viewport(-x, -y, bracket.Width, bracket.Height);
      for (GLuint list : bracket.Lists) gl.CallList(list);
      CopyTile(bitmap, x, y, w, h);
      gl.PopAttrib();
    }
  }
  gl.PushAttrib(GL_TRANSFORM_BIT);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadMatrixf(bracket.Projection);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadMatrixf(bracket.ModelView);
  gl.PopAttrib();

  for (GLuint list : bracket.Lists) gl.DeleteLists(list, 1);
  Brackets.pop_back();
  FlushDeferredDeletes();
  ResumeRecording(bracket.SuspendedOuter);
}

TNuBitmap* CreateFromTemplate(const TNuBitmap* bitmap) {
  TNuBitmap* result = static_cast<TNuBitmap*>(CreateComponent(&TNuBitmap::Class, nullptr));
  result->WidthCode = bitmap->WidthCode;
  result->HeightCode = bitmap->HeightCode;
  return result;
}

void SetPendingPixels(TNuBitmap* bitmap, const void* data, uint32_t format, uint32_t type) {
  bitmap->PendingPixels = data;
  bitmap->PendingFormat = format;
  bitmap->PendingType = type;
}

void ReleaseBitmapRenderTarget() {
  if (TargetMade && OpenGLBound()) gl.DeleteTextures(1, &TargetTexture);
  TargetMade = false;
  TargetTexture = 0;
  Brackets.clear();
  DeferredDeletes.clear();
}
