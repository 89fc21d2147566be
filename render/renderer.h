// The renderer core: the engine's GL state, the render pass, materials and the basic render
// commands (material, mesh, transform, transform group, colour).
#pragma once
#include <cstdint>

#include "core/command.h"
#include "math/vector.h"

class TNuBitmap;
class TMesh;
class TFont;
class TModel;

enum : uint8_t { ShadingSmooth = 0, ShadingFlat = 1, ShadingWireframe = 2 };
enum : uint8_t { BlendNone = 0, BlendAlpha = 1, BlendAlphaAdd = 2, BlendColor = 3, BlendAlphaSaturate = 4 };
enum : uint8_t { TexCoordGenerated = 0, TexCoordFromMesh = 1 };

class TMaterial : public TNuComponent {
  ORVA_COMPONENT_DECL(TMaterial)
  TNuBitmap* Texture = nullptr;
  float TextureScale = 0;
  float TextureOffsetX = 0;
  float TextureOffsetY = 0;
  uint8_t ShadingMode = ShadingSmooth;
  float Color[4] = {0, 0, 0, 0};  // all zero bits: white
  uint8_t Lighting = 0;
  uint8_t BlendMode = BlendNone;
  uint8_t TexCoordSource = TexCoordGenerated;
  uint8_t DepthBuffer = 0;
  uint8_t TwoSided = 0;
  TFont* Font = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
};

class TRenderCommand : public TCommand {
  ORVA_COMPONENT_DECL(TRenderCommand)
};

class TUseMaterial : public TRenderCommand {
  ORVA_COMPONENT_DECL(TUseMaterial)
  TMaterial* Material = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
};

class TRenderMesh : public TRenderCommand {
  ORVA_COMPONENT_DECL(TRenderMesh)
  TMesh* Mesh = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
};

// Applies its transform to the rest of the enclosing render list (no push, no pop).
class TRenderTransform : public TRenderCommand {
  ORVA_COMPONENT_DECL(TRenderTransform)
  TVector3 Scale = {0, 0, 0};
  TVector3 Translate = {0, 0, 0};
  TVector3 Rotate = {0, 0, 0};  // turns about X, Y, Z
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
};

// Runs its children under its own transform, restored afterwards.
class TRenderTransformGroup : public TRenderCommand {
  ORVA_COMPONENT_DECL(TRenderTransformGroup)
  TVector3 Scale = {0, 0, 0};
  TVector3 Translate = {0, 0, 0};
  TVector3 Rotate = {0, 0, 0};
  TNuComponentList* Children = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
  void Tick() override;
  void Run() override;
};

class TRenderSetColor : public TRenderCommand {
  ORVA_COMPONENT_DECL(TRenderSetColor)
  float Color[4] = {0, 0, 0, 0};
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
};

// The material whose state is in force; none means the start state.
extern TMaterial* CurrentMaterial;

void InitGLState(int32_t width, int32_t height);
void UseMaterial(TMaterial* material);
void LeaveMaterial(TMaterial* material);
void DrawMesh(TMesh* mesh);
// Rotation about X, then Y, then Z, in turns; zero components issue nothing.
void RotateTurns(const TVector3& turns);
// A 1 x 1 textured quad centred on (x, y) in the plane z = 0, facing +Z.
void DrawUnitQuad(float x, float y);
