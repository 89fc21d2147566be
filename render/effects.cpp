#include "render/effects.h"

#include "expr/expression.h"
#include "models/mesh.h"

ORVA_COMPONENT_DEF(TRenderSprite, TRenderCommand)
ORVA_COMPONENT_DEF(TRenderBeams, TRenderCommand)
ORVA_COMPONENT_DEF(TRenderNet, TRenderCommand)
ORVA_COMPONENT_DEF(TRenderParticles, TRenderCommand)

TRenderBeams::~TRenderBeams() { delete Beams; }

void TRenderBeams::Create(TNuComponentList* parentList) {
  TRenderCommand::Create(parentList);
  Beams = new TNuArrayList;
}

void TRenderBeams::DescribeProperties(TNuPropertyList* list) {
  TRenderCommand::DescribeProperties(list);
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
  AddProperty(list, this, &VertexExpression, PropExpression, "VertexExpression")->SetRefClass(&TExpBase::Class);
  AddProperty(list, this, &Vertex, PropVector3, "Vertex")->SetNotStored();
  AddProperty(list, this, &TexCoord, PropVector3, "TexCoord")->SetNotStored();
}

TRenderParticles::~TRenderParticles() { delete Particles; }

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
  AddProperty(list, this, &FollowModel, PropBoolean, "FollowModel")->SetDefaultByte(255);
  AddProperty(list, this, &PColor, PropColor, "PColor")->SetNotStored();
  AddProperty(list, this, &PAngle, PropFloat, "PAngle")->SetNotStored();
}
