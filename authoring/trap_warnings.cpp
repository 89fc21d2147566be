#include "authoring/trap_warnings.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "audio/synth.h"
#include "authoring/xml_values.h"

namespace {

// Shares of full scale under which a noise is reported as near-silent.
constexpr double QuietNoise = 0.05;

bool IsA(const TAuthNode* node, const char* element) {
  const TClassEntry* entry = FindClassByElement(element);
  return entry && ClassIsA(node->Entry->Class, entry->Class);
}

// Where a component stands: the list of `Owner` (property `PropId`) that holds it, at `Index`.
struct TPlace {
  const TAuthNode* Owner;
  const TAuthValue* List;
  size_t Index;
  int32_t PropId;
};
// The places of a component and of each component around it, the outermost first.
using TPath = std::vector<TPlace>;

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

// Whether running `node` draws something (itself or a command inside it).
bool Draws(const TAuthNode* node) {
  static const TClassEntry* const Drawing[] = {
      FindClassByElement("RenderMesh"), FindClassByElement("RenderSprite"),         FindClassByElement("RenderBeams"),
      FindClassByElement("RenderText"), FindClassByElement("RenderTransformGroup"), FindClassByElement("RenderNet"),
      FindClassByElement("RenderParticles")};
  for (const TClassEntry* entry : Drawing)
    if (entry && ClassIsA(node->Entry->Class, entry->Class)) return true;
  for (const TAuthValue& value : node->Values)
    for (const TAuthNode* child : value.Children)
      if (Draws(child)) return true;
  return false;
}

// A RenderParticles with FollowModel="false" moves the drawing back by the model's position and
// does not put it back, so everything drawn after it in the model's render list (up to the end of
// a RenderTransformGroup, which restores the drawing position) lands in the wrong place.
void CheckParticles(const TAuthNode* particles, const TPath& path, TDiagnostics* diagnostics) {
  const TAuthValue* follow = ValueOf(particles, "FollowModel");
  if (!follow || !follow->Present || follow->Bytes[0]) return;
  const TAuthNode* drawnAfter = nullptr;
  bool inModel = false;
  for (size_t k = path.size(); k-- > 0 && !inModel;) {
    const TPlace& place = path[k];
    for (size_t i = place.Index + 1; i < place.List->Children.size() && !drawnAfter; ++i)
      if (Draws(place.List->Children[i])) drawnAfter = place.List->Children[i];
    if (IsA(place.Owner, "RenderTransformGroup")) {
      // The group restores the position at its end; what follows it is safe, its own children are
      // not. Only a model's drawing is moved at all.
      for (size_t up = k + 1; up-- > 0 && !inModel;)
        inModel = IsA(path[up].Owner, "Model") || IsA(path[up].Owner, "ModelState");
      break;
    }
    inModel = IsA(place.Owner, "Model") || IsA(place.Owner, "ModelState");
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
void CheckCollisionDefinition(const TAuthNode* define, const TPath& path, TDiagnostics* diagnostics) {
  for (size_t k = path.size(); k-- > 0;) {
    const TPlace& place = path[k];
    // Groups run what they hold as it is; anything else (a condition, a timer, a key) decides.
    if (IsA(place.Owner, "LogicalGroup")) continue;
    std::string_view name = place.Owner->Property(place.PropId)->Name;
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

// The camera stands at Z = 10 looking towards -Z: a model placed there or nearer is not seen.
void CheckBehindCamera(const TAuthNode* node, const char* property, TDiagnostics* diagnostics) {
  const TAuthValue* position = ValueOf(node, property);
  if (!position || !position->Present || !(position->Floats[2] >= 10.0f)) return;
  char z[32];
  std::snprintf(z, sizeof z, "%g", static_cast<double>(position->Floats[2]));
  diagnostics->Warn(node->Offset, std::string("a ") + property + " Z of " + z +
                                      " puts the model at or behind the camera (at Z = 10), where it is not seen; keep Z below "
                                      "10 (0 is the usual plane)");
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

namespace {

struct TTrapWalk {
  TDiagnostics* Found = nullptr;
  TPath Path;
  const TClassEntry* Particles = FindClassByElement("RenderParticles");
  const TClassEntry* Sound = FindClassByElement("Sound");
  const TClassEntry* Define = FindClassByElement("DefineCollision");
  const TClassEntry* Model = FindClassByElement("Model");
  const TClassEntry* Spawn = FindClassByElement("SpawnModel");
  // Models of the application's Content, and the models a SpawnModel names.
  std::vector<const TAuthNode*> Templates;
  std::set<const TAuthNode*> Spawned;

  static bool Is(const TAuthNode* node, const TClassEntry* entry) { return entry && ClassIsA(node->Entry->Class, entry->Class); }

  void Visit(const TAuthNode* node) {
    if (Is(node, Particles)) CheckParticles(node, Path, Found);
    else if (Is(node, Sound)) CheckNoise(node, Found);
    else if (Is(node, Define)) CheckCollisionDefinition(node, Path, Found);
    else if (Is(node, Model)) {
      CheckCollisionBounds(node, Found);
      CheckBehindCamera(node, "Position", Found);
      if (!Path.empty() && Path.back().Owner->ClassId() == ClassIdApplication &&
          std::string_view(Path.back().Owner->Property(Path.back().PropId)->Name) == "Content")
        Templates.push_back(node);
    } else if (Is(node, Spawn)) {
      CheckBehindCamera(node, "Position", Found);
      if (const TAuthValue* model = ValueOf(node, "Model"); model && model->Target) Spawned.insert(model->Target);
    }
    for (size_t id = 0; id < node->Values.size(); ++id) {
      const TAuthValue& list = node->Values[id];
      for (size_t i = 0; i < list.Children.size(); ++i) {
        Path.push_back({node, &list, i, static_cast<int32_t>(id)});
        Visit(list.Children[i]);
        Path.pop_back();
      }
    }
  }
};

}  // namespace

void TrapWarnings(TAuthNode* root, TDiagnostics* diagnostics) {
  if (!root) return;
  TDiagnostics found(diagnostics->File, diagnostics->Map);
  TTrapWalk walk;
  walk.Found = &found;
  walk.Visit(root);
  // A model in Content is a template: only a SpawnModel puts it (or a copy) into the world. One
  // that nothing spawns may still hold values that code reads; one with lists to run is a mistake.
  for (const TAuthNode* model : walk.Templates) {
    if (walk.Spawned.count(model)) continue;
    bool runs = false;
    for (const char* list : {"OnUpdate", "OnRender", "OnCollision"})
      if (const TAuthValue* value = ValueOf(model, list)) runs = runs || !value->Children.empty();
    if (!runs) continue;
    found.Warn(model->Offset, (model->Name.empty() ? std::string("this Model") : "the Model " + Quote(model->Name)) +
                                  " is never spawned, so it never enters the world: its lists never run and it is not "
                                  "drawn; put it in with a SpawnModel (SpawnStyle=\"SpawnSelf\" for the model itself)");
  }
  // Copies made by a Use carry the original's place: one warning for each place and message.
  std::set<std::pair<std::pair<int, int>, std::string>> said;
  for (TDiagnostic& warning : found.Warnings)
    if (diagnostics->Warnings.size() < TDiagnostics::MaxErrors && said.insert({{warning.Line, warning.Column}, warning.Message}).second)
      diagnostics->Warnings.push_back(std::move(warning));
}
