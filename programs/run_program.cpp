// The programs' main sequence with everything around the engine's own: options of ours taken off
// the command line, recording and replay of the frame input, the last frame as a picture, the
// project handed over a pipe by `orva run` (and its reloads in the same window), and the
// screen saver's hosts on X11 desktops.
//
//   options       what the programs take off the command line
//   frame driver  recording, replay, reload requests, the last frame
//   project       where the image comes from, and its hash
//   main          RunProgram
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/startup.h"
#include "audio/output.h"
#include "audio/synth.h"
#include "core/reader.h"
#include "core/world.h"
#include "gl/gl.h"
#include "math/random.h"
#include "platform/data_file.h"
#include "platform/png_file.h"
#include "platform/record_file.h"
#include "platform/system.h"
#include "platform/version.h"
#include "platform/window.h"
#include "programs/program.h"
#include "programs/trace.h"

namespace {

// ---- options

struct TOptions {
  bool Version = false;
  bool OpenGLES = false;  // --gl es
  // Values point into the command line; null when not given (an empty one counts as not given).
  const char* Record = nullptr;
  const char* Replay = nullptr;
  const char* LastFrame = nullptr;
  const char* DataFolder = nullptr;
  const char* Trace = nullptr;
  long long Frames = 0;  // 0: until the game ends
  int ProjectPipe = -1;
  bool HasHost = false;
  uint64_t HostId = 0;  // 0 with HasHost: the root window
  std::vector<char*> Rest;  // what the engine's letter options read
};

bool Given(const char* value) { return value && value[0]; }

[[noreturn]] __attribute__((format(printf, 2, 3))) void OptionError(const char* program, const char* format, ...) {
  std::fprintf(stderr, "%s: ", program);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::exit(2);
}

uint64_t ParseWindowId(const char* program, const char* text) {
  const char* args[2] = {"", text};
  uint64_t id = text && text[0] ? FindPreviewParent(2, args) : 0;
  if (id == 0) OptionError(program, "no window id in '%s' (decimal or 0x-hex)", text ? text : "");
  return id;
}

// Options of ours are taken off the line before the engine sees it: the letter options are
// found anywhere in the line, and "--record" would otherwise read as "-r", a name like
// "my-save.rec" as "-s".
TOptions TakeOptions(int argc, char** argv, bool screensaver) {
  TOptions options;
  const char* program = screensaver ? "screensaver" : "player";
  options.Rest.push_back(argv[0]);
  auto value = [&](int* i) -> const char* {
    if (*i + 1 >= argc) OptionError(program, "%s needs a value", argv[*i]);
    return argv[++*i];
  };
  for (int i = 1; i < argc; ++i) {
    auto is = [&](const char* name) { return std::strcmp(argv[i], name) == 0; };
    if (is("--version")) {
      options.Version = true;
    } else if (is("--gl")) {
      const char* kind = value(&i);
      if (std::strcmp(kind, "gl") != 0 && std::strcmp(kind, "es") != 0)
        OptionError(program, "--gl takes 'gl' (OpenGL 1.1, the default) or 'es' (OpenGL ES 3.0), not '%s'", kind);
      options.OpenGLES = std::strcmp(kind, "es") == 0;
    } else if (!screensaver && is("--record")) {
      options.Record = value(&i);
    } else if (!screensaver && is("--replay")) {
      options.Replay = value(&i);
    } else if (!screensaver && is("--last-frame")) {
      options.LastFrame = value(&i);
    } else if (!screensaver && is("--trace")) {
      options.Trace = value(&i);
    } else if (!screensaver && is("--frames")) {
      const char* text = value(&i);
      char* end = nullptr;
      long long frames = std::strtoll(text, &end, 10);
      if (!*text || *end || frames < 1) OptionError(program, "--frames needs a frame count from 1, not '%s'", text);
      options.Frames = frames;
    } else if (!screensaver && is("--data-folder")) {
      options.DataFolder = value(&i);
    } else if (!screensaver && is("--project-pipe")) {
      const char* text = value(&i);
      char* end = nullptr;
      long fd = std::strtol(text, &end, 10);
      if (!*text || *end || fd < 0 || fd > 1 << 20) OptionError(program, "--project-pipe needs a file descriptor");
      options.ProjectPipe = static_cast<int>(fd);
    } else if (screensaver && is("-root")) {
      if (!options.HasHost) options.HostId = 0;
      options.HasHost = true;
    } else if (screensaver && is("-window-id")) {
      options.HostId = ParseWindowId(program, value(&i));
      options.HasHost = true;
    } else {
      options.Rest.push_back(argv[i]);
    }
  }
  // xscreensaver names its (virtual) root window here and starts the program with -root.
  if (screensaver) {
    const char* env = std::getenv("XSCREENSAVER_WINDOW");
    bool explicitId = options.HasHost && options.HostId != 0;
    if (env && env[0] && !explicitId) {
      options.HostId = ParseWindowId(program, env);
      options.HasHost = true;
    }
  }
  options.Rest.push_back(nullptr);
  return options;
}

// ---- frame driver

// Reads images framed as a little-endian uint32 length and the bytes, as orva run sends them.
class TProjectPipe {
 public:
  explicit TProjectPipe(int fd) : Fd(fd) {}
  // The first image, waited for.
  std::vector<uint8_t> ReadFirst() {
    while (!Complete()) {
      uint8_t chunk[65536];
      ssize_t n = read(Fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) FatalError("orva run handed over no project (its pipe closed)");
      Buffer.insert(Buffer.end(), chunk, chunk + n);
    }
    int flags = fcntl(Fd, F_GETFL);
    fcntl(Fd, F_SETFL, flags | O_NONBLOCK);
    return Take();
  }
  // A newer image when one has arrived whole; the latest wins.
  bool Poll(std::vector<uint8_t>* image) {
    if (Closed) return false;
    for (;;) {
      uint8_t chunk[65536];
      ssize_t n = read(Fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) Closed = true;  // orva has gone: the game goes on as it is
      if (n <= 0) break;
      Buffer.insert(Buffer.end(), chunk, chunk + n);
    }
    bool got = false;
    while (Complete()) {
      *image = Take();
      got = true;
    }
    return got;
  }

