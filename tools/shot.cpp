// orva shot GAME.xml -o FRAME.png [--time S | --frames N]... [--size WxH] [--replay FILE]: runs
// the project in this process, headless (SDL's offscreen video driver: OpenGL through EGL, no X
// server), silent, with a fixed step of 1/60 s (or the steps of a recording), and writes the
// frames asked for as 8-bit RGB PNG files, top row first. Nothing in such a run depends on the
// machine's clock or devices, so the same project and arguments give the same bytes every time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/startup.h"
#include "authoring/compiler.h"
#include "core/reader.h"
#include "gl/gl.h"
#include "math/random.h"
#include "platform/data_file.h"
#include "platform/png_file.h"
#include "platform/record_file.h"
#include "platform/system.h"
#include "platform/window.h"
#include "tools/commands.h"

// Option help for shot; its numbers follow the checks below: --time is rounded through FixedStep
// (60 frames a second) and each side of --size is capped at MaxSize.
extern const char ShotHelp[] =
    "  --time S        the frame at S seconds of game time (frame round(S * 60); at least 1)\n"
    "  --frames N      frame N (1 is the first); --time and --frames may be given several\n"
    "                  times, with %d in -o for the place of each in the list (1, 2, ...)\n"
    "                  default: the first frame, or the last of a replay\n"
    "  --size WxH      the frame's size in pixels (default: the project's window size)\n"
    "  --replay FILE   steps, mouse and keys from a recording made with 'player --record'\n"
    "  --gl gl|es      draw through OpenGL 1.1 (gl, the default) or through the engine's own\n"
    "                  OpenGL 1.1 layer on an OpenGL ES 3.0 context (es)\n";

namespace {

// Game time added per frame when there is no replay; frame N starts at N/60 s, so frame 1 is at
// about 0.0167 s, not 0.
constexpr double FixedStep = 1.0 / 60.0;
// At this cap Capture holds two buffers of 8192 * 8192 * 3 = 201,326,592 bytes each.
constexpr int32_t MaxSize = 8192;

// Feeds the engine each frame's time, mouse and keys, ends the run after the last wanted frame,
// and saves wanted frames to PNG from the present hook.
class TShotDriver : public TFrameDriver {
 public:
  // Frames begun so far; 1-based once BeginFrame has run, the same numbering as --frames.
  int64_t Frame = 0;
  int64_t LastCapture = 0;
  const TRecording* Replay = nullptr;
  // Held across frames because a recorded frame lists only key changes; all keys stay up without a
  // replay.
  uint8_t Keys[256] = {};
  // Several outputs can share a frame: --frames 5 --time 0.08 both give frame 5 (0.08 * 60 = 4.8,
  // rounded to 5).
  std::map<int64_t, std::vector<std::string>> Captures;  // frame -> files
  std::vector<std::string> Written;
  // The first failed PNG write; once set, Capture writes nothing more and EndFrame stops the run.
  std::string Error;

  // Frame is raised first, so recorded frame N is read at index N - 1.
  bool BeginFrame(TFrameInput* input) override {
    ++Frame;
    if (Replay) {
      // Past the recording's end the run stops; RunShot has already refused wanted frames beyond
      // it.
      if (Frame > static_cast<int64_t>(Replay->Frames.size())) return false;
      const TRecordFrame& frame = Replay->Frames[static_cast<size_t>(Frame - 1)];
      input->Now = frame.Time;
      input->Mouse[0] = frame.MouseX;
      input->Mouse[1] = frame.MouseY;
      // Changes are applied in order, so a key's last change within the frame wins.
      for (const TKeyChange& change : frame.Changes) Keys[change.Key] = change.Down;
    } else {
      // Computed in double from the frame count rather than summed, so frame 60 gives exactly 1 s
      // with no drift.
      input->Now = static_cast<float>(static_cast<double>(Frame) * FixedStep);
      input->Mouse[0] = 0;
      input->Mouse[1] = 0;
    }
    // Copied every frame, with or without a replay.
    std::memcpy(KeyState, Keys, sizeof KeyState);
    return true;
  }

  // Keeps the run going while no write has failed and Frame is below the highest wanted frame.
  bool EndFrame() override { return Error.empty() && Frame < LastCapture; }

