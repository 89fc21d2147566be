// Sprites, beams, nets and particles.
//
// Sections: components and property tables; sprite; beams; net; particles.
#include "render/effects.h"

#include <cmath>

#include "expr/expression.h"
#include "math/random.h"
#include "math/scalar.h"
#include "models/mesh.h"
#include "models/model.h"
#include "gl/gl.h"
#include "core/world.h"

ORVA_COMPONENT_DEF(TRenderSprite, TRenderCommand)
ORVA_COMPONENT_DEF(TRenderBeams, TRenderCommand)
ORVA_COMPONENT_DEF(TRenderNet, TRenderCommand)
ORVA_COMPONENT_DEF(TRenderParticles, TRenderCommand)

TRenderBeams::~TRenderBeams() { delete Beams; }

// Tick and Run read Beams with no null check, so they depend on Create having run first.
void TRenderBeams::Create(TNuComponentList* parentList) {
  TRenderCommand::Create(parentList);
  Beams = new TNuArrayList;
}

void TRenderBeams::DescribeProperties(TNuPropertyList* list) {
  TRenderCommand::DescribeProperties(list);
  // Speed defaults to 2 radians per second, while BeamCount starts at 0, so no beams appear until
  // it is set.
  AddProperty(list, this, &BeamCount, PropInteger, "BeamCount");
  AddProperty(list, this, &Length, PropFloat, "Length");
  AddProperty(list, this, &Width, PropFloat, "Width");
  AddProperty(list, this, &Speed, PropFloat, "Speed")->SetDefaultFloats(2.0f);
}

TRenderNet::~TRenderNet() {
  if (Mesh) Mesh->Destroy();
}

void TRenderNet::DescribeProperties(TNuPropertyList* list) {
  TRenderCommand::DescribeProperties(list);
  AddProperty(list, this, &XCount, PropInteger, "XCount");
  AddProperty(list, this, &YCount, PropInteger, "YCount");
  // Vertex and TexCoord are not stored because they only carry values to and from VertexExpression
  // during Run.
  AddProperty(list, this, &VertexExpression, PropExpression, "VertexExpression")->SetRefClass(&TExpBase::Class);
  AddProperty(list, this, &Vertex, PropVector3, "Vertex")->SetNotStored();
  AddProperty(list, this, &TexCoord, PropVector3, "TexCoord")->SetNotStored();
}

TRenderParticles::~TRenderParticles() { delete Particles; }

// Tick and Run use Particles with no null check, so Create must come first.
void TRenderParticles::Create(TNuComponentList* parentList) {
  TRenderCommand::Create(parentList);
  Particles = new TNuArrayList;
}

void TRenderParticles::DescribeProperties(TNuPropertyList* list) {
  TRenderCommand::DescribeProperties(list);
  AddProperty(list, this, &EmitRate, PropFloat, "EmitRate");
  AddProperty(list, this, &Direction, PropFloat, "Direction");
  AddProperty(list, this, &Spread, PropFloat, "Spread");
  AddProperty(list, this, &ParticleWidth, PropFloat, "ParticleWidth");
  AddProperty(list, this, &ParticleHeight, PropFloat, "ParticleHeight");
  AddProperty(list, this, &Speed, PropFloat, "Speed");
  AddProperty(list, this, &SpeedRange, PropScalar, "SpeedRange");
  AddProperty(list, this, &Radius, PropFloat, "Radius");
  AddProperty(list, this, &Lifetime, PropFloat, "Lifetime");
  AddProperty(list, this, &AlphaDelta, PropFloat, "AlphaDelta");
  AddProperty(list, this, &Duration, PropFloat, "Duration");
  AddProperty(list, this, &StartDelay, PropFloat, "StartDelay");
  AddProperty(list, this, &EmitExpression, PropExpression, "EmitExpression")->SetRefClass(&TExpBase::Class);
  AddProperty(list, this, &Gravity, PropVector3, "Gravity");
  // FollowModel defaults to on (255). When it is off, Emit adds the model's position at emission
  // and Run takes away its current position.
  AddProperty(list, this, &FollowModel, PropBoolean, "FollowModel")->SetDefaultByte(255);
  AddProperty(list, this, &PColor, PropColor, "PColor")->SetNotStored();
  AddProperty(list, this, &PAngle, PropFloat, "PAngle")->SetNotStored();
}

// ---- sprite

void TRenderSprite::Run() { DrawUnitQuad(0, 0); }

// ---- beams

namespace {
constexpr float TwoPi = 6.28318531f;
}

