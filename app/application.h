// The root component of every project: window settings, the top-level command lists and
// content, the per-frame values (time, step, frame rate, mouse), the frame step, the clock and
// the application states.
#pragma once
#include <cstdint>

#include "core/command.h"
#include "platform/window.h"

class TModels;
class TCollisionChecks;
class TFont;
class TMusic;
class TModel;

// The frame clock. Time counts from start-up; DeltaTime is the real step of this frame, cut to
// MaxDeltaTime so that a stall never makes the game jump.
class TClock {
 public:
  static constexpr float MaxDeltaTime = 0.1f;
  float Time = 0;
  float LastTime = 0;
  float DeltaTime = 0;
  uint8_t Lagging = 0;  // this frame's step was cut

  void Advance(float now);
};

// What a frame takes from outside: the clock reading and the mouse. The frame step reads them
// from the timer and the devices, then lets the frame driver, when there is one, replace them
// (a fixed step, a replay) or write them down (a recording).
struct TFrameInput {
  float Now = 0;              // seconds since start-up, as the clock reads them
  float Mouse[2] = {0, 0};    // X, Y in -1..1, Y up
};

class TFrameDriver {
 public:
  virtual ~TFrameDriver() = default;
  // Before the frame's update; may change the input and KeyState. False ends the loop at once,
  // before this frame.
  virtual bool BeginFrame(TFrameInput* input) = 0;
  // After the frame has been presented. False ends the loop.
  virtual bool EndFrame() { return true; }
};

// None: the real clock and devices drive the frames.
extern TFrameDriver* FrameDriver;
// When positive, the window takes this size instead of the screen-size table's (orva shot).
extern int32_t ForcedWindowWidth;
extern int32_t ForcedWindowHeight;

class TAppState : public TStateBase {
  ORVA_COMPONENT_DECL(TAppState)
  uint8_t ModelsActive = 0;
  uint8_t CollisionsActive = 0;
  void DescribeProperties(TNuPropertyList* list) override;
};

class TSetAppState : public TCommand {
  ORVA_COMPONENT_DECL(TSetAppState)
  TAppState* State = nullptr;
  void DescribeProperties(TNuPropertyList* list) override;
  void Run() override;
};

class TNuApplication : public TNuComponent {
  ORVA_COMPONENT_DECL(TNuApplication)
  // Properties, in id order.
  TNuComponentList* Declarations = nullptr;
  TNuComponentList* OnBegin = nullptr;
  TNuComponentList* OnUpdate = nullptr;
  TNuComponentList* OnRender = nullptr;
  TNuComponentList* Content = nullptr;
  const char* Caption = nullptr;
  float DeltaTime = 0;
  float Time = 0;
  float FrameRate = 0;
  float HitCategory = 0;
  float MousePosition[3] = {0, 0, 0};
  float SkipClear = 0;
  float ClearColor[4] = {0, 0, 0, 0};
  uint8_t Fullscreen = 0;
  uint8_t ResolutionIndex = 0;

  // Run-time fields.
  TAppState* CurrentState = nullptr;
  TMusic* CurrentMusic = nullptr;
  TModels* Models = nullptr;
  TCollisionChecks* Collisions = nullptr;
  TFont* DefaultFont = nullptr;
  uint8_t Terminating = 0;
  uint8_t WindowClosed = 0;
  int32_t FrameCount = 0;
  float LastFpsTime = 0;

  void DescribeProperties(TNuPropertyList* list) override;
  // Besides the table work: the clock, the model container, the collision checks and the
  // default font, and the global Application pointer.
  void Create(TNuComponentList* parentList) override;
  // Frees the clock and the owned objects, closes the window and audio if Terminate has not,
  // then destroys the component tree.
  void Destroy() override;
  void Tick() override { TickList(Content); }

  // Opens the window (and audio unless silent), ticks the content, runs OnBegin, then runs the
  // message loop with FrameStep until it ends: OpenAppWindow, Begin, Loop.
  void Run();
  void OpenAppWindow();
  // With the window open: the GL state, audio unless silent (a missing sound device means
  // silent), the content's tick and OnBegin.
  void Begin();
  void Loop();
  // Closes the window and audio.
  void Terminate();
  // Ends this application for a reload: audio stops, the window stays open for the next one,
  // which takes it over with RunInReusedWindow.
  void Unload();
  // Runs in the window a reloaded application left open (resized and renamed to this one's
  // settings): Begin, Loop.
  void RunInReusedWindow();

  // One frame: Update with the real (or driven) time and mouse, the render pass, the frame-rate
  // count. Answers whether the loop goes on.
  bool FrameStep();
  // The clock, the mouse (window pixels, Y down) and the update phase.
  void Update(float now, TMousePoint mouse);
  // The same with the mouse already in project space.
  void Update(const TFrameInput& input);
  // The update phase alone, in its fixed order.
  void UpdatePhase();
  // Counts the frame and measures FrameRate about once a second.
  void CountFrame();
};

// The application of the running project (none before one is created) and its clock.
extern TNuApplication* Application;
extern TClock* Clock;
// Set when the application starts: no audio output, no note flushing.
extern bool Silent;

// Screen-size table entry for a ResolutionIndex. Indices above the last entry give the last
// (largest) one.
constexpr int32_t ScreenSizeCount = 5;
void ScreenSizeFor(int32_t resolutionIndex, int32_t* width, int32_t* height);

// Draws one frame of the application (camera, clear, every model, the render lists) and
// presents it.
void RenderPass(TNuApplication* application);
void RenderModel(TModel* model);

// Window pixels (Y down) to the project's mouse space: -1..1 in both directions, Y up.
void MouseToUnit(TMousePoint mouse, int32_t screenWidth, int32_t screenHeight, float* x, float* y);