  // Called on every present; only frames listed in Captures are read back.
  void Capture() {
    auto wanted = Captures.find(Frame);
    if (wanted == Captures.end() || !Error.empty()) return;
    int32_t width = ScreenWidth, height = ScreenHeight;
    size_t row = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> pixels(row * static_cast<size_t>(height)), flipped(pixels.size());
    // Alignment 1 keeps rows at exactly width * 3 bytes; with the default of 4, a 101-pixel row of
    // 303 bytes would be padded to 304.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows run bottom up and PNG rows top down; with height 3, output row 0 takes GL row 2.
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(flipped.data() + static_cast<size_t>(y) * row, pixels.data() + static_cast<size_t>(height - 1 - y) * row,
                  row);
    // The same pixels go to every file asked for this frame, stopping at the first failure with
    // Error set.
    for (const std::string& path : wanted->second) {
      if (!WritePngFile(path.c_str(), flipped.data(), width, height, &Error)) return;
      Written.push_back(path);
    }
  }
};

// Accepts "640x480" or "640X480"; refuses a missing side, trailing text such as "640x480px", and
// any side outside 1 to 8192.
bool ParseSize(const std::string& text, int32_t* width, int32_t* height) {
  char* end = nullptr;
  long w = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || (*end != 'x' && *end != 'X')) return false;
  const char* rest = end + 1;
  long h = std::strtol(rest, &end, 10);
  if (end == rest || *end || w < 1 || h < 1 || w > MaxSize || h > MaxSize) return false;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

// Replaces only the first %d with the 1-based place: "shot%d.png" at place 2 gives "shot2.png"; a
// name without %d is returned as it is.
std::string OutputFor(const std::string& pattern, size_t place) {
  size_t at = pattern.find("%d");
  if (at == std::string::npos) return pattern;
  return pattern.substr(0, at) + std::to_string(place) + pattern.substr(at + 2);
}

}  // namespace