 private:
  static constexpr uint32_t MaxImage = 1u << 30;
  uint32_t Length() const {
    return Buffer[0] | Buffer[1] << 8 | Buffer[2] << 16 | static_cast<uint32_t>(Buffer[3]) << 24;
  }
  bool Complete() const {
    if (Buffer.size() < 4) return false;
    if (Length() > MaxImage) FatalError("orva run sent a damaged project (its length is too large)");
    return Buffer.size() - 4 >= Length();
  }
  std::vector<uint8_t> Take() {
    uint32_t length = Length();
    std::vector<uint8_t> image(Buffer.begin() + 4, Buffer.begin() + 4 + length);
    Buffer.erase(Buffer.begin(), Buffer.begin() + 4 + length);
    return image;
  }
  int Fd;
  bool Closed = false;
  std::vector<uint8_t> Buffer;
};

class TProgramDriver : public TFrameDriver {
 public:
  TRecordWriter Recorder;
  TRecording Replay;
  bool Replaying = false;
  size_t ReplayNext = 0;
  float ReplayStart = -1;  // the clock when the replay's first frame ran
  uint8_t ReplayKeys[256] = {};
  uint8_t RecordedKeys[256] = {};
  TProjectPipe* Pipe = nullptr;
  std::vector<uint8_t> PendingImage;
  bool ReloadPending = false;
  float TimeOrigin = 0;  // the clock counts from the start of the project that runs now
  long long FrameLimit = 0;  // frames to present before the run ends (0: no limit)
  long long FramesShown = 0;
  bool KeepLastFrame = false;
  std::vector<uint8_t> LastFrame;
  int32_t LastWidth = 0, LastHeight = 0;
  TTracer Tracer;

