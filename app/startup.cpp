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

bool Started = false;
bool PlatformStarted = false;

struct TClassEntry {
  const TNuClass* Class;
  int32_t ClassId;
  const char* Info;  // one line for the class reference
};

// Every concrete class under the id the project format gives it, in registration order, with
// what it is in one line.
const TClassEntry ClassTable[] = {
    {&TNuBitmap::Class, 1, "a texture built at run time by its producers"},
    {&TNuExpression::Class, 46, "runs code"},
    {&TDefineVariable::Class, 52, "a named number that code reads and writes (Value)"},
    {&TDefineConstant::Class, 54, "a named number that code reads (Value)"},
    {&TExpConstant::Class, 47, "expression step: pushes a number"},
    {&TExpOpBinary::Class, 48, "expression step: adds, subtracts, multiplies, divides or assigns"},
    {&TExpPropValue::Class, 49, "expression step: pushes the value of a property"},
    {&TExpPropPtr::Class, 50, "expression step: pushes the address of a property, to assign to"},
    {&TExpJump::Class, 51, "expression step: jumps, on a comparison or always, or returns"},
    {&TExpFuncCall::Class, 53, "expression step: calls a built-in function"},
    {&TMesh::Class, 6, "a triangle mesh built at run time by its producers"},
    {&TMeshBox::Class, 11, "mesh producer: a box of quads, subdivided by XCount and YCount"},
    {&TMeshSphere::Class, 12, "mesh producer: a sphere of Levels rings and Slices segments"},
    {&TMeshNoise::Class, 13, "mesh producer: moves the vertices of the mesh below it by noise"},
    {&TMeshExpression::Class, 14, "mesh producer: moves, colours or places every vertex with code"},
    {&TModel::Class, 7, "a game object: position, motion, collision box, and lists run each frame"},
    {&TSpawnModel::Class, 9, "puts a copy of a model (or the model itself) into the world"},
    {&TRemoveModel::Class, 10, "removes the current model from the world"},
    {&TRemoveAllModels::Class, 15, "removes every model from the world"},
    {&TModelState::Class, 22, "a state of a model: its own update, render and collision lists"},
    {&TSetModelState::Class, 23, "switches the current model to another state"},
    {&TDefineCollision::Class, 55, "tells the world to test two model categories for collisions"},
    {&TRepeat::Class, 38, "runs its commands a number of times, or while a condition holds"},
    {&TCondition::Class, 39, "runs OnTrue or OnFalse by the value of its code"},
    {&TKeyPress::Class, 40, "runs lists when a key is pressed, held or released"},
    {&TRefreshContent::Class, 41, "rebuilds a bitmap or mesh now, from its producers"},
    {&TNuTimer::Class, 42, "runs its commands every Interval seconds"},
    {&TMaterial::Class, 8, "how what follows is drawn: colour, texture, lighting, blending"},
    {&TUseMaterial::Class, 28, "selects a material for what is drawn next"},
    {&TRenderMesh::Class, 29, "draws a mesh with the current material"},
    {&TRenderTransform::Class, 30, "moves, turns and scales what is drawn after it"},
    {&TRenderSprite::Class, 31, "draws the current material's texture on a square"},
    {&TRenderBeams::Class, 32, "draws a fan of random flickering beams"},
    {&TRenderTransformGroup::Class, 33, "draws its Children moved, turned and scaled"},
    {&TRenderText::Class, 34, "draws text, optionally followed by a number read from a property"},
    {&TFont::Class, 21, "a font: a bitmap of glyphs in a grid, or the built-in glyphs without one"},
    {&TRenderSetColor::Class, 35, "sets the colour of what is drawn next"},
    {&TRenderNet::Class, 36, "draws a grid whose vertices code can move"},
    {&TRenderParticles::Class, 37, "emits, moves and draws particles"},
    {&TSound::Class, 56, "a synthesizer sound: oscillators, filter, envelopes, LFOs, routings"},
    {&TPlaySound::Class, 57, "plays a note of a sound"},
    {&TAudioMixer::Class, 58, "the mixer: each channel's volume and echo, and two global LFOs"},
    {&TMusic::Class, 59, "a piece of music: sounds, patterns and tracks played together"},
    {&TTrack::Class, 60, "a track of a music: its entries played one after the other"},
    {&TPattern::Class, 61, "a pattern of notes, one per step"},
    {&TNote::Class, 62, "a note of a pattern"},
    {&TTrackEntry::Class, 63, "an entry of a track: a pattern played a number of times"},
    {&TMusicControl::Class, 64, "starts or stops a music"},
    {&TNuApplication::Class, 43, "the root of every project: window, lists run at start and every frame, content"},
    {&TAppState::Class, 44, "a state of the game (title, play, game over) with its own lists"},
    {&TSetAppState::Class, 45, "switches the game to another state"},
    {&TLogicalGroup::Class, 0, "runs its Children in order: a group of commands"},
    {&TBitmapRect::Class, 2, "bitmap producer: fills a rectangle with a colour"},
    {&TBitmapZoomRotate::Class, 3, "bitmap producer: zooms and rotates the bitmap below it"},
    {&TBitmapExpression::Class, 4, "bitmap producer: computes every pixel with code (X, Y in, Pixel out)"},
    {&TBitmapFromFile::Class, 5, "bitmap producer: pixels stored in the project (PixelData, or File= in text)"},
    {&TAnimatorGroup::Class, 24, "runs animators together and runs OnStop when they have finished"},
    {&TAnimatorSimple::Class, 25, "moves one number from one value to another over time"},
    {&TMouseModelController::Class, 26, "steers the current model towards the mouse"},
    {&TStartAnimator::Class, 27, "starts (or restarts) an animator"},
    {&TSteeringController::Class, 65, "steers the current model by its behaviours"},
    {&TSteeringBehaviour::Class, 66, "one steering force: seek, flee, separation, wander, code or obstacle avoidance"},
    {&TMeshImplicit::Class, 16, "mesh producer: polygonizes the surface of its implicit function"},
    {&TImplicitPrimitive::Class, 17, "implicit function: a sphere, torus or rounded cube"},
    {&TImplicitExpression::Class, 18, "implicit function: a field computed by code (X, Y, Z in, return the value)"},
    {&TImplicitCombine::Class, 19, "implicit function: smooth union, intersection or difference of two functions"},
    {&TImplicitWarp::Class, 20, "implicit function: twists, bends or tapers its function"},
    {&TNuFile::Class, 67, "a data file beside the game, and the commands run while it is read"},
    {&TFileAction::Class, 68, "reads a data file and runs its OnRead"},
    {&TFileMoveData::Class, 69, "moves the next value of the file being read into a property"},
};

}  // namespace

void StartEngine(bool withPlatform) {
  if (Started) return;
  Started = true;
  if (withPlatform) {
    // Video first, so that a missing OpenGL library is already reported in a box.
    StartPlatform();
    BindOpenGLBackEnd();
    PlatformStarted = true;
  }
  SetApplicationClass(&TNuApplication::Class);
  StartExpressionStack();
  for (const TClassEntry& entry : ClassTable) RegisterComponentClass(entry.Class, entry.ClassId, entry.Info);
  SynthInitialize();
}

void StopEngine() {
  if (!Started) return;
  SynthFinalize();
  if (PlatformStarted) {
    UnbindOpenGL();
    StopPlatform();
  }
  PlatformStarted = false;
  Started = false;
}