// Parses options, compiles, makes sure no output would overwrite an input, reads any replay, then
// runs the engine headless until the last wanted frame and reports failures.
int RunShot(const TCommandLine& line) {
  if (line.Inputs.size() != 1) return UsageError("shot", "give exactly one text project");
  if (line.Output.empty()) return UsageError("shot", "name the picture to write with -o");
  std::vector<int64_t> frames;
  std::string replayPath;
  int32_t width = 0, height = 0;
  bool es = false;
  // Values are taken in command-line order, so each --time or --frames gets its place for %d in
  // that order.
  for (const auto& [option, value] : line.Values) {
    char* end = nullptr;
    if (option == "--time") {
      double seconds = std::strtod(value.c_str(), &end);
      if (end == value.c_str() || *end || !std::isfinite(seconds) || seconds < 0 || seconds > 86400)
        return UsageError("shot", "--time needs seconds from 0 to 86400, not '" + value + "'");
      // --time 0 rounds to frame 0 and is raised to 1; --time 1.5 gives frame 90.
      frames.push_back(std::max<int64_t>(1, std::llround(seconds / FixedStep)));
    } else if (option == "--frames") {
      long long n = std::strtoll(value.c_str(), &end, 10);
      // 5184000 is 86400 * 60, the same limit as --time.
      if (end == value.c_str() || *end || n < 1 || n > 5184000)
        return UsageError("shot", "--frames needs a frame number from 1, not '" + value + "'");
      frames.push_back(n);
    } else if (option == "--size") {
      if (!ParseSize(value, &width, &height))
        return UsageError("shot", "--size needs WIDTHxHEIGHT, each 1 to 8192, not '" + value + "'");
    } else if (option == "--replay") {
      replayPath = value;
    } else if (option == "--gl") {
      if (value != "gl" && value != "es")
        return UsageError("shot", "--gl takes 'gl' (OpenGL 1.1, the default) or 'es' (OpenGL ES 3.0), not '" + value + "'");
      es = value == "es";
    }
  }
  // Without %d every frame would be written to the same file.
  if (frames.size() > 1 && line.Output.find("%d") == std::string::npos)
    return UsageError("shot", "several frames need %d in the -o name");

  TCompileResult result = CompileProjectFile(line.Inputs[0], true, line.WarningsAreErrors);
  if (ReportResult(result) != ExitOk) return ExitInputError;
  // The size must fit the int32_t length given to TNuInputStream below.
  if (result.Image.size() > 0x7FFFFFFF) {
    std::fprintf(stderr, "orva shot: the project image is larger than 2 GiB\n");
    return ExitInputError;
  }
  {
    // When no frame is asked for yet, one name (place 1) is still checked, matching the single
    // default frame added later.
    std::vector<TNamedInput> inputs = ProjectInputs(line.Inputs[0]);
    if (!replayPath.empty()) inputs.push_back({replayPath, "the recording"});
    inputs.push_back({OwnProgramPath(), "orva itself"});
    TDataFiles data = GameDataFiles(line.Inputs[0], result.Image);
    for (size_t i = 0; i < std::max<size_t>(frames.size(), 1); ++i)
      if (!OutputIsNoInput("shot", OutputFor(line.Output, i + 1), inputs, &data)) return ExitInputError;
  }

  TRecording replay;
  if (!replayPath.empty()) {
    std::string error;
    uint32_t hash = ProjectImageHash(result.Image.data(), result.Image.size());
    if (!ReadRecording(replayPath.c_str(), &replay, &error, &hash)) {
      std::fprintf(stderr, "orva shot: %s\n", error.c_str());
      return ExitInputError;
    }
    if (replay.CutShort) std::fprintf(stderr, "orva shot: %s\n", CutShortWarning(replayPath.c_str(), replay).c_str());
    // With no frame asked for, the recording's last frame is taken: a 300-frame recording gives
    // frame 300.
    if (frames.empty()) frames.push_back(static_cast<int64_t>(replay.Frames.size()));
    // Checked before the engine starts, so a bad frame fails at once instead of after a long run.
    for (int64_t frame : frames)
      if (frame > static_cast<int64_t>(replay.Frames.size())) {
        std::fprintf(stderr, "orva shot: the recording '%s' ends at frame %zu, before frame %lld\n", replayPath.c_str(),
                     replay.Frames.size(), static_cast<long long>(frame));
        return ExitInputError;
      }
  }
  if (frames.empty()) frames.push_back(1);

  TShotDriver driver;
  if (!replayPath.empty()) driver.Replay = &replay;
  for (size_t i = 0; i < frames.size(); ++i) {
    driver.Captures[frames[i]].push_back(OutputFor(line.Output, i + 1));
    // The run must reach the highest wanted frame, whatever order the frames were given in.
    driver.LastCapture = std::max(driver.LastCapture, frames[i]);
  }

  // The engine as the player runs it, but headless, in a window and silent.
  static char name[] = "orva", window[] = "-w", silent[] = "-s";
  static char* argv[] = {name, window, silent, nullptr};
  // Video and OpenGL choices are made before the platform starts below.
  UseHeadlessVideo();
  UseOpenGLES(es);
  SetCommandLine(3, argv);
  // The compiler has started the engine without its platform; the platform and OpenGL come now.
  StartEngine(false);
  StartPlatform();
  BindOpenGLBackEnd();
  // Zero when --size is absent, which leaves the project's own window size.
  ForcedWindowWidth = width;
  ForcedWindowHeight = height;
  // A fixed seed makes random sequences repeat from run to run.
  RandomSeed.store(0);
  // Data files come from the project's folder, as under orva run, not from beside orva.
  {
    const std::string& project = line.Inputs[0];
    size_t slash = project.find_last_of('/');
    // "game.xml" gives ".", "/game.xml" gives "/", and "a/b/game.xml" gives "a/b".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : project.substr(0, slash);
    SetDataFolder(folder.c_str());
  }
  auto* image = new uint8_t[result.Image.size()];
  std::memcpy(image, result.Image.data(), result.Image.size());
  auto* stream = new TNuInputStream(image, static_cast<int32_t>(result.Image.size()), true);
  TNuComponent* root = ReadProject(stream, &TNuApplication::Class, line.Inputs[0].c_str());
  delete stream;
  auto* app = static_cast<TNuApplication*>(root);

  // Installed before Run so the engine's loop calls BeginFrame and EndFrame on the driver; the
  // hook passes &driver back as d to reach Capture.
  FrameDriver = &driver;
  SetPresentHook([](void* d) { static_cast<TShotDriver*>(d)->Capture(); }, &driver);
  app->Run();
  // Both are cleared before teardown so nothing still points at the local driver.
  SetPresentHook(nullptr, nullptr);
  FrameDriver = nullptr;
  app->Terminate();
  app->Destroy();
  UnbindOpenGL();
  StopPlatform();
  StopEngine();

  if (!driver.Error.empty()) {
    std::fprintf(stderr, "orva shot: %s\n", driver.Error.c_str());
    return ExitInputError;
  }
  // The run can stop before the last wanted frame, for example when the project ends itself early.
  if (driver.Frame < driver.LastCapture) {
    std::fprintf(stderr, "orva shot: the run ended at frame %lld, before frame %lld\n",
                 static_cast<long long>(driver.Frame), static_cast<long long>(driver.LastCapture));
    return ExitInputError;
  }
  return ExitOk;
}
