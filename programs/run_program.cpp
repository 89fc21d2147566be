// The programs' main sequence with everything around the engine's own: options of ours taken off
// the command line, recording and replay of the frame input, the last frame as a picture, the
// project handed over a pipe by `orva run` (and its reloads in the same window), and the
// screen saver's hosts on X11 desktops.
//
//   options       the table of long options, --help, what the programs take off the line
//   frame driver  recording, replay (paced, never trapping), reload requests, the last frame
//   project       where the image comes from, and its hash
//   outputs       --record and --last-frame checked against what the run reads
//   main          RunProgram
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/files.h"
#include "app/startup.h"
#include "audio/output.h"
#include "audio/synth.h"
#include "core/list.h"
#include "core/reader.h"
#include "core/world.h"
#include "gl/gl.h"
#include "math/random.h"
#include "platform/data_file.h"
#include "platform/output_file.h"
#include "platform/path_names.h"
#include "platform/png_file.h"
#include "platform/record_file.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "platform/version.h"
#include "platform/window.h"
#include "programs/program.h"
#include "programs/trace.h"

namespace {

// ---- options

struct TOptions {
  bool Version = false;
  bool Help = false;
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
  // What the engine's letter options read: argv less our long options, compacted in place.
  char** Rest = nullptr;
  int RestCount = 0;
};

// The runtime games are handed out on leaves out what only their makers use: recording,
// replaying, traces, frame limits, the last frame as a picture and orva run's project pipe.
#ifndef ORVA_DEV_OPTIONS
#define ORVA_DEV_OPTIONS 1
#endif
constexpr bool DevOptions = ORVA_DEV_OPTIONS;
#ifndef ORVA_PLAYERS_ONLY
#define ORVA_PLAYERS_ONLY 0
#endif

// What the program calls itself in its messages: the name it was started by (a packed game's
// own file name), or its build name when there is none.
const char* ProgramName = "player";

bool Given(const char* value) { return value && value[0]; }
bool GivenDev(const char* value) { return DevOptions && Given(value); }

[[noreturn]] __attribute__((format(printf, 2, 3))) void OptionError(const char* program, const char* format, ...) {
  std::fprintf(stderr, "%s: ", program);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::exit(2);
}

uint64_t ParseHostId(const char* program, const char* what, const char* text) {
  uint64_t id = 0;
  if (!ParseWindowId(text, &id))
    OptionError(program, "%s needs a window id, a whole decimal or 0x-hexadecimal number from 1, not '%s'", what, text);
  return id;
}

// The long options, one line each: the name, its value's name in --help (none: a switch), the
// programs that take it, its help line (none: used by orva run only, not listed) and what it sets.
enum : uint8_t { ForPlayer = 1, ForScreensaver = 2, ForBoth = 3 };
struct TLongOption {
  const char* Name;
  const char* Value;
  uint8_t Programs;
  const char* Help;
  void (*Take)(TOptions* options, const char* program, const char* value);
};

const TLongOption LongOptions[] = {
    {"--help", nullptr, ForBoth, "print these options", [](TOptions* o, const char*, const char*) { o->Help = true; }},
    {"--version", nullptr, ForBoth, "print the version", [](TOptions* o, const char*, const char*) { o->Version = true; }},
    // --help shows "--gl gl" alone, with its own line, in a program without the ES layer.
    {"--gl", "gl|es", ForBoth, "draw through OpenGL 1.1 (gl, the default) or our layer on OpenGL ES 3.0 (es)",
     [](TOptions* o, const char* program, const char* v) {
       o->OpenGLES = std::strcmp(v, "es") == 0;
       if (std::strcmp(v, "gl") == 0 || (o->OpenGLES && OpenGLESIncluded())) return;
       if (o->OpenGLES)
         OptionError(program, "--gl takes 'gl' only: this program is built without the OpenGL ES layer; run the game "
                              "with 'player' or 'player-runtime-debug' for 'es' (orva run --gl es picks the latter)");
       if (!OpenGLESIncluded())
         OptionError(program, "--gl takes 'gl' only: this program is built without the OpenGL ES layer, not '%s'", v);
       OptionError(program, "--gl takes 'gl' (OpenGL 1.1, the default) or 'es' (OpenGL ES 3.0), not '%s'", v);
     }},
#if ORVA_DEV_OPTIONS
    {"--record", "FILE", ForPlayer, "write every frame's input to FILE as the game runs",
     [](TOptions* o, const char*, const char* v) { o->Record = v; }},
    {"--replay", "FILE", ForPlayer, "run from a recording instead of the clock and the devices",
     [](TOptions* o, const char*, const char* v) { o->Replay = v; }},
    {"--last-frame", "FILE.png", ForPlayer, "write the last frame shown as a PNG picture when the game ends",
     [](TOptions* o, const char*, const char* v) { o->LastFrame = v; }},
    {"--frames", "N", ForPlayer, "end after N frames have been shown",
     [](TOptions* o, const char* program, const char* v) {
       char* end = nullptr;
       long long frames = std::strtoll(v, &end, 10);
       if (!*v || *end || frames < 1) OptionError(program, "--frames needs a frame count from 1, not '%s'", v);
       o->Frames = frames;
     }},
    {"--trace", "NAMES", ForPlayer, nullptr, [](TOptions* o, const char*, const char* v) { o->Trace = v; }},
    {"--data-folder", "FOLDER", ForPlayer, nullptr, [](TOptions* o, const char*, const char* v) { o->DataFolder = v; }},
    {"--project-pipe", "FD", ForPlayer, nullptr,
     [](TOptions* o, const char* program, const char* v) {
       char* end = nullptr;
       long fd = std::strtol(v, &end, 10);
       if (!*v || *end || fd < 0 || fd > 1 << 20) OptionError(program, "--project-pipe needs a file descriptor");
       o->ProjectPipe = static_cast<int>(fd);
     }},
#endif
#if !ORVA_PLAYERS_ONLY
    {"-root", nullptr, ForScreensaver, "draw on the root window (or on the window in XSCREENSAVER_WINDOW)",
     [](TOptions* o, const char*, const char*) {
       if (!o->HasHost) o->HostId = 0;
       o->HasHost = true;
     }},
    {"-window-id", "ID", ForScreensaver, "draw into the X11 window ID (decimal or 0x-hexadecimal)",
     [](TOptions* o, const char* program, const char* v) {
       o->HostId = ParseHostId(program, "-window-id", v);
       o->HasHost = true;
     }},
#endif
};

void PrintHelp(bool screensaver) {
  const uint8_t mine = screensaver ? ForScreensaver : ForPlayer;
  const char* program = ProgramName;
  if (screensaver)
    std::printf("usage: %s [/p ID] [/c] [/a] [OPTIONS]\n"
                "  full screen and silent; ends on a key, a focus change or a mouse jump\n"
                "  /p ID                 run as a preview inside the X11 window ID (decimal or 0x-hexadecimal)\n"
                "  /c, /a                configure, about: nothing to do, end at once\n",
                program);
  else
    std::printf("usage: %s [-f] [-w] [-s] [OPTIONS]\n"
                "  -f                    full screen\n"
                "  -w                    in a window (wins over -f)\n"
                "  -s                    silent\n",
                program);
  for (const TLongOption& option : LongOptions) {
    if (!(option.Programs & mine) || !option.Help) continue;
    const char* value = option.Value;
    const char* help = option.Help;
    if (!OpenGLESIncluded() && std::strcmp(option.Name, "--gl") == 0) {
      value = "gl";
      help = "draw through OpenGL 1.1 (the only way this program draws)";
    }
    std::string name = std::string(option.Name) + (value ? std::string(" ") + value : "");
    std::printf("  %-21s %s\n", name.c_str(), help);
  }
  std::printf("  %-21s %s\n", "--", "end the options");
}

// Options of ours are taken off the line before the engine sees it: the letter options are
// found anywhere in an argument, and "--record" would otherwise read as "-r", a name like
// "my-save.rec" as "-s". An unknown "--" option is an error, never letters. "--" ends the
// options: the programs take no other arguments, so what follows it is left out altogether.
TOptions TakeOptions(int argc, char** argv, bool screensaver) {
  TOptions options;
  const char* program = ProgramName;
  const uint8_t mine = screensaver ? ForScreensaver : ForPlayer;
  options.Rest = argv;
  options.RestCount = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    const TLongOption* found = nullptr;
    for (const TLongOption& option : LongOptions)
      if ((option.Programs & mine) && std::strcmp(argv[i], option.Name) == 0) found = &option;
    if (found) {
      const char* value = nullptr;
      if (found->Value) {
        if (i + 1 >= argc) OptionError(program, "%s needs a value (%s)", argv[i], found->Value);
        value = argv[++i];
      }
      found->Take(&options, program, value);
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      OptionError(program, "unknown option '%s' (try '%s --help')", argv[i], program);
    } else {
      options.Rest[options.RestCount++] = argv[i];
    }
  }
  if (screensaver && !ORVA_PLAYERS_ONLY) {
    // xscreensaver names its (virtual) root window here and starts the program with -root.
    const char* env = std::getenv("XSCREENSAVER_WINDOW");
    bool explicitId = options.HasHost && options.HostId != 0;
    if (env && env[0] && !explicitId) {
      options.HostId = ParseHostId(program, "XSCREENSAVER_WINDOW", env);
      options.HasHost = true;
    }
    // /p takes the first argument that starts with a digit, which must be a whole window id.
    bool preview = false;
    for (int a = 1; a < options.RestCount; ++a)
      for (const char* p = options.Rest[a]; p[0] && p[1]; ++p)
        if ((p[0] == '-' || p[0] == '/') && p[1] == 'p') preview = true;
    if (preview && !options.HasHost) {
      const char* text = nullptr;
      for (int a = 1; a < options.RestCount && !text; ++a)
        if (!options.Rest[a][0] || (options.Rest[a][0] >= '0' && options.Rest[a][0] <= '9')) text = options.Rest[a];
      if (!text) OptionError(program, "/p needs the id of the window to show the preview in (decimal or 0x-hexadecimal)");
      ParseHostId(program, "/p", text);
    }
  }
  options.Rest[options.RestCount] = nullptr;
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
  float ReplayDue = -1;  // the clock reading at which the next replayed frame is shown
  float ReplayPrevious = 0;  // the recorded clock reading of the frame before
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
    if (DevOptions && Replaying) {
      if (ReplayNext >= Replay.Frames.size()) return false;
      const TRecordFrame& frame = Replay.Frames[ReplayNext++];
      // Paced as it was played, so that a replay can be watched (orva shot replays at full
      // speed). A jump in the recorded clock plays as time passing: the wait before a frame is
      // at most the longest step the game takes, and window messages and signals are handled
      // all through it.
      float step = ReplayNext == 1 ? 0.0f : frame.Time - ReplayPrevious;
      if (!(step > 0)) step = 0;
      if (step > TClock::MaxDeltaTime) step = TClock::MaxDeltaTime;
      ReplayPrevious = frame.Time;
      float now = GetTime();
      // A replay that falls behind (a slow machine) goes on from now rather than rushing.
      ReplayDue = ReplayDue < 0 || ReplayDue + step < now - 0.25f ? now : ReplayDue + step;
      if (!WaitHandlingMessages(ReplayDue - now)) return false;
      input->Now = frame.Time;
      input->Mouse[0] = frame.MouseX;
      input->Mouse[1] = frame.MouseY;
      for (const TKeyChange& change : frame.Changes) ReplayKeys[change.Key] = change.Down;
      // The devices are not heard during a replay (only the window's own quit messages).
      std::memcpy(KeyState, ReplayKeys, sizeof KeyState);
    }
    if (DevOptions && Recorder.IsOpen()) {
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
    if (DevOptions && Tracer.Active()) Tracer.Report(WorldTime());
    if (FrameLimit > 0 && ++FramesShown >= FrameLimit) return false;
    if (DevOptions && Pipe && Pipe->Poll(&PendingImage)) {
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
  std::string Source;  // where the project came from, for messages
};

TLoaded ReadImage(TNuInputStream* stream, const char* sourceName) {
  uint32_t hash = ProjectImageHash(stream->Data + stream->Position,
                                   static_cast<size_t>(stream->Size - stream->Position));
  TNuComponent* root = ReadProject(stream, &TNuApplication::Class, sourceName);
  delete stream;
  if (!IsA(root, &TNuApplication::Class)) FatalError("The project's root component is not an application");
  return {static_cast<TNuApplication*>(root), hash, {}};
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
  TLoaded loaded = ReadImage(stream, sourceName.c_str());
  loaded.Source = sourceName;
  return loaded;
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

// ---- outputs

// --record and --last-frame may not write over anything the run reads, nor over each other:
// refused with both names before anything is written.
void CheckOutputs(const TOptions& options, const TLoaded& loaded) {
  std::vector<TNamedInput> inputs;
  std::string exe = OwnProgramPath();
  inputs.push_back({exe, "the program itself"});
  if (loaded.Source.size() >= 8 && loaded.Source.compare(loaded.Source.size() - 8, 8, "orva.dat") == 0)
    inputs.push_back({loaded.Source, "the project"});
  if (GivenDev(options.Replay)) inputs.push_back({options.Replay, "the recording being replayed"});
  std::string folder = GivenDev(options.DataFolder) ? options.DataFolder : FolderOf(exe);
  const TDataFiles data = {folder, GameDataFileNames(loaded.App)};
  const char* outputs[2] = {options.Record, options.LastFrame};
  for (int o = 0; o < 2; ++o) {
    if (!Given(outputs[o])) continue;
    std::vector<TNamedInput> checked = inputs;
    if (o == 1 && GivenDev(options.Record)) checked.push_back({options.Record, "the recording being written"});
    std::string error;
    if (!CheckOutputIsNoInput(outputs[o], checked, &error) || !CheckOutputIsNoDataFile(outputs[o], data, &error))
      FatalError(error.c_str());
  }
}

}  // namespace

// ---- main

int RunProgram(int argc, char** argv, bool screensaver) {
  // A tree that builds players only (the size build) drops the screen saver's paths.
  screensaver = screensaver && !ORVA_PLAYERS_ONLY;
  if (screensaver) ProgramName = "screensaver";
  if (argc > 0 && argv[0] && argv[0][0]) {
    const char* slash = std::strrchr(argv[0], '/');
    ProgramName = slash && slash[1] ? slash + 1 : argv[0];
  }
  TOptions options = TakeOptions(argc, argv, screensaver);
  if (options.Version) {
    std::printf("%s (ORVA) %s\n", ProgramName, OrvaVersion);
    return 0;
  }
  if (screensaver) {
    if (options.HasHost) UseHostWindow(options.HostId);
    EndOnTermSignals();
  }
  if (options.Help) {
    PrintHelp(screensaver);
    return 0;
  }
  if (screensaver && options.HasHost) UseHostWindow(options.HostId);
  // SIGTERM and SIGINT end either program within half a second, whatever it is doing.
  EndOnTermSignals();
  UseOpenGLES(options.OpenGLES);
  static TProgramDriver driver;
  Driver = &driver;
  driver.FrameLimit = DevOptions ? options.Frames : 0;
  if (GivenDev(options.DataFolder)) SetDataFolder(options.DataFolder);
  if (GivenDev(options.Trace)) {
    std::string error;
    if (!driver.Tracer.Parse(options.Trace, &error)) OptionError(ProgramName, "%s", error.c_str());
  }

  StartProgram(options.RestCount, options.Rest, screensaver);

  TLoaded loaded;
  if (DevOptions && options.ProjectPipe >= 0) {
    driver.Pipe = new TProjectPipe(options.ProjectPipe);
    loaded = LoadFromImage(driver.Pipe->ReadFirst());
  } else {
    loaded = LoadOwnProject();
  }
  if (GivenDev(options.Replay)) {
    std::string error;
    if (!ReadRecording(options.Replay, &driver.Replay, &error, &loaded.Hash)) FatalError(error.c_str());
    if (driver.Replay.CutShort) {
      std::fprintf(stderr, "%s: %s\n", ProgramName, CutShortWarning(options.Replay, driver.Replay).c_str());
      std::fflush(stderr);
    }
    driver.Replaying = true;
  }
  if (DevOptions) CheckOutputs(options, loaded);
  bool recording = GivenDev(options.Record);
  if (recording) {
    std::string error;
    if (!driver.Recorder.Open(options.Record, loaded.Hash, &error)) FatalError(error.c_str());
    SetFatalHandler(FinishRecordingOnFatal);
  }
  // The mixing thread's random draws would otherwise interleave with the game's at the
  // machine's whim, and the replay could not repeat the recorded run.
  if (recording || driver.Replaying) AudioOwnRandom = true;
  if (GivenDev(options.LastFrame)) {
    driver.KeepLastFrame = true;
    SetPresentHook([](void* d) { static_cast<TProgramDriver*>(d)->CaptureFrame(); }, &driver);
  }
  FrameDriver = &driver;
  if (DevOptions && driver.Tracer.Active()) driver.Tracer.Attach(loaded.App);

  TNuApplication* app = loaded.App;
  app->Run();
  while (DevOptions && driver.ReloadPending) {
    app = Reload(app);
    app->RunInReusedWindow();
  }
  if (DevOptions && driver.Tracer.Active()) driver.Tracer.Finish(WorldTime());
  app->Terminate();
  app->Destroy();
  FrameDriver = nullptr;
  SetPresentHook(nullptr, nullptr);
  if (DevOptions) driver.Recorder.Finish();
  SetFatalHandler(nullptr);
  if (DevOptions) WriteLastFrame(options.LastFrame);
  StopEngine();
  // A recording that could not be written whole was said when it stopped; the run then counts
  // as failed, so that scripts do not keep a recording that lacks the end of the game.
  return DevOptions && driver.Recorder.Failed() ? 1 : 0;
}
