/*
 * Brings the engine up and down. StartEngine optionally starts the platform and binds OpenGL, then
 * sets the application class, starts the expression stack, registers every class in ClassTable
 * under its project id, and initializes the synthesizer. StopEngine finalizes the synthesizer,
 * then unbinds OpenGL and stops the platform only if start-up started them. The Started and
 * PlatformStarted flags make a repeated start or a stop without a start do nothing.
 */
#include "app/startup.h"

#include "animation/animators.h"
#include "animation/steering.h"
#include "app/application.h"
#include "app/files.h"
#include "app/logic.h"
#include "audio/sound.h"
#include "audio/synth.h"
#include "bitmaps/bitmap.h"
#include "bitmaps/producers.h"
#include "core/command.h"
#include "core/reader.h"
#include "expr/expression.h"
#include "gl/gl.h"
#include "implicit/implicit.h"
#include "models/collision.h"
#include "models/mesh.h"
#include "models/model.h"
#include "platform/window.h"
#include "render/effects.h"
#include "render/renderer.h"
#include "render/text.h"

namespace {

// Set by StartEngine and cleared by StopEngine; it guards both against repeated calls.
bool Started = false;
// Records whether this start brought up the platform, so that StopEngine only tears down what
// exists.
bool PlatformStarted = false;

// Pairs a class with the numeric id that project data uses for it.
struct TClassEntry {
  const TNuClass* Class;
  int32_t ClassId;
};

// Every concrete class under the id the project format gives it, in registration order. What
// each one is, in one line, is the tool chain's (authoring/class_descriptions.cpp), so that the
// players do not carry the text.
const TClassEntry ClassTable[] = {
    {&TNuBitmap::Class, 1},
    {&TNuExpression::Class, 46},
    {&TDefineVariable::Class, 52},
    {&TDefineConstant::Class, 54},
    {&TExpConstant::Class, 47},
    {&TExpOpBinary::Class, 48},
    {&TExpPropValue::Class, 49},
    {&TExpPropPtr::Class, 50},
    {&TExpJump::Class, 51},
    {&TExpFuncCall::Class, 53},
    {&TMesh::Class, 6},
    {&TMeshBox::Class, 11},
    {&TMeshSphere::Class, 12},
    {&TMeshNoise::Class, 13},
    {&TMeshExpression::Class, 14},
    {&TModel::Class, 7},
    {&TSpawnModel::Class, 9},
    {&TRemoveModel::Class, 10},
    {&TRemoveAllModels::Class, 15},
    {&TModelState::Class, 22},
    {&TSetModelState::Class, 23},
    {&TDefineCollision::Class, 55},
    {&TRepeat::Class, 38},
    {&TCondition::Class, 39},
    {&TKeyPress::Class, 40},
    {&TRefreshContent::Class, 41},
    {&TNuTimer::Class, 42},
    {&TMaterial::Class, 8},
    {&TUseMaterial::Class, 28},
    {&TRenderMesh::Class, 29},
    {&TRenderTransform::Class, 30},
    {&TRenderSprite::Class, 31},
    {&TRenderBeams::Class, 32},
    {&TRenderTransformGroup::Class, 33},
    {&TRenderText::Class, 34},
    {&TFont::Class, 21},
    {&TRenderSetColor::Class, 35},
    {&TRenderNet::Class, 36},
    {&TRenderParticles::Class, 37},
    {&TSound::Class, 56},
    {&TPlaySound::Class, 57},
    {&TAudioMixer::Class, 58},
    {&TMusic::Class, 59},
    {&TTrack::Class, 60},
    {&TPattern::Class, 61},
    {&TNote::Class, 62},
    {&TTrackEntry::Class, 63},
    {&TMusicControl::Class, 64},
    {&TNuApplication::Class, 43},
    {&TAppState::Class, 44},
    {&TSetAppState::Class, 45},
    {&TLogicalGroup::Class, 0},
    {&TBitmapRect::Class, 2},
    {&TBitmapZoomRotate::Class, 3},
    {&TBitmapExpression::Class, 4},
    {&TBitmapFromFile::Class, 5},
    {&TAnimatorGroup::Class, 24},
    {&TAnimatorSimple::Class, 25},
    {&TMouseModelController::Class, 26},
    {&TStartAnimator::Class, 27},
    {&TSteeringController::Class, 65},
    {&TSteeringBehaviour::Class, 66},
    {&TMeshImplicit::Class, 16},
    {&TImplicitPrimitive::Class, 17},
    {&TImplicitExpression::Class, 18},
    {&TImplicitCombine::Class, 19},
    {&TImplicitWarp::Class, 20},
    {&TNuFile::Class, 67},
    {&TFileAction::Class, 68},
    {&TFileMoveData::Class, 69},
};

}  // namespace

void StartEngine(bool withPlatform) {
  if (Started) return;
  Started = true;
  if (withPlatform) {
    // Video first, so that a missing OpenGL library is already reported in a box.
    StartPlatform();
    // Binding needs the platform's video, which has just been started.
    BindOpenGLBackEnd();
    PlatformStarted = true;
  }
  // Set before any class is registered.
  SetApplicationClass(&TNuApplication::Class);
  StartExpressionStack();
  // Classes are registered in table order with the ids as written; the ids do not follow that
  // order.
  for (const TClassEntry& entry : ClassTable) RegisterComponentClass(entry.Class, entry.ClassId);
  SynthInitialize();
}

void StopEngine() {
  if (!Started) return;
  // The synthesizer goes down first because it came up last.
  SynthFinalize();
  if (PlatformStarted) {
    UnbindOpenGL();
    StopPlatform();
  }
  // Cleared even when no platform was started, so the next StartEngine begins from a clean state.
  PlatformStarted = false;
  Started = false;
}
