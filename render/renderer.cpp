/*
 * Keeps the engine's GL start state and tracks, through CurrentMaterial, which material's settings
 * are in force. InitGLState sets the start state and clears CurrentMaterial. UseMaterial first
 * undoes the previous material with LeaveMaterial, then applies only the new material's departures
 * from the start state, so LeaveMaterial has to undo exactly what UseMaterial set. The render
 * commands are thin Run wrappers over these functions and over DrawMesh, and their
 * DescribeProperties tables expose the fields that authors edit.
 */
#include "render/renderer.h"

#include "bitmaps/bitmap.h"
#include "models/mesh.h"
#include "gl/gl.h"
#include "render/text.h"

ORVA_COMPONENT_DEF(TMaterial, TNuComponent)
ORVA_ABSTRACT_COMPONENT_DEF(TRenderCommand, TCommand)
ORVA_COMPONENT_DEF(TUseMaterial, TRenderCommand)
ORVA_COMPONENT_DEF(TRenderMesh, TRenderCommand)
ORVA_COMPONENT_DEF(TRenderTransform, TRenderCommand)
ORVA_COMPONENT_DEF(TRenderTransformGroup, TRenderCommand)
ORVA_COMPONENT_DEF(TRenderSetColor, TRenderCommand)

TMaterial* CurrentMaterial = nullptr;

// ---- property tables


// Names of the material's codes, for authors.
namespace {
const TCodeName ShadingCodes[] = {{"ShadingSmooth", ShadingSmooth}, {"ShadingFlat", ShadingFlat}, {"ShadingWireframe", ShadingWireframe}};
const TCodeName BlendCodes[] = {{"BlendNone", BlendNone}, {"BlendAlpha", BlendAlpha}, {"BlendAlphaAdd", BlendAlphaAdd},
                                {"BlendColor", BlendColor}, {"BlendAlphaSaturate", BlendAlphaSaturate}};
const TCodeName TexCoordCodes[] = {{"TexCoordGenerated", TexCoordGenerated}, {"TexCoordFromMesh", TexCoordFromMesh}};
}  // namespace

void TMaterial::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &Texture, PropComponentRef, "Texture")->SetRefClass(&TNuBitmap::Class);
  // The default of 1 matters because the member starts at 0, and HasTextureMatrix treats any scale
  // other than 1 as needing a texture matrix.
  AddProperty(list, this, &TextureScale, PropFloat, "TextureScale")->SetDefaultFloats(1.0f);
  AddProperty(list, this, &TextureOffsetX, PropFloat, "TextureOffsetX");
  AddProperty(list, this, &TextureOffsetY, PropFloat, "TextureOffsetY");
  AddProperty(list, this, &ShadingMode, PropByte, "ShadingMode")->SetCodes(ShadingCodes);
  // A colour of all zeros is drawn as white by UseMaterial, so an unset colour does not black out
  // the mesh.
  AddProperty(list, this, &Color, PropColor, "Color");
  // The value 255 is the default for on; Lighting and DepthBuffer only change GL state in
  // UseMaterial when they are off.
  AddProperty(list, this, &Lighting, PropBoolean, "Lighting")->SetDefaultByte(255);
  AddProperty(list, this, &BlendMode, PropByte, "BlendMode")->SetCodes(BlendCodes);
  AddProperty(list, this, &TexCoordSource, PropByte, "TexCoordSource")->SetCodes(TexCoordCodes);
  AddProperty(list, this, &DepthBuffer, PropBoolean, "DepthBuffer")->SetDefaultByte(255);
  AddProperty(list, this, &TwoSided, PropBoolean, "TwoSided");
  AddProperty(list, this, &Font, PropComponentRef, "Font")->SetRefClass(&TFont::Class);
}

void TUseMaterial::DescribeProperties(TNuPropertyList* list) {
  TRenderCommand::DescribeProperties(list);
  AddProperty(list, this, &Material, PropComponentRef, "Material")->SetRefClass(&TMaterial::Class);
}

void TRenderMesh::DescribeProperties(TNuPropertyList* list) {
  TRenderCommand::DescribeProperties(list);
  AddProperty(list, this, &Mesh, PropComponentRef, "Mesh")->SetRefClass(&TMesh::Class);
}

void TRenderTransform::DescribeProperties(TNuPropertyList* list) {
  TRenderCommand::DescribeProperties(list);
  // The default of (1, 1, 1) lets ApplyTransform skip the Scalef call.
  AddProperty(list, this, &Scale, PropVector3, "Scale")->SetDefaultFloats(1, 1, 1);
  AddProperty(list, this, &Translate, PropVector3, "Translate");
  AddProperty(list, this, &Rotate, PropVector3, "Rotate");
}

