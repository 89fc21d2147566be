#include "authoring/trap_warnings.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "audio/synth.h"

namespace {

// Shares of full scale under which a noise is reported as near-silent.
constexpr double QuietNoise = 0.05;

bool IsA(const TAuthNode* node, const char* element) {
  const TClassEntry* entry = FindClassByElement(element);
  return entry && ClassIsA(node->Entry->Class, entry->Class);
}

const TAuthValue* ValueOf(const TAuthNode* node, const char* name, const TNuProperty** property = nullptr) {
  int32_t id = node->Entry->FindProperty(name);
  if (id < 0) return nullptr;
  if (property) *property = node->Property(id);
  return &node->Values[id];
}

float FloatOf(const TAuthNode* node, const char* name) {
  const TNuProperty* property = nullptr;
  const TAuthValue* value = ValueOf(node, name, &property);
  if (!value) return 0;
  if (property->PropType == PropScalar) return value->Present ? value->Bytes[0] / 255.0f : property->Default.Floats[0];
  return value->Present ? value->Floats[0] : property->Default.Floats[0];
}

uint8_t ByteOf(const TAuthNode* node, const char* name) {
  const TNuProperty* property = nullptr;
  const TAuthValue* value = ValueOf(node, name, &property);
  if (!value) return 0;
  return value->Present ? value->Bytes[0] : property->Default.Byte;
}

// The list of `parent` that holds `child`, and where.
bool Place(const TAuthNode* child, const TAuthValue** list, size_t* index, int32_t* propId) {
  const TAuthNode* parent = child->Parent;
  if (!parent) return false;
  for (size_t id = 0; id < parent->Values.size(); ++id)
    for (size_t i = 0; i < parent->Values[id].Children.size(); ++i)
      if (parent->Values[id].Children[i] == child) {
        *list = &parent->Values[id];
        *index = i;
        *propId = static_cast<int32_t>(id);
        return true;
      }
  return false;
}

// Whether running `node` draws something (itself or a command inside it).
bool Draws(TAuthNode* node) {
  static const char* const Drawing[] = {"RenderMesh", "RenderSprite", "RenderBeams", "RenderTransformGroup",
                                        "RenderText", "RenderNet",    "RenderParticles"};
  bool draws = false;
  VisitTree(node, [&](TAuthNode* inner) {
    for (const char* element : Drawing) draws = draws || IsA(inner, element);
  });
  return draws;
}

// A RenderParticles with FollowModel="false" moves the drawing back by the model's position and
// does not put it back, so everything drawn after it in the model's render list (up to the end of
// a RenderTransformGroup, which restores the drawing position) lands in the wrong place.
void CheckParticles(TAuthNode* particles, TDiagnostics* diagnostics) {
  const TAuthValue* follow = ValueOf(particles, "FollowModel");
  if (!follow || !follow->Present || follow->Bytes[0]) return;
  const TAuthNode* drawnAfter = nullptr;
  bool inModel = false;
  for (const TAuthNode* node = particles; node->Parent && !inModel; node = node->Parent) {
    const TAuthValue* list = nullptr;
    size_t index = 0;
    int32_t propId = 0;
    if (!Place(node, &list, &index, &propId)) break;
    for (size_t i = index + 1; i < list->Children.size() && !drawnAfter; ++i)
      if (Draws(list->Children[i])) drawnAfter = list->Children[i];
    const TAuthNode* parent = node->Parent;
    if (IsA(parent, "RenderTransformGroup")) {
      // The group restores the position at its end; what follows it is safe, its own children are
      // not. Only a model's drawing is moved at all.
      for (const TAuthNode* up = parent; up && !inModel; up = up->Parent)
        inModel = IsA(up, "Model") || IsA(up, "ModelState");
      break;
    }
    inModel = IsA(parent, "Model") || IsA(parent, "ModelState");
  }
  if (!drawnAfter || !inModel) return;
  diagnostics->Warn(particles->Offset,
                    "a RenderParticles with FollowModel=\"false\" moves everything drawn after it in this list by minus "
                    "the model's position (the " + drawnAfter->Entry->ElementName +
                        " after it is drawn in the wrong place); wrap the RenderParticles in a RenderTransformGroup, "
                        "or draw it last");
}

// Osc1's noise holds each random value for a quarter of the oscillator's period and scales it by
// the volume on every sample, so its loudness falls far faster than Volume.
void CheckNoise(const TAuthNode* sound, TDiagnostics* diagnostics) {
  if (ByteOf(sound, "Osc1Waveform") != WaveNoise) return;
  float volume = FloatOf(sound, "Volume");
  // At note 69 (440 Hz, the synthesizer's tuning), moved by the sound's own BaseNote and Osc1Pitch.
  double frequency = 440.0 * std::pow(2.0, (FloatOf(sound, "BaseNote") + FloatOf(sound, "Osc1Pitch")) / 12.0);
  double level = NoiseLevel(volume, frequency);
  if (!(level < QuietNoise) || volume <= 0) return;
  char text[320];
  std::snprintf(text, sizeof text,
                "this noise plays at about %.1f%% of full scale at note 69 (Volume %.2f): the noise waveform scales its held "
                "value by Volume on every sample, so it grows much faster than Volume (0.8 plays at %.0f%%, 1 at full "
                "scale); raise Volume, and use a channel's volume or an envelope to make it softer",
                100.0 * level, static_cast<double>(volume), 100.0 * NoiseLevel(0.8, frequency));
  diagnostics->Warn(sound->Offset, text);
}

// A DefineCollision adds one more check each time it runs: in a list run on every frame it adds
// one a frame, and each collision then runs its lists ever more times.
void CheckCollisionDefinition(const TAuthNode* define, TDiagnostics* diagnostics) {
  for (const TAuthNode* node = define; node->Parent; node = node->Parent) {
    const TAuthNode* parent = node->Parent;
    const TAuthValue* list = nullptr;
    size_t index = 0;
    int32_t propId = 0;
    if (!Place(node, &list, &index, &propId)) return;
    // Groups run what they hold as it is; anything else (a condition, a timer, a key) decides.
    if (IsA(parent, "LogicalGroup")) continue;
    std::string_view name = parent->Property(propId)->Name;
    if (name == "OnUpdate" || name == "OnRender")
      diagnostics->Warn(define->Offset, "a DefineCollision in " + std::string(name) +
                                            " adds one more collision check on every frame (each pair then collides once "
                                            "for every check); put it in OnBegin, or in a state's OnEnter");
    return;
  }
}

// CollisionBounds is width, height and two numbers that are not used: not a rectangle.
void CheckCollisionBounds(const TAuthNode* model, TDiagnostics* diagnostics) {
  const TAuthValue* bounds = ValueOf(model, "CollisionBounds");
  if (!bounds || !bounds->Present || (bounds->Floats[2] == 0 && bounds->Floats[3] == 0)) return;
  diagnostics->Warn(model->Offset,
                    "only the first two numbers of CollisionBounds count, the box's width and height (centred on "
                    "Position, moved by CollisionOffset); the last two are not used: write \"W H 0 0\"");
}

}  // namespace