void TRenderBeams::Tick() {
  // Beams are only ever added here, so lowering BeamCount below Beams->Count keeps the existing
  // beams. The target is capped, so a BeamCount of 100000 yields 65536 beams.
  int32_t wanted = BeamCount < EffectItemLimit ? BeamCount : EffectItemLimit;
  while (Beams->Count < wanted) {
    auto* beam = new TBeam;
    // Four draws per beam, in this order.
    beam->Width = RandomAround(Width, 0.1f * Width);
    beam->Angle = RandomFloat() * TwoPi;
    beam->AngularSpeed = RandomAround(Speed, 0.5f * Speed);
    // When a second draw falls below 0.5, the beam turns the other way.
    if (RandomFloat() < 0.5f) beam->AngularSpeed = -beam->AngularSpeed;
    Beams->Add(beam);
  }
  float dt = WorldDeltaTime();
  for (int32_t i = 0; i < Beams->Count; ++i) {
    auto* beam = static_cast<TBeam*>(Beams->Items[i]);
    // Angle is never wrapped; it keeps growing and is only read through cos and sin.
    beam->Angle = beam->Angle + beam->AngularSpeed * dt;
  }
}

// Each beam is one triangle: the centre at the origin and two rim points, Length away, at Angle
// minus and plus Width/2, all in the plane z = 0.
void TRenderBeams::Run() {
  gl.Begin(GL_TRIANGLES);
  for (int32_t i = 0; i < Beams->Count; ++i) {
    const auto* beam = static_cast<const TBeam*>(Beams->Items[i]);
    gl.TexCoord2f(0.52f, 0.52f);
    gl.Vertex3f(0, 0, 0);
    float a = beam->Angle - beam->Width / 2.0f;
    // The rim direction is mapped onto the circle inscribed in the texture. For example, a = 0
    // gives texture coordinate (1, 0.5) and vertex (Length, 0, 0).
    gl.TexCoord2f(std::cos(a) / 2.0f + 0.5f, std::sin(a) / 2.0f + 0.5f);
    gl.Vertex3f(std::cos(a) * Length, std::sin(a) * Length, 0);
    a = beam->Angle + beam->Width / 2.0f;
    gl.TexCoord2f(std::cos(a) / 2.0f + 0.5f, std::sin(a) / 2.0f + 0.5f);
    gl.Vertex3f(std::cos(a) * Length, std::sin(a) * Length, 0);
  }
  gl.End();
}

// ---- net

void TRenderNet::Run() {
  // The mesh is made on the first run and then kept; the destructor destroys it.
  if (!Mesh) Mesh = NewMesh();
  // The arrays keep their size from run to run, so only the first run allocates.
  Mesh->BuildGrid(XCount, YCount);
  for (int32_t i = 0; i < Mesh->VertexCount; ++i) {
    // Each vertex's position and texture coordinate are copied into the properties, where the
    // expression may change them, and are then written back. TexCoord.Z is never read back.
    Vertex = Mesh->Vertices[i];
    TexCoord.X = Mesh->TexCoords[i].X;
    TexCoord.Y = Mesh->TexCoords[i].Y;
    RunExpression(VertexExpression);
    Mesh->TexCoords[i].X = TexCoord.X;
    Mesh->TexCoords[i].Y = TexCoord.Y;
    Mesh->Vertices[i] = Vertex;
  }
  // Normals are recomputed after the expression has moved the vertices, so lighting follows the
  // new shape.
  Mesh->ComputeNormals();
  DrawMesh(Mesh);
}

// ---- particles