  bool BeginFrame(TFrameInput* input) override {
    input->Now -= TimeOrigin;
    if (input->Now < 0) input->Now = 0;
    if (Replaying) {
      if (ReplayNext >= Replay.Frames.size()) return false;
      const TRecordFrame& frame = Replay.Frames[ReplayNext++];
      // Paced as it was played, so that a replay can be watched (orva shot replays at full speed).
      float start = ReplayStart < 0 ? (ReplayStart = input->Now) : ReplayStart;
      while (GetTime() - TimeOrigin - start < frame.Time - Replay.Frames[0].Time) usleep(1000);
      input->Now = frame.Time;
      input->Mouse[0] = frame.MouseX;
      input->Mouse[1] = frame.MouseY;
      for (const TKeyChange& change : frame.Changes) ReplayKeys[change.Key] = change.Down;
      // The devices are not heard during a replay (only the window's own quit messages).
      std::memcpy(KeyState, ReplayKeys, sizeof KeyState);
    }
    if (Recorder.IsOpen()) {
      TRecordFrame frame;
      frame.Time = input->Now;
      frame.MouseX = input->Mouse[0];
      frame.MouseY = input->Mouse[1];
      for (int k = 0; k < 256; ++k) {
        uint8_t down = KeyState[k] ? 1 : 0;
        if (down != RecordedKeys[k]) frame.Changes.push_back({static_cast<uint8_t>(k), down});
        RecordedKeys[k] = down;
      }
      Recorder.WriteFrame(frame);
    }
    return true;
  }

  bool EndFrame() override {
    if (Tracer.Active()) Tracer.Report(WorldTime());
    if (FrameLimit > 0 && ++FramesShown >= FrameLimit) return false;
    if (Pipe && Pipe->Poll(&PendingImage)) {
      ReloadPending = true;
      return false;
    }
    return true;
  }

  void CaptureFrame() {
    if (!KeepLastFrame || ScreenWidth <= 0 || ScreenHeight <= 0) return;
    LastWidth = ScreenWidth;
    LastHeight = ScreenHeight;
    LastFrame.resize(static_cast<size_t>(LastWidth) * static_cast<size_t>(LastHeight) * 3);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, LastWidth, LastHeight, GL_RGB, GL_UNSIGNED_BYTE, LastFrame.data());
  }
};

TProgramDriver* Driver = nullptr;

// Rows come from OpenGL bottom first; pictures are stored top first.
void WriteLastFrame(const char* path) {
  if (!Given(path)) return;
  if (!Driver || Driver->LastFrame.empty()) {
    std::fprintf(stderr, "player: no frame was drawn, so '%s' was not written\n", path);
    return;
  }
  size_t row = static_cast<size_t>(Driver->LastWidth) * 3;
  std::vector<uint8_t> flipped(Driver->LastFrame.size());
  for (int32_t y = 0; y < Driver->LastHeight; ++y)
    std::memcpy(flipped.data() + static_cast<size_t>(y) * row,
                Driver->LastFrame.data() + static_cast<size_t>(Driver->LastHeight - 1 - y) * row, row);
  std::string error;
  if (!WritePngFile(path, flipped.data(), Driver->LastWidth, Driver->LastHeight, &error))
    FatalErrorF("%s", error.c_str());
}

// ---- project

struct TLoaded {
  TNuApplication* App;
  uint32_t Hash;
};

TLoaded ReadImage(TNuInputStream* stream, const char* sourceName) {
  uint32_t hash = ProjectImageHash(stream->Data + stream->Position,
                                   static_cast<size_t>(stream->Size - stream->Position));
  TNuComponent* root = ReadProject(stream, &TNuApplication::Class, sourceName);
  delete stream;
  if (!IsA(root, &TNuApplication::Class)) FatalError("The project's root component is not an application");
  return {static_cast<TNuApplication*>(root), hash};
}

TLoaded LoadFromImage(const std::vector<uint8_t>& image) {
  auto* copy = new uint8_t[image.size() > 0 ? image.size() : 1];
  if (!image.empty()) std::memcpy(copy, image.data(), image.size());
  if (image.size() > 0x7FFFFFFF) FatalError("The project from orva run is larger than 2 GiB");
  return ReadImage(new TNuInputStream(copy, static_cast<int32_t>(image.size()), true), "project from orva run");
}