double NoiseLevel(double volume, double frequency) {
  // The gain the voice applies: Volume in 64ths, cut down to a whole number.
  double fade = std::trunc(volume * 64.0) / 64.0;
  if (fade >= 1.0) return 1.0;
  if (fade <= 0.0) return 0.0;
  // Samples a value is held: a new one comes every quarter of the oscillator's period.
  double hold = OutputRate / (4.0 * frequency);
  if (hold < 1.0) hold = 1.0;
  // The k-th sample after a draw is the drawn value times fade^k; the average over the hold.
  return fade * (1.0 - std::pow(fade, hold)) / ((1.0 - fade) * hold);
}

void TrapWarnings(TAuthNode* root, TDiagnostics* diagnostics) {
  if (!root) return;
  TDiagnostics found(diagnostics->File, diagnostics->Map);
  VisitTree(root, [&](TAuthNode* node) {
    static const TClassEntry* particles = FindClassByElement("RenderParticles");
    static const TClassEntry* sound = FindClassByElement("Sound");
    static const TClassEntry* define = FindClassByElement("DefineCollision");
    static const TClassEntry* model = FindClassByElement("Model");
    const TNuClass* type = node->Entry->Class;
    if (particles && ClassIsA(type, particles->Class)) CheckParticles(node, &found);
    else if (sound && ClassIsA(type, sound->Class)) CheckNoise(node, &found);
    else if (define && ClassIsA(type, define->Class)) CheckCollisionDefinition(node, &found);
    else if (model && ClassIsA(type, model->Class)) CheckCollisionBounds(node, &found);
  });
  // Copies made by a Use carry the original's place: one warning for each place and message.
  std::set<std::pair<std::pair<int, int>, std::string>> said;
  for (TDiagnostic& warning : found.Warnings)
    if (said.insert({{warning.Line, warning.Column}, warning.Message}).second) diagnostics->Warnings.push_back(std::move(warning));
}
