// Render commands that make their geometry on the fly: a textured unit quad, a fan of rotating
// beams, a grid moved per vertex by an expression, and a 2-D particle system.
#pragma once
#include "core/component.h"
#include "math/vector.h"
#include "render/renderer.h"

class TMesh;

// Beams and particles a single component keeps at most: a larger BeamCount keeps this many
// beams, and particles emitted into a full system are dropped.
constexpr int32_t EffectItemLimit = 65536;

class TRenderSprite : public TRenderCommand {
  ORVA_COMPONENT_DECL(TRenderSprite)
  void Run() override;
};

struct TBeam : TNuObject {
  float Width = 0;         // radians
  float Angle = 0;         // centre direction, radians
  float AngularSpeed = 0;  // radians per second, signed
};

class TRenderBeams : public TRenderCommand {
  ORVA_COMPONENT_DECL(TRenderBeams)
  TNuArrayList* Beams = nullptr;  // owning list of TBeam
  int32_t BeamCount = 0;
  float Length = 0;  // radius of the fan
  float Width = 0;   // mean angular width of a beam, radians
  float Speed = 0;   // mean angular speed, radians per second
  ~TRenderBeams() override;
  void DescribeProperties(TNuPropertyList* list) override;
  void Create(TNuComponentList* parentList) override;
  void Tick() override;
  void Run() override;
};

class TRenderNet : public TRenderCommand {
  ORVA_COMPONENT_DECL(TRenderNet)
  TMesh* Mesh = nullptr;  // in no list; made on the first run
  int32_t XCount = 0;     // interior grid lines; the grid has XCount + 2 columns of vertices
  int32_t YCount = 0;
  TNuComponentList* VertexExpression = nullptr;  // run once per vertex
  TVector3 Vertex{};    // in/out for VertexExpression
  TVector3 TexCoord{};  // in/out for VertexExpression; Z is ignored
  ~TRenderNet() override;
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
};

struct TParticle : TNuObject {
  float LifeLeft = 0;  // seconds
  TVector2 Position{};
  TVector2 Velocity{};  // units per second
  float Width = 0;
  float Height = 0;
  float Color[4] = {};
};

class TRenderParticles : public TRenderCommand {
  ORVA_COMPONENT_DECL(TRenderParticles)
  TNuArrayList* Particles = nullptr;  // owning list of TParticle
  float EmitAccumulator = 0;          // seconds of emission not yet turned into particles
  float Elapsed = 0;                  // seconds since the first tick
  float EmitRate = 0;                 // particles per second
  float Direction = 0;                // radians; 0 points along +Y, positive turns towards +X
  float Spread = 0;
  float ParticleWidth = 0;
  float ParticleHeight = 0;
  float Speed = 0;
  float SpeedRange = 0;
  float Radius = 0;
  float Lifetime = 0;
  float AlphaDelta = 0;  // per second
  float Duration = 0;    // seconds of emission after the start; 0 = no end
  float StartDelay = 0;
  TNuComponentList* EmitExpression = nullptr;  // run once per emitted particle
  TVector3 Gravity{};
  uint8_t FollowModel = 0;  // true: particles live in the model's local space
  float PColor[4] = {};     // in/out for EmitExpression
  float PAngle = 0;         // in/out for EmitExpression
  ~TRenderParticles() override;
  void DescribeProperties(TNuPropertyList* list) override;
  void Create(TNuComponentList* parentList) override;
  void Tick() override;
  void Run() override;
  // Adds one particle as the emission describes it (random draws, EmitExpression).
  void Emit();
};
