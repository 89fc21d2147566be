/*
 * Maps a component's element name and a property name to a short text giving the unit and range of
 * that property's value, and decides from a property type whether such a text is wanted.
 * PropertyUnit removes every decimal digit from the property name and scans the Units table in
 * order for a row with the same element and the stripped name. Numbered variants of a property
 * therefore share one row. NeedsUnit looks at the type alone, plus one flag that matters only for
 * byte properties. The two functions share no state, and the table and its shared texts are
 * constant.
 */
#include "authoring/property_units.h"

#include <string>

#include "core/prop_types.h"

namespace {

// One row of the lookup: the element name a component is written with, the property name without
// digits, and the text returned for that pair. Both names are compared exactly, including case.
struct TUnit {
  const char* Element;
  // A Property written with a digit can never match, because the key it is compared with has had
  // all digits removed.
  const char* Property;  // without its digits: "ModAmount" stands for Mod1Amount ... Mod4Amount
  // The texts are string literals, so the pointer PropertyUnit returns stays valid for the whole
  // run and must not be freed.
  const char* Text;
};

// Texts named here are shared by several rows, so editing one changes every row that uses it;
// Turns3 serves Model, ImplicitPrimitive and RenderTransform among others.
constexpr const char* Turns3 = "turns (1 = a full turn, 0.25 = 90 degrees) about X, Y and Z; counter-clockwise seen from the axis' positive end";
constexpr const char* WorldXYZ = "world units (X, Y, Z); Y up, Z towards the camera";
// Used by every Scale row that multiplies sizes on three axes. MeshImplicit's Scale has its own
// text instead.
constexpr const char* Factors3 = "factors on X, Y and Z; 1 keeps the size";
constexpr const char* Seconds = "seconds, 0 or more";

// The table is searched front to back and the first matching row wins, so order matters only
// between rows with the same pair. The same property under different elements can have different
// texts: Scale on MeshImplicit differs from Scale on MeshBox. A new row needs the exact element
// name and the property name with its digits dropped; Sound's Mod1Amount to Mod4Amount all reach
// the single "ModAmount" row.
const TUnit Units[] = {
    {"BitmapRect", "Rect", "bitmap space, X1 Y1 X2 Y2: -1 to 1 across the bitmap, Y up"},
    {"BitmapZoomRotate", "Zoom", "0 shows the bitmap as it is; positive magnifies about the centre (the view spans 1 - 2 x Zoom / 9 of it), negative shrinks and repeats it mirrored"},
    {"BitmapZoomRotate", "Rotation", "turns (1 = a full turn) about the bitmap's centre, counter-clockwise"},
    {"BitmapExpression", "X", "set for the code: 0 to 1 across the bitmap (column / width), 0 the left edge"},
    {"BitmapExpression", "Y", "set for the code: 0 to 1 up the bitmap (row / height), 0 the bottom row"},

    {"Model", "Position", WorldXYZ},
    {"Model", "Rotation", Turns3},
    {"Model", "Velocity", "world units per second, added to Position every frame"},
    {"Model", "Scale", Factors3},
    {"Model", "RotationVelocity", "turns per second, added to Rotation every frame (positive: counter-clockwise)"},
    {"Model", "Category", "0 to 255: the category list; lower categories are drawn first"},
    {"Model", "CollisionBounds", "world units: width and height of the collision box, then two numbers not used; 0 never collides"},
    {"Model", "CollisionOffset", "world units from Position to the collision box's centre (X and Y used)"},
    {"Model", "InstanceRandom", "0 up to 1, drawn when the copy is made"},
    {"SpawnModel", "Position", "world units; all zeros keeps the template's own position"},
    {"Material", "TextureScale", "factor on the texture coordinates: 0.5 shows a bitmap once across a -1..1 face; 1 twice"},
    {"Material", "TextureOffsetX", "texture widths (1 = a whole bitmap) added across"},
    {"Material", "TextureOffsetY", "texture heights (1 = a whole bitmap) added up"},

    {"MeshBox", "Scale", Factors3},
    {"MeshBox", "XCount", "0 or more: cuts across each face in X"},
    {"MeshBox", "YCount", "0 or more: cuts across each face in Y"},
    {"MeshSphere", "Scale", Factors3},
    {"MeshSphere", "Levels", "rings from pole to pole, a whole number (more is rounder)"},
    {"MeshSphere", "Slices", "segments around, a whole number (more is rounder)"},
    {"MeshNoise", "Scale", Factors3},
    {"MeshNoise", "NoiseScale", "factors on the vertex's X, Y and Z before the noise is read: larger gives finer bumps, 0 none along that axis"},
    {"MeshNoise", "Amplitude", "factor on each axis: a vertex is multiplied by 1 + noise x Amplitude (noise is small, within -1..1)"},
    {"MeshExpression", "Scale", Factors3},
    {"MeshExpression", "Vertex", "in and out for the code: the vertex position in mesh units (a box or sphere spans -1 to 1)"},
    {"MeshImplicit", "Scale", "not used by this producer"},
    {"MeshImplicit", "CubeSize", "0 to 1, world units: the edge of a lattice cube (smaller is finer and slower)"},
    {"MeshImplicit", "Bounds", "cubes, 1 or more: the search reaches Bounds x CubeSize from the origin on each axis"},

    {"ImplicitPrimitive", "Position", WorldXYZ},
    {"ImplicitPrimitive", "Scale", Factors3},
    {"ImplicitPrimitive", "Rotation", Turns3},
    {"ImplicitPrimitive", "RingRadius", "the torus: radius of its ring, in its own units (before Scale)"},
    {"ImplicitPrimitive", "TubeRadius", "the torus: radius of its tube, in its own units (before Scale)"},
    {"ImplicitExpression", "Position", WorldXYZ},
    {"ImplicitExpression", "Scale", Factors3},
    {"ImplicitExpression", "Rotation", Turns3},
    {"ImplicitExpression", "X", "set for the code: the point, in the function's own units"},
    {"ImplicitExpression", "Y", "set for the code: the point, in the function's own units"},
    {"ImplicitExpression", "Z", "set for the code: the point, in the function's own units"},
    {"ImplicitCombine", "Position", WorldXYZ},
    {"ImplicitCombine", "Scale", Factors3},
    {"ImplicitCombine", "Rotation", Turns3},
    {"ImplicitCombine", "Blend", "field units, 0 or more: 0 is a sharp edge; larger rounds the seam where the two values are within Blend / 4"},
    {"ImplicitWarp", "Position", WorldXYZ},
    {"ImplicitWarp", "Scale", Factors3},
    {"ImplicitWarp", "Rotation", Turns3},
    {"ImplicitWarp", "Amount", "twist: radians per unit of Y; bend: radians per unit of X (not 0); taper: growth of X per unit of Y"},

    {"Font", "FirstChar", "character code (0 to 255) of the first cell"},
    {"Font", "CharPixelWidth", "pixels of the font's bitmap"},
    {"Font", "CharPixelHeight", "pixels of the font's bitmap"},
    {"Font", "BorderPixels", "pixels between cells"},

    {"AnimatorGroup", "Duration", "seconds after StartTime; 0 = until every animator has finished"},
    {"AnimatorGroup", "StartTime", "seconds after the start before it begins"},
    {"AnimatorSimple", "Duration", "seconds of one pass; 0 = no limit"},
    {"AnimatorSimple", "StartTime", "seconds after the start before it begins"},
    {"AnimatorSimple", "FromValue", "in the unit of the property it moves"},
    {"AnimatorSimple", "ToValue", "in the unit of the property it moves"},
    {"AnimatorSimple", "RepeatCount", "passes after the first, 0 or more"},
    {"MouseModelController", "ScaleX", "world units the model reaches at the window's edge (the mouse's -1..1 times this)"},
    {"MouseModelController", "ScaleY", "world units the model reaches at the window's edge (the mouse's -1..1 times this)"},

    {"RenderTransform", "Scale", Factors3},
    {"RenderTransform", "Translate", "world units (X, Y, Z)"},
    {"RenderTransform", "Rotate", Turns3},
    {"RenderTransformGroup", "Scale", Factors3},
    {"RenderTransformGroup", "Translate", "world units (X, Y, Z)"},
    {"RenderTransformGroup", "Rotate", Turns3},
    {"RenderBeams", "BeamCount", "beams, 0 or more"},
    {"RenderBeams", "Length", "world units: the radius of the fan"},
    {"RenderBeams", "Width", "radians: each beam's mean width"},
    {"RenderBeams", "Speed", "radians per second: each beam turns at 0.5 to 1.5 times this, either way"},
    {"RenderText", "X", "window: -1 (left edge) to 1 (right edge), whatever its size"},
    {"RenderText", "Y", "window: -1 (bottom) to 1 (top)"},
    {"RenderText", "Scale", "factor: at 1 twenty characters span the window's width"},
    {"RenderText", "ValueMultiplier", "factor on the value read from ValueRef before it is shown as a whole number"},
    {"RenderText", "CharX", "in and out for CharExpression: the character's centre in character widths (times Scale); 0 is the middle of a centred line"},
    {"RenderText", "CharY", "in and out for CharExpression: the line, 0 then -1, -2 ... (one per line)"},
    {"RenderText", "CharIndex", "set for CharExpression: the character's place in the text, from 0 (line breaks not counted)"},
    {"RenderText", "CharRotate", "in and out for CharExpression: radians, counter-clockwise"},
    {"RenderText", "CharScale", "in and out for CharExpression: factor on the character's size, 1 at the start"},
    {"RenderNet", "XCount", "0 or more: inner grid lines across (the net has XCount + 2 columns of vertices)"},
    {"RenderNet", "YCount", "0 or more: inner grid lines up (YCount + 2 rows)"},
    {"RenderNet", "Vertex", "in and out for the code: the vertex, -0.5 to 0.5 across and up the flat net it starts from"},
    {"RenderNet", "TexCoord", "in and out for the code: texture coordinates in X and Y, 0 to 1 across the net (Z not used)"},
    {"RenderParticles", "EmitRate", "particles per second, 0 or more"},
    {"RenderParticles", "Direction", "radians, clockwise on the screen: 0 points up (+Y), 1.5708 right (+X); the opposite way to Rotation's turns"},
    {"RenderParticles", "Spread", "radians, 0 or more: each particle leaves at Direction plus or minus up to Spread (3.1416: every way)"},
    {"RenderParticles", "ParticleWidth", "world units"},
    {"RenderParticles", "ParticleHeight", "world units"},
    {"RenderParticles", "Speed", "world units per second at the start"},
    {"RenderParticles", "SpeedRange", "0 to 1, a share of Speed: each particle's speed is Speed plus or minus up to SpeedRange x Speed"},
    {"RenderParticles", "Radius", "world units: particles start at a random point within this distance of the emitter"},
    {"RenderParticles", "Lifetime", "seconds a particle lives"},
    {"RenderParticles", "AlphaDelta", "change of a particle's alpha (0 to 1) per second; -1 fades it out in one second"},
    {"RenderParticles", "Duration", "seconds of emission after the start (StartDelay); 0 = no end"},
    {"RenderParticles", "StartDelay", "seconds from the first frame before emission starts"},
    {"RenderParticles", "Gravity", "world units per second per second, added to every particle's velocity (X and Y used)"},
    {"RenderParticles", "PAngle", "in and out for EmitExpression: the new particle's direction, radians, as Direction"},

    {"Repeat", "Count", "times, 0 or more, when there is no WhileExp"},
    {"Repeat", "Iteration", "set while it runs: iterations completed, from 0"},
    {"KeyPress", "RepeatDelay", "seconds between firings while the key is held; 0 = every frame"},
    {"KeyPress", "KeyIndex", "set when it fires: the place in Keys of the key that fired, from 0"},
    {"Timer", "Interval", "seconds between firings; 0 switches the timer off"},
    {"Application", "DeltaTime", "seconds: this frame's step, 0 to 0.1"},
    {"Application", "Time", "seconds since start-up (the first frame's is the time the game took to load)"},
    {"Application", "FrameRate", "frames per second, measured about once a second"},
    {"Application", "HitCategory", "set while an OnCollision list runs: the other model's category"},
    {"Application", "MousePosition", "X and Y from -1 to 1 across and up the window, (0, 0) its middle; Z stays 0"},
    {"Application", "SkipClear", "0 clears the picture every frame; any other value draws over the previous frame"},
    {"ExpConstant", "Constant", "the number pushed, any"},
    {"ExpJump", "Destination", "steps skipped when the jump is taken: 0 goes on with the next step, negative goes back"},
    {"DefineVariable", "Value", "any number; code gives it its meaning"},
    {"DefineConstant", "Value", "any number; code gives it its meaning"},
    {"DefineCollision", "Category", "a model category, 0 to 255"},

    {"Sound", "Length", "seconds a note plays (a PlaySound's length may replace it)"},
    {"Sound", "Volume", "0 to 1 of full scale; the noise waveform plays much softer below 1 (see the guide)"},
    {"Sound", "BaseNote", "semitones added to every note played (12 = an octave up)"},
    {"Sound", "OscPitch", "semitones added to the oscillator's note (12 = an octave up)"},
    {"Sound", "FilterCutoff", "0 to below 1: the low-pass filter's coefficient; higher lets more treble through"},
    {"Sound", "FilterResonance", "0 to below 1: the peak at the cutoff"},
    {"Sound", "Pan", "0 (left) to 1 (right); 0.5 the middle"},
    {"Sound", "ModAmount", "factor on the source (0 to 1, or -1 to 1): added to the destination (notes: x 24 semitones), multiplied into DestVolume"},
    {"Sound", "EnvAttack", "seconds from 0 to full"},
    {"Sound", "EnvRelease", "seconds from full back to 0, at the note's end"},
    {"Sound", "LfoSpeed", "0 to 1: sine 20 Hz, square 40 Hz and random 40 draws a second per unit"},
    {"PlaySound", "Note", "note number: 69 is A at 440 Hz, 60 middle C, 12 per octave (with the sound's BaseNote and pitches)"},
    {"PlaySound", "Channel", "the mixer's channel, 0 to 15"},
    {"PlaySound", "ReplayDelay", "seconds before this command plays again; 0 = every run"},
    {"AudioMixer", "ChannelVolume", "0 to 1 of the channel's full level"},
    {"AudioMixer", "ChannelEchoDelay", "0 to 1: the echo comes 2 seconds x EchoDelay later (0.1: 0.2 s)"},
    {"AudioMixer", "LfoSpeed", "0 to 1: sine 20 Hz, square 40 Hz and random 40 draws a second per unit"},
    {"Music", "Tempo", "factor: 4 x Tempo steps per second (1: a step of 0.25 s)"},
    {"Note", "NoteNumber", "note number, 1 to 255 (69 is A at 440 Hz); 0 is a rest"},
    {"Note", "SoundIndex", "the place of its sound in the music's Sounds, from 0"},
    {"Note", "NoteLength", "steps the note lasts (less 0.025 music-seconds)"},
    {"TrackEntry", "RepeatCount", "times the pattern plays after the first, 0 or more"},

    {"SteeringController", "Mass", "factor dividing the force (more than 0)"},
    {"SteeringController", "MaxSpeed", "world units per second: the longest velocity"},
    {"SteeringController", "MaxForce", "world units per second per second (times Mass): the longest summed force"},
    {"SteeringController", "Radius", "world units: how near neighbours must be to be kept apart"},
    {"SteeringBehaviour", "Category", "the model category to keep apart from or avoid, 0 to 255"},
    {"SteeringBehaviour", "Weight", "factor on the behaviour's force"},
    {"SteeringBehaviour", "OutputVector", "out for the code: the force, world units per second per second (X, Y)"},
    {"FileAction", "Action", "stored but not read: every run reads the file"},
};

}  // namespace

// The result is the row's text, or nullptr when no row holds both names.
const char* PropertyUnit(std::string_view element, std::string_view property) {
  std::string key;
  // Digits are dropped wherever they appear: "Mod3Amount" becomes "ModAmount" and "CharX" is
  // unchanged. A name made only of digits becomes empty and matches no row.
  for (char c : property)
    if (c < '0' || c > '9') key += c;
  // A linear scan over the whole table on each call, comparing the element first.
  for (const TUnit& unit : Units)
    if (element == unit.Element && key == unit.Property) return unit.Text;
  // A property known under one element still gives nullptr under another, such as Position asked
  // for on a Sound.
  return nullptr;
}

// Answers whether a property of this type should carry a unit text. Only number-like types do.
bool NeedsUnit(uint8_t propType, bool hasCodes) {
  switch (propType) {
    case PropFloat:
    case PropScalar:
    case PropRect:
    case PropVector3:
    // These five types always need a unit, whatever hasCodes says.
    case PropInteger: return true;
    // A byte property needs a unit only when hasCodes is false.
    case PropByte: return !hasCodes;
    // Every other type returns false, among them PropColor, PropBoolean, PropString and the
    // reference types.
    default: return false;
  }
}
