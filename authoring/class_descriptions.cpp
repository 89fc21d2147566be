/*
 * Pairs class ids with a one-line description and looks a line up by id with a linear scan. The
 * table is grouped by topic rather than sorted by id, so the scan starts from the first row for
 * every lookup. The first row with a matching id wins. Ids absent from the table answer nullptr,
 * which the catalog stores as a class with no `Info` line.
 */
#include "authoring/class_descriptions.h"

namespace {

// `ClassId` is compared with registry ids. `Text` points at a string literal, so the pointer
// handed out stays valid for the whole program.
struct TDescription {
  int32_t ClassId;
  const char* Text;
};

// Only the number in each row is matched; the trailing class-name comments are not read. A wrong
// number attaches the line to another class. A repeated id would be shadowed by its earlier row.
// Adding a class needs only a new row anywhere in the table.
const TDescription Descriptions[] = {
    {1, "a texture built at run time by its producers"},  // TNuBitmap
    {46, "runs code"},  // TNuExpression
    {52, "a named number that code reads and writes (Value)"},  // TDefineVariable
    {54, "a named number that code reads (Value)"},  // TDefineConstant
    {47, "expression step: pushes a number"},  // TExpConstant
    {48, "expression step: adds, subtracts, multiplies, divides or assigns"},  // TExpOpBinary
    {49, "expression step: pushes the value of a property"},  // TExpPropValue
    {50, "expression step: pushes the address of a property, to assign to"},  // TExpPropPtr
    {51, "expression step: jumps, on a comparison or always, or returns"},  // TExpJump
    {53, "expression step: calls a built-in function"},  // TExpFuncCall
    {6, "a triangle mesh built at run time by its producers"},  // TMesh
    {11, "mesh producer: a box of quads, subdivided by XCount and YCount"},  // TMeshBox
    {12, "mesh producer: a sphere of Levels rings and Slices segments"},  // TMeshSphere
    {13, "mesh producer: moves the vertices of the mesh below it by noise"},  // TMeshNoise
    {14, "mesh producer: moves, colours or places every vertex with code"},  // TMeshExpression
    {7, "a game object: position, motion, collision box, and lists run each frame"},  // TModel
    {9, "puts a copy of a model (or the model itself) into the world"},  // TSpawnModel
    {10, "removes the current model from the world"},  // TRemoveModel
    {15, "removes every model from the world"},  // TRemoveAllModels
    {22, "a state of a model: its own update, render and collision lists"},  // TModelState
    {23, "switches the current model to another state"},  // TSetModelState
    {55, "tells the world to test two model categories for collisions"},  // TDefineCollision
    {38, "runs its commands a number of times, or while a condition holds"},  // TRepeat
    {39, "runs OnTrue or OnFalse by the value of its code"},  // TCondition
    {40, "runs lists when a key is pressed, held or released"},  // TKeyPress
    {41, "rebuilds a bitmap or mesh now, from its producers"},  // TRefreshContent
    {42, "runs its commands every Interval seconds"},  // TNuTimer
    {8, "how what follows is drawn: colour, texture, lighting, blending"},  // TMaterial
    {28, "selects a material for what is drawn next"},  // TUseMaterial
    {29, "draws a mesh with the current material"},  // TRenderMesh
    {30, "moves, turns and scales what is drawn after it"},  // TRenderTransform
    {31, "draws the current material's texture on a square"},  // TRenderSprite
    {32, "draws a fan of random flickering beams"},  // TRenderBeams
    {33, "draws its Children moved, turned and scaled"},  // TRenderTransformGroup
    {34, "draws text, optionally followed by a number read from a property"},  // TRenderText
    {21, "a font: a bitmap of glyphs in a grid, or the built-in glyphs without one"},  // TFont
    {35, "sets the colour of what is drawn next"},  // TRenderSetColor
    {36, "draws a grid whose vertices code can move"},  // TRenderNet
    {37, "emits, moves and draws particles"},  // TRenderParticles
    {56, "a synthesizer sound: oscillators, filter, envelopes, LFOs, routings"},  // TSound
    {57, "plays a note of a sound"},  // TPlaySound
    {58, "the mixer: each channel's volume and echo, and two global LFOs"},  // TAudioMixer
    {59, "a piece of music: sounds, patterns and tracks played together"},  // TMusic
    {60, "a track of a music: its entries played one after the other"},  // TTrack
    {61, "a pattern of notes, one per step"},  // TPattern
    {62, "a note of a pattern"},  // TNote
    {63, "an entry of a track: a pattern played a number of times"},  // TTrackEntry
    {64, "starts or stops a music"},  // TMusicControl
    {43, "the root of every project: window, lists run at start and every frame, content"},  // TNuApplication
    {44, "a state of the game (title, play, game over) with its own lists"},  // TAppState
    {45, "switches the game to another state"},  // TSetAppState
    {0, "runs its Children in order: a group of commands"},  // TLogicalGroup
    {2, "bitmap producer: fills a rectangle with a colour"},  // TBitmapRect
    {3, "bitmap producer: zooms and rotates the bitmap below it"},  // TBitmapZoomRotate
    {4, "bitmap producer: computes every pixel with code (X, Y in, Pixel out)"},  // TBitmapExpression
    {5, "bitmap producer: pixels stored in the project (PixelData, or File= in text)"},  // TBitmapFromFile
    {24, "runs animators together and runs OnStop when they have finished"},  // TAnimatorGroup
    {25, "moves one number from one value to another over time"},  // TAnimatorSimple
    {26, "steers the current model towards the mouse"},  // TMouseModelController
    {27, "starts (or restarts) an animator"},  // TStartAnimator
    {65, "steers the current model by its behaviours"},  // TSteeringController
    {66, "one steering force: seek, flee, separation, wander, code or obstacle avoidance"},  // TSteeringBehaviour
    {16, "mesh producer: polygonizes the surface of its implicit function"},  // TMeshImplicit
    {17, "implicit function: a sphere, torus or rounded cube"},  // TImplicitPrimitive
    {18, "implicit function: a field computed by code (X, Y, Z in, return the value)"},  // TImplicitExpression
    {19, "implicit function: smooth union, intersection or difference of two functions"},  // TImplicitCombine
    {20, "implicit function: twists, bends or tapers its function"},  // TImplicitWarp
    {67, "a data file beside the game, and the commands run while it is read"},  // TNuFile
    {68, "reads a data file and runs its OnRead"},  // TFileAction
    {69, "moves the next value of the file being read into a property"},  // TFileMoveData
};

}  // namespace

// A plain scan that returns at the first match; no row answers nullptr, not an empty string.
const char* ClassDescription(int32_t classId) {
  for (const TDescription& d : Descriptions)
    if (d.ClassId == classId) return d.Text;
  return nullptr;
}