void TRenderTransformGroup::DescribeProperties(TNuPropertyList* list) {
  TRenderCommand::DescribeProperties(list);
  AddProperty(list, this, &Scale, PropVector3, "Scale")->SetDefaultFloats(1, 1, 1);
  AddProperty(list, this, &Translate, PropVector3, "Translate");
  AddProperty(list, this, &Rotate, PropVector3, "Rotate");
  AddProperty(list, this, &Children, PropComponentList, "Children");
}

void TRenderSetColor::DescribeProperties(TNuPropertyList* list) {
  TRenderCommand::DescribeProperties(list);
  AddProperty(list, this, &Color, PropColor, "Color");
}

// ---- commands

void TUseMaterial::Run() { UseMaterial(Material); }

void TRenderMesh::Run() {
  if (Mesh) DrawMesh(Mesh);
}

namespace {

// GL multiplies each call onto the current matrix, so vertices are scaled first, then rotated,
// then translated.
void ApplyTransform(const TVector3& translate, const TVector3& rotate, const TVector3& scale) {
  gl.Translatef(translate.X, translate.Y, translate.Z);
  RotateTurns(rotate);
  if (!VectorIsOne(scale)) gl.Scalef(scale.X, scale.Y, scale.Z);
}

const float White[3] = {1, 1, 1};

// UseMaterial pushes the texture matrix only when this returns true, and LeaveMaterial pops it
// only when this returns true. The material's texture fields must therefore give the same answer
// at both calls.
bool HasTextureMatrix(const TMaterial* m) {
  return m->TextureScale != 1.0f || m->TextureOffsetX != 0.0f || m->TextureOffsetY != 0.0f;
}

}  // namespace

void TRenderTransform::Run() { ApplyTransform(Translate, Rotate, Scale); }

// Forwarding Tick lets children such as particle systems inside a group keep updating.
void TRenderTransformGroup::Tick() { TickList(Children); }

// The push and pop keep both this group's transform and any TRenderTransform among its children
// from reaching the commands that follow the group.
void TRenderTransformGroup::Run() {
  gl.PushMatrix();
  ApplyTransform(Translate, Rotate, Scale);
  RunList(Children);
  gl.PopMatrix();
}

// Only the first three channels are passed, so the alpha of Color has no effect here.
void TRenderSetColor::Run() { gl.Color3fv(Color); }

// ---- renderer operations

void InitGLState(int32_t width, int32_t height) {
  gl.ClearColor(0, 0, 0, 0);
  gl.ShadeModel(GL_SMOOTH);
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LEQUAL);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.MatrixMode(GL_MODELVIEW);
  gl.Viewport(0, 0, width, height);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl.Enable(GL_CULL_FACE);
  // A dim grey ambient keeps faces turned away from LIGHT0 from going black.
  const float ambient[4] = {0.4f, 0.4f, 0.4f, 1.0f};
  gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  gl.Enable(GL_LIGHTING);
  gl.Enable(GL_LIGHT0);
  // With colour material on, the current gl colour drives ambient and diffuse, so the colours from
  // UseMaterial and TRenderSetColor tint lit meshes.
  gl.Enable(GL_COLOR_MATERIAL);
  gl.ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  const float specular[4] = {0.1f, 0.1f, 0.1f, 1.0f};
  gl.Materialfv(GL_FRONT, GL_SPECULAR, specular);
  gl.Materiali(GL_FRONT, GL_SHININESS, 5);
  // Normals are renormalised because ApplyTransform may scale, which would otherwise change their
  // length and the lighting.
  gl.Enable(GL_NORMALIZE);
  // A new context starts in the start state: no material is in force, and the shared drawing
  // area of the bitmaps is made again in it when first needed.
  CurrentMaterial = nullptr;
  ReleaseBitmapRenderTarget();
}

void RotateTurns(const TVector3& turns) {
  // One turn is 360 degrees; for example, X = 0.25 rotates 90 degrees about the X axis.
  if (turns.X != 0.0f) gl.Rotatef(turns.X * 360.0f, 1, 0, 0);
  if (turns.Y != 0.0f) gl.Rotatef(turns.Y * 360.0f, 0, 1, 0);
  if (turns.Z != 0.0f) gl.Rotatef(turns.Z * 360.0f, 0, 0, 1);
}