TLoaded LoadOwnProject() {
  char* exe = ExeFileName();
  const TEmbeddedProject embedded = EmbeddedProject();
  std::string sourceName;
  TNuInputStream* stream = OpenProjectStream(exe, embedded.Data, embedded.Size, &sourceName);
  delete[] exe;
  return ReadImage(stream, sourceName.c_str());
}

// A recording's end mark must reach the file even when the run ends through a fatal error: the
// recording is what reproduces it.
void FinishRecordingOnFatal(const char*) {
  if (Driver) Driver->Recorder.Finish();
}

// A new project in the window the old one leaves open: everything of the old run goes, and the
// new one starts as a fresh run would (clock, random sequence, synthesizer).
TNuApplication* Reload(TNuApplication* old) {
  old->Unload();
  old->Destroy();
  FreeProjectStrings();
  SynthFinalize();
  SynthInitialize();
  RandomSeed.store(0);
  Driver->TimeOrigin = GetTime();
  Driver->ReloadPending = false;
  std::vector<uint8_t> image;
  image.swap(Driver->PendingImage);
  TNuApplication* app = LoadFromImage(image).App;
  if (Driver->Tracer.Active()) Driver->Tracer.Attach(app);
  return app;
}

}  // namespace

// ---- main

int RunProgram(int argc, char** argv, bool screensaver) {
  TOptions options = TakeOptions(argc, argv, screensaver);
  if (options.Version) {
    std::printf("%s (ORVA) %s\n", screensaver ? "screensaver" : "player", OrvaVersion);
    return 0;
  }
  if (screensaver) {
    if (options.HasHost) UseHostWindow(options.HostId);
    EndOnTermSignals();
  }
  UseOpenGLES(options.OpenGLES);
  static TProgramDriver driver;
  Driver = &driver;
  if (Given(options.Replay)) {
    std::string error;
    if (!ReadRecording(options.Replay, &driver.Replay, &error)) FatalError(error.c_str());
    driver.Replaying = true;
  }
  driver.FrameLimit = options.Frames;
  if (Given(options.DataFolder)) SetDataFolder(options.DataFolder);
  if (Given(options.Trace)) {
    std::string error;
    if (!driver.Tracer.Parse(options.Trace, &error)) OptionError("player", "%s", error.c_str());
  }

  StartProgram(static_cast<int>(options.Rest.size()) - 1, options.Rest.data(), screensaver);

  TLoaded loaded;
  if (options.ProjectPipe >= 0) {
    driver.Pipe = new TProjectPipe(options.ProjectPipe);
    loaded = LoadFromImage(driver.Pipe->ReadFirst());
  } else {
    loaded = LoadOwnProject();
  }
  if (driver.Replaying && driver.Replay.ProjectHash != loaded.Hash)
    FatalErrorF("The recording \"%s\" was made with another project (project hash %08x, this one is %08x)",
                options.Replay, driver.Replay.ProjectHash, loaded.Hash);
  bool recording = Given(options.Record);
  if (recording) {
    std::string error;
    if (!driver.Recorder.Open(options.Record, loaded.Hash, &error)) FatalError(error.c_str());
    SetFatalHandler(FinishRecordingOnFatal);
  }
  // The mixing thread's random draws would otherwise interleave with the game's at the
  // machine's whim, and the replay could not repeat the recorded run.
  if (recording || driver.Replaying) AudioOwnRandom = true;
  if (Given(options.LastFrame)) {
    driver.KeepLastFrame = true;
    SetPresentHook([](void* d) { static_cast<TProgramDriver*>(d)->CaptureFrame(); }, &driver);
  }
  FrameDriver = &driver;
  if (driver.Tracer.Active()) driver.Tracer.Attach(loaded.App);

  TNuApplication* app = loaded.App;
  app->Run();
  while (driver.ReloadPending) {
    app = Reload(app);
    app->RunInReusedWindow();
  }
  app->Terminate();
  app->Destroy();
  FrameDriver = nullptr;
  SetPresentHook(nullptr, nullptr);
  driver.Recorder.Finish();
  SetFatalHandler(nullptr);
  WriteLastFrame(options.LastFrame);
  StopEngine();
  return 0;
}