void TRenderParticles::Tick() {
  // On a lagging frame, a draw below 0.5 skips the whole tick, particle ageing included.
  if (WorldLagging() && RandomFloat() < 0.5f) return;
  float dt = WorldDeltaTime();
  bool hasGravity = !VectorIsZero(Gravity);
  float fade = AlphaDelta * dt;
  // Only X and Y of Gravity are applied; Z only counts in the zero test above.
  TVector2 dv = {Gravity.X * dt, Gravity.Y * dt};
  for (int32_t i = 0; i < Particles->Count;) {
    auto* p = static_cast<TParticle*>(Particles->Items[i]);
    p->LifeLeft = p->LifeLeft - dt;
    if (p->LifeLeft <= 0) {
      Particles->SwapRemove(i);  // the last particle now sits at i and is processed next
      continue;
    }
    // The position moves with the velocity from before this tick's gravity step.
    p->Position.X = p->Position.X + p->Velocity.X * dt;
    p->Position.Y = p->Position.Y + p->Velocity.Y * dt;
    if (hasGravity) {
      p->Velocity.X = p->Velocity.X + dv.X;
      p->Velocity.Y = p->Velocity.Y + dv.Y;
    }
    // Alpha moves by AlphaDelta per second and stays within 0 to 1; the colour channels are left
    // unchanged.
    p->Color[3] = ClampF(p->Color[3] + fade, 0, 1);
    ++i;
  }
  Elapsed = Elapsed + dt;
  // Emission runs while Elapsed is past StartDelay and, when Duration is not 0, before StartDelay
  // + Duration. For example, a delay of 1 and a duration of 2 emit while Elapsed is between 1 and
  // 3.
  float t = Elapsed - StartDelay;
  if (t <= 0) return;
  if (Duration != 0 && t >= Duration) return;
  EmitAccumulator = EmitAccumulator + dt;
  // For example, EmitRate 10 and dt 0.25 from an empty accumulator give due = trunc(2.5) = 2, and
  // the accumulator keeps 0.25 − 0.2 = 0.05 s for the next tick.
  float due = std::trunc(EmitRate * EmitAccumulator);
  // Also stops for NaN, so that the conversion below always has a number in range.
  if (!(due >= 1.0f)) return;
  EmitAccumulator = EmitAccumulator - due * (1.0f / EmitRate);
  // Particles beyond the free room are not emitted, but their time has already been taken from the
  // accumulator, so they are never made up later.
  int32_t room = EffectItemLimit - Particles->Count;
  int32_t n = due < float(room) ? int32_t(due) : room;
  for (int32_t k = 0; k < n; ++k) Emit();
}

void TRenderParticles::Emit() {
  auto* p = new TParticle;
  p->Width = ParticleWidth;
  p->Height = ParticleHeight;
  p->LifeLeft = Lifetime;
  float a = RandomFloat() * TwoPi;
  float r = RandomFloat() * Radius;
  // The start point lies at distance r from the centre, in direction a, measured from +Y the same
  // way as Direction.
  p->Position = {std::sin(a) * r, std::cos(a) * r};
  // Without FollowModel, the particle takes the model's position at emission as its origin and
  // keeps it while the model moves.
  if (!FollowModel && CurrentModel) {
    p->Position.X = p->Position.X + CurrentModel->Position.X;
    p->Position.Y = p->Position.Y + CurrentModel->Position.Y;
  }
  float angle = RandomAround(Direction, Spread);
  // PColor is reset to opaque white and PAngle to this particle's random direction, so each run of
  // EmitExpression starts from the same inputs whatever the previous one left.
  PColor[0] = PColor[1] = PColor[2] = PColor[3] = 1.0f;
  PAngle = angle;
  RunExpression(EmitExpression);
  angle = PAngle;
  // SpeedRange 0 skips the random draw; otherwise it scales the range, so Speed 4 with SpeedRange
  // 0.5 passes a range of 2.
  float speed = SpeedRange == 0 ? Speed : RandomAround(Speed, Speed * SpeedRange);
  p->Velocity = {std::sin(angle) * speed, std::cos(angle) * speed};
  for (int c = 0; c < 4; ++c) p->Color[c] = PColor[c];
  Particles->Add(p);
}

void TRenderParticles::Run() {
  // Not pushed: the shift stays for the rest of the render list.
  if (!FollowModel && CurrentModel) gl.Translatef(-CurrentModel->Position.X, -CurrentModel->Position.Y, 0);
  gl.Begin(GL_QUADS);
  for (int32_t i = 0; i < Particles->Count; ++i) {
    const auto* p = static_cast<const TParticle*>(Particles->Items[i]);
    float x = p->Position.X, y = p->Position.Y;
    // Each particle is a Width × Height quad centred on its position, with the full texture mapped
    // onto it.
    float hw = p->Width / 2.0f, hh = p->Height / 2.0f;
    gl.Color4fv(p->Color);
    gl.TexCoord2f(0, 0);
    gl.Vertex2f(x - hw, y - hh);
    gl.TexCoord2f(1, 0);
    gl.Vertex2f(x + hw, y - hh);
    gl.TexCoord2f(1, 1);
    gl.Vertex2f(x + hw, y + hh);
    gl.TexCoord2f(0, 1);
    gl.Vertex2f(x - hw, y + hh);
  }
  gl.End();
  // The colour is set back to white, because Color4fv left the last particle's colour current for
  // the commands that follow.
  const float white[3] = {1, 1, 1};
  gl.Color3fv(white);
}
