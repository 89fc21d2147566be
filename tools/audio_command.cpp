// orva audio GAME.xml -o OUT.wav (--music NAME | --sound NAME [--note N]) [--seconds N]
// Renders through the engine's own synthesizer: the project is compiled, its image read back by
// the engine's reader (so mixer settings apply as in the game), and the music or note is mixed
// frame by frame as the running game would.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/offline.h"
#include "audio/sound.h"
#include "authoring/compiler.h"
#include "core/reader.h"
#include "app/startup.h"
#include "tools/commands.h"

namespace {

// Rejects anything strtod does not consume whole, so "2x" and "" fail and so do " " and "abc",
// where end stays at the start.
bool ParseNumber(const std::string& text, float* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double parsed = std::strtod(text.c_str(), &end);
  // ERANGE catches overflow and underflow of the double ("1e999", "1e-400"), and isfinite catches
  // "inf" and "nan", which strtod accepts without error.
  if (*end != '\0' || errno == ERANGE || !std::isfinite(parsed)) return false;
  *value = static_cast<float>(parsed);
  // A value that fits a double but not a float, such as "1e300", becomes infinite in the cast and
  // is refused here.
  return std::isfinite(*value);
}

// The position of `target` in the depth-first order in which the image stores (and the reader
// creates) components.
bool NodeIndex(TAuthNode* node, const TAuthNode* target, int32_t* index) {
  if (node == target) return true;
  // The counter is shared across the whole walk, so it ends at the number of nodes visited before
  // the target. With the target as the root's first child, the root is passed over once and the
  // index is 1.
  ++*index;
  for (TAuthValue& value : node->Values)
    for (TAuthNode* child : value.Children)
      if (NodeIndex(child, target, index)) return true;
  return false;
}

// The engine component at a position of that same order.
TNuComponent* ComponentAt(TNuComponent* component, int32_t* index) {
  // Counts the same index down in the same order. For index 1, the root takes it to 0 and its
  // first child answers itself. Once found, later siblings are skipped and the counter is left
  // alone.
  if (*index == 0) return component;
  --*index;
  TNuComponent* found = nullptr;
  ForEachChild(component, [&](TNuComponent* child) {
    if (!found) found = ComponentAt(child, index);
  });
  return found;
}

TAuthNode* FindNamed(TAuthNode* root, const std::string& name) {
  TAuthNode* found = nullptr;
  VisitTree(root, [&](TAuthNode* node) {
    // With several nodes of the same name, only the first one the visit reaches is kept.
    if (!found && node->Name == name) found = node;
  });
  return found;
}

void PutLittle(std::vector<uint8_t>* out, uint32_t value, int bytes) {
  // Least significant byte first: 0x12345678 with 4 bytes gives 78 56 34 12, and with 2 bytes only
  // 78 56.
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> WaveFile(const std::vector<int16_t>& pcm) {
  uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
  std::vector<uint8_t> file;
  file.reserve(44 + dataBytes);
  file.insert(file.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts everything after its own 8 bytes: the 36 further header bytes plus the
  // samples.
  PutLittle(&file, 36 + dataBytes, 4);
  file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLittle(&file, 16, 4);
  PutLittle(&file, 1, 2);                     // PCM
  PutLittle(&file, 2, 2);                     // stereo
  PutLittle(&file, OutputRate, 4);
  PutLittle(&file, OutputRate * 4, 4);        // bytes per second
  PutLittle(&file, 4, 2);                     // bytes per frame
  PutLittle(&file, 16, 2);                    // bits per sample
  file.insert(file.end(), {'d', 'a', 't', 'a'});
  PutLittle(&file, dataBytes, 4);
  // The cast keeps the two's-complement bits, so -1 is written as FF FF. The header declares two
  // channels, so players take the samples as alternating pairs.
  for (int16_t sample : pcm) PutLittle(&file, static_cast<uint16_t>(sample), 2);
  return file;
}

}  // namespace

int RunAudio(const TCommandLine& line) {
  if (line.Inputs.size() != 1) return UsageError("audio", "give exactly one text project");
  if (line.Output.empty()) return UsageError("audio", "give the WAV file to write with -o");
  std::string music, sound;
  // A seconds of 0 means none was given. Music passes it on as is, and a sound derives its length
  // from its template below.
  float note = 60, seconds = 0;
  // Options come in command-line order, so a repeated option keeps its last value. A bad number
  // ends the command at once.
  for (const auto& [option, value] : line.Values) {
    if (option == "--music") {
      music = value;
    } else if (option == "--sound") {
      sound = value;
    } else if (option == "--note") {
      if (!ParseNumber(value, &note)) return UsageError("audio", "--note needs a number, not '" + value + "'");
    } else if (option == "--seconds") {
      if (!ParseNumber(value, &seconds) || seconds <= 0 || seconds > OfflineMaxSeconds)
        return UsageError("audio", "--seconds needs a number above 0 and at most 600, not '" + value + "'");
    }
  }
  // Refuses both kinds together as well as neither.
  if (music.empty() == sound.empty()) return UsageError("audio", "give either --music NAME or --sound NAME");
  const std::string& name = music.empty() ? sound : music;

  // The names live only in the text: find the component there, then at the same place in the
  // tree the engine reads from the image.
  std::vector<uint8_t> text;
  std::string error;
  if (!ReadWholeFile(line.Inputs[0], &text, &error)) {
    std::fprintf(stderr, "orva audio: %s\n", error.c_str());
    return ExitInputError;
  }
  std::string_view source(reinterpret_cast<const char*>(text.data()), text.size());
  TCompileOptions options;
  options.FileName = line.Inputs[0];
  options.RequireApplication = true;
  size_t slash = line.Inputs[0].find_last_of('/');
  // "game.xml" gives ".", "/game.xml" gives "/", and "levels/game.xml" gives "levels".
  options.BaseDir = slash == std::string::npos ? "." : slash == 0 ? "/" : line.Inputs[0].substr(0, slash);
  // The first compile yields the image the engine reads. Its errors end the command before any
  // output path is checked.
  TCompileResult compiled = CompileProject(source, options);
  if (!compiled.Ok()) return ReportErrors(compiled.Errors);
  std::vector<TNamedInput> inputs = ProjectInputs(line.Inputs[0]);
  inputs.push_back({OwnProgramPath(), "orva itself"});
  TDataFiles data = GameDataFiles(line.Inputs[0], compiled.Image);
  // The WAV may not overwrite the project, a file it names, orva itself or a data file the game
  // reads.
  if (!OutputIsNoInput("audio", line.Output, inputs, &data)) return ExitInputError;
  TAuthProject project;
  std::vector<TDiagnostic> errors;
  // A second compile of the same source yields the authoring tree, because component names exist
  // only there and not in the image.
  if (!CompileProjectModel(source, options, &project, &errors)) return ReportErrors(errors);
  TAuthNode* node = FindNamed(project.Root, name);
  // This is the class id the named node must carry for the kind asked for, the first for music and
  // the second for a sound.
  const int32_t wantedClass = music.empty() ? 56 : 59;
  if (!node) {
    std::fprintf(stderr, "orva audio: %s has no component named '%s'\n", line.Inputs[0].c_str(), name.c_str());
    return ExitInputError;
  }
  if (node->ClassId() != wantedClass) {
    std::fprintf(stderr, "orva audio: '%s' is not a %s\n", name.c_str(), music.empty() ? "Sound" : "Music");
    return ExitInputError;
  }
  int32_t index = 0;
  // The node came from this same tree, so the walk always finds it and leaves its position in
  // index.
  NodeIndex(project.Root, node, &index);

  // The engine is started before the image is read and stopped only after rendering, since the
  // components read belong to it.
  StartEngine(false);
  TNuInputStream* stream = new TNuInputStream(compiled.Image.data(), static_cast<int32_t>(compiled.Image.size()), false);
  TNuComponent* root = ReadProject(stream, nullptr, line.Inputs[0].c_str());
  delete stream;
  // This consumes the index, counting it down while it walks the engine's tree.
  TNuComponent* component = ComponentAt(root, &index);
  std::vector<int16_t> pcm;
  if (!music.empty()) {
    // The check guards against the two trees disagreeing at that position.
    if (!IsA(component, &TMusic::Class)) {
      std::fprintf(stderr, "orva audio: the image does not hold '%s' where the text does\n", name.c_str());
      return ExitInputError;
    }
    RenderMusicOffline(static_cast<TMusic*>(component), seconds, 1.0f, &pcm);
  } else {
    if (!IsA(component, &TSound::Class)) {
      std::fprintf(stderr, "orva audio: the image does not hold '%s' where the text does\n", name.c_str());
      return ExitInputError;
    }
    TSound* voice = static_cast<TSound*>(component);
    // Without --seconds a note plays for its template's length plus one second. A non-positive or
    // NaN result falls back to one second, and anything longer is capped at the offline limit.
    float length = seconds > 0 ? seconds : voice->Template.Length + 1.0f;
    if (!(length > 0)) length = 1.0f;
    if (length > OfflineMaxSeconds) length = OfflineMaxSeconds;
    RenderNoteOffline(voice, note, 0, length, &pcm);
  }
  // The tree is destroyed before the engine stops. The file is written only after both.
  root->Destroy();
  StopEngine();

  if (!WriteWholeFile(line.Output, WaveFile(pcm), 0644, &error)) {
    std::fprintf(stderr, "orva audio: %s\n", error.c_str());
    return ExitInputError;
  }
  return ExitOk;
}