// The colour is applied even when m is already current, so a material used twice resets any colour
// set in between. A null m leaves the current material and returns to the start state with white
// as the colour.
void UseMaterial(TMaterial* m) {
  if (CurrentMaterial && CurrentMaterial != m) LeaveMaterial(CurrentMaterial);
  if (m) {
    if (Float4IsZero(m->Color))
      gl.Color3fv(White);
    else
      gl.Color4fv(m->Color);
  }
  if (m == CurrentMaterial) return;
  CurrentMaterial = m;
  if (!m) return;
  // Only settings that differ from the start state are applied, because LeaveMaterial has already
  // restored it.
  if (m->ShadingMode == ShadingFlat) gl.ShadeModel(GL_FLAT);
  if (m->ShadingMode == ShadingWireframe) {
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    gl.LineWidth(4.0f);
  }
  if (!m->Lighting) gl.Disable(GL_LIGHTING);
  if (!m->DepthBuffer) {
    gl.DepthFunc(GL_ALWAYS);
    gl.DepthMask(GL_FALSE);
  }
  if (m->TwoSided) gl.Disable(GL_CULL_FACE);
  if (m->BlendMode != BlendNone) {
    gl.Enable(GL_BLEND);
    switch (m->BlendMode) {
      case BlendAlpha:
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case BlendAlphaAdd:
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
      case BlendColor:
        gl.BlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
        break;
      case BlendAlphaSaturate:
        gl.BlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE);
        break;
      default:
        break;
    }
  }
  if (!m->Texture) return;
  gl.Enable(GL_TEXTURE_2D);
  // The texture matrix scales first and then offsets. With scale 2 and offset X 0.5, the
  // coordinate (0.25, 0) becomes (1.0, 0.5).
  if (HasTextureMatrix(m)) {
    gl.MatrixMode(GL_TEXTURE);
    gl.PushMatrix();
    gl.LoadIdentity();
    gl.Translatef(m->TextureOffsetX, m->TextureOffsetY, 0);
    gl.Scalef(m->TextureScale, m->TextureScale, m->TextureScale);
    gl.MatrixMode(GL_MODELVIEW);
  }
  // Object-linear generation with GL's default planes takes s from the object's x and t from its
  // y.
  if (m->TexCoordSource == TexCoordGenerated) {
    gl.Enable(GL_TEXTURE_GEN_S);
    gl.Enable(GL_TEXTURE_GEN_T);
    gl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    gl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  }
  UseBitmap(m->Texture);
}

void LeaveMaterial(TMaterial* m) {
  if (m->ShadingMode == ShadingWireframe) {
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl.LineWidth(1.0f);
  }
  // Wireframe never set flat shading, but smooth is the start state, so setting it again is
  // harmless.
  if (m->ShadingMode != ShadingSmooth) gl.ShadeModel(GL_SMOOTH);
  if (!m->Lighting) gl.Enable(GL_LIGHTING);
  if (!m->DepthBuffer) {
    gl.DepthFunc(GL_LEQUAL);
    gl.DepthMask(GL_TRUE);
  }
  if (m->BlendMode != BlendNone) gl.Disable(GL_BLEND);
  if (m->TwoSided) gl.Enable(GL_CULL_FACE);
  // The colour goes back to white, because UseMaterial may have left the material's colour
  // current.
  gl.Color3fv(White);
  if (!m->Texture) return;
  gl.Disable(GL_TEXTURE_2D);
  if (m->TexCoordSource == TexCoordGenerated) {
    gl.Disable(GL_TEXTURE_GEN_S);
    gl.Disable(GL_TEXTURE_GEN_T);
  }
  if (HasTextureMatrix(m)) {
    gl.MatrixMode(GL_TEXTURE);
    gl.PopMatrix();
    gl.MatrixMode(GL_MODELVIEW);
  }
}

// EnsureUpToDate runs before the arrays are read, so a mesh that builds its data late is drawn
// with fresh arrays. Normals are always read from mesh->Normals, and the indices are 16-bit, so at
// most 65536 vertices can be reached.
void DrawMesh(TMesh* mesh) {
  if (!mesh) return;
  mesh->EnsureUpToDate();
  // A mesh whose producers never made anything has no arrays to point at.
  if (!mesh->Vertices || mesh->IndexCount <= 0) return;
  gl.EnableClientState(GL_VERTEX_ARRAY);
  gl.VertexPointer(3, GL_FLOAT, 0, mesh->Vertices);
  gl.EnableClientState(GL_NORMAL_ARRAY);
  gl.NormalPointer(GL_FLOAT, 0, mesh->Normals);
  if (mesh->TexCoords) {
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.TexCoordPointer(2, GL_FLOAT, 0, mesh->TexCoords);
  }
  gl.DrawElements(GL_TRIANGLES, mesh->IndexCount, GL_UNSIGNED_SHORT, mesh->Indices);
  gl.DisableClientState(GL_VERTEX_ARRAY);
  gl.DisableClientState(GL_NORMAL_ARRAY);
  // Disabling the texture coordinate array without checking is harmless when it was never enabled.
  gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Texture coordinates run from (0, 0) at the lower left corner to (1, 1) at the upper right, so a
// glyph cell or sprite texture fills the quad.
void DrawUnitQuad(float x, float y) {
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(0, 0);
  gl.Vertex2f(x - 0.5f, y - 0.5f);
  gl.TexCoord2f(1, 0);
  gl.Vertex2f(x + 0.5f, y - 0.5f);
  gl.TexCoord2f(1, 1);
  gl.Vertex2f(x + 0.5f, y + 0.5f);
  gl.TexCoord2f(0, 1);
  gl.Vertex2f(x - 0.5f, y + 0.5f);
  gl.End();
}
