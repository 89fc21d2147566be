/*
 * Runs a project. Create sets up the clock, the model container, the collision checks, the default
 * font and the shared World record. Run opens the window, Begin prepares GL, audio and the content
 * and runs OnBegin, and Loop calls FrameStep through the message loop until it answers false. Each
 * frame reads the time and mouse, lets a FrameDriver replace them, advances the clock and copies
 * its values into the application's properties. It then runs the update phase in fixed order,
 * renders and counts the frame rate.
 */
#include "app/application.h"

#include "audio/output.h"
#include "audio/sound.h"
#include "audio/synth.h"
#include "core/world.h"
#include "models/collision.h"
#include "models/model.h"
#include "platform/system.h"
#include "render/renderer.h"
#include "render/text.h"

ORVA_COMPONENT_DEF(TNuApplication, TNuComponent)
ORVA_COMPONENT_DEF(TAppState, TStateBase)
ORVA_COMPONENT_DEF(TSetAppState, TCommand)

TNuApplication* Application = nullptr;
TClock* Clock = nullptr;
bool Silent = false;
TFrameDriver* FrameDriver = nullptr;
int32_t ForcedWindowWidth = 0;
int32_t ForcedWindowHeight = 0;

namespace {
const int32_t ScreenSizes[ScreenSizeCount][2] = {
    {640, 480}, {800, 600}, {1024, 768}, {1280, 800}, {1280, 1024},
};
}  // namespace

void ScreenSizeFor(int32_t resolutionIndex, int32_t* width, int32_t* height) {
  // An index of -3 gives 640x480, and 7 gives 1280x1024.
  int32_t index = resolutionIndex < 0 ? 0 : resolutionIndex >= ScreenSizeCount ? ScreenSizeCount - 1 : resolutionIndex;
  *width = ScreenSizes[index][0];
  *height = ScreenSizes[index][1];
}

// On an 800x600 window, pixel (600, 150) maps to x = 600 / 800 × 2 - 1 = 0.5 and y = (600 - 150) /
// 600 × 2 - 1 = 0.5.
void MouseToUnit(TMousePoint mouse, int32_t screenWidth, int32_t screenHeight, float* x, float* y) {
  float w = static_cast<float>(screenWidth);
  float h = static_cast<float>(screenHeight);
  *x = static_cast<float>(mouse.X) / w * 2.0f - 1.0f;
  *y = (h - static_cast<float>(mouse.Y)) / h * 2.0f - 1.0f;
}

// ---- clock

void TClock::Advance(float now) {
  // Time keeps the real reading while DeltaTime is cut. From LastTime 1.0 to now 1.35 the step is
  // 0.1 with Lagging 1, yet Time advances by 0.35. A reading earlier than the last gives a step of
  // 0 without Lagging, and LastTime always follows the reading.
  Time = now;
  DeltaTime = Time - LastTime;
  if (DeltaTime > MaxDeltaTime) {
    DeltaTime = MaxDeltaTime;
    Lagging = 1;
  } else {
    Lagging = 0;
  }
  if (DeltaTime < 0) DeltaTime = 0;
  LastTime = Time;
}

// ---- application states

void TAppState::DescribeProperties(TNuPropertyList* list) {
  TStateBase::DescribeProperties(list);
  // The default 255 is nonzero, so a state that stores neither property keeps models and
  // collisions running.
  AddProperty(list, this, &ModelsActive, PropBoolean, "ModelsActive")->SetDefaultByte(255);
  AddProperty(list, this, &CollisionsActive, PropBoolean, "CollisionsActive")->SetDefaultByte(255);
}

void TSetAppState::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &State, PropComponentRef, "State")->SetRefClass(&TAppState::Class);
}

void TSetAppState::Run() {
  if (!Application) return;
  TStateBase* current = Application->CurrentState;
  // SwitchState works on a local copy of the pointer, which is then stored back; State's reference
  // class limits it to TAppState.
  SwitchState(&current, State);
  Application->CurrentState = static_cast<TAppState*>(current);
}

// ---- application


namespace {
const TCodeName ResolutionCodes[] = {{"Screen640x480", 0},   {"Screen800x600", 1},   {"Screen1024x768", 2},
                                     {"Screen1280x800", 3},  {"Screen1280x1024", 4}};
}  // namespace

void TNuApplication::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &Declarations, PropComponentList, "Declarations");
  AddProperty(list, this, &OnBegin, PropComponentList, "OnBegin");
  AddProperty(list, this, &OnUpdate, PropComponentList, "OnUpdate");
  AddProperty(list, this, &OnRender, PropComponentList, "OnRender");
  AddProperty(list, this, &Content, PropComponentList, "Content");
  AddProperty(list, this, &Caption, PropString, "Caption");
  AddProperty(list, this, &DeltaTime, PropFloat, "DeltaTime")->SetNotStored();
  AddProperty(list, this, &Time, PropFloat, "Time")->SetNotStored();
  AddProperty(list, this, &FrameRate, PropFloat, "FrameRate")->SetNotStored();
  AddProperty(list, this, &HitCategory, PropFloat, "HitCategory")->SetNotStored();
  AddProperty(list, this, &MousePosition, PropVector3, "MousePosition")->SetNotStored();
  AddProperty(list, this, &SkipClear, PropFloat, "SkipClear")->SetNotStored();
  AddProperty(list, this, &ClearColor, PropColor, "ClearColor");
  AddProperty(list, this, &Fullscreen, PropBoolean, "Fullscreen");
  AddProperty(list, this, &ResolutionIndex, PropByte, "ResolutionIndex")->SetDefaultByte(1)->SetCodes(ResolutionCodes);
}

void TNuApplication::Create(TNuComponentList* parentList) {
  TNuComponent::Create(parentList);
  DefaultFont = static_cast<TFont*>(CreateComponent(&TFont::Class, nullptr));
  // The clock is the current application's; one made before it (a copy, a test) is replaced.
  delete Clock;
  Clock = new TClock;
  Models = new TModels(11);
  Collisions = new TCollisionChecks(Models);
  Application = this;
  // World keeps the addresses of this clock's DeltaTime and Lagging and of this application's
  // fields. So the clock is made before World is filled, and Destroy clears World before freeing
  // the clock.
  World = TWorld{this,  Models,           Collisions, DefaultFont,     &CurrentMusic, &Time,
                 &Clock->DeltaTime, &DeltaTime, &Clock->Lagging, &HitCategory,  MousePosition};
}

void TNuApplication::Destroy() {
  Terminating = 1;
  if (World.Application == this) World = TWorld{};
  // Only the current application frees the clock and clears Application, so destroying an older
  // copy leaves the newer one's clock alone.
  if (Application == this) {
    delete Clock;
    Clock = nullptr;
  }
  // The container destroys the live copies while the templates they were made from still exist.
  if (Models) Models->Destroy();
  Models = nullptr;
  if (Collisions) Collisions->Destroy();
  Collisions = nullptr;
  if (DefaultFont) DefaultFont->Destroy();
  DefaultFont = nullptr;
  // Terminate runs here only if neither it nor Unload has already set WindowClosed.
  if (!WindowClosed) Terminate();
  if (Application == this) Application = nullptr;
  TNuComponent::Destroy();
}

namespace {
void WindowSizeOf(const TNuApplication* app, int32_t* width, int32_t* height) {
  ScreenSizeFor(app->ResolutionIndex, width, height);
  if (ForcedWindowWidth > 0 && ForcedWindowHeight > 0) {
    *width = ForcedWindowWidth;
    *height = ForcedWindowHeight;
  }
}
}  // namespace

void TNuApplication::Run() {
  OpenAppWindow();
  Begin();
  Loop();
}

void TNuApplication::OpenAppWindow() {
  // With both options, -w wins because it is checked last.
  if (HasOption('f')) Fullscreen = 1;
  if (HasOption('w')) Fullscreen = 0;
  WindowSizeOf(this, &ScreenWidth, &ScreenHeight);
  OpenWindow(&ScreenWidth, &ScreenHeight, Fullscreen != 0, Caption);
}

void TNuApplication::Begin() {
  InitGLState(ScreenWidth, ScreenHeight);
  Silent = HasOption('s');
  // A game that cannot make sound is still playable: without a device it runs as with -s.
  if (!Silent && !StartAudio()) Silent = true;
  Tick();
  RunList(OnBegin);
}

void TNuApplication::Loop() {
  MessageLoop([](void* app) { return static_cast<TNuApplication*>(app)->FrameStep(); }, this);
}

void TNuApplication::Unload() {
  Terminating = 1;
  if (Models) Models->Terminating = true;
  // Unlike Terminate, this never closes the window. Setting WindowClosed makes a later Terminate
  // or Destroy leave the window open for the next application. A second call returns here and does
  // not stop audio again.
  if (WindowClosed) return;
  if (!Silent) StopAudio();
  // The window is not this application's to close any more.
  WindowClosed = 1;
}

void TNuApplication::RunInReusedWindow() {
  int32_t width, height;
  WindowSizeOf(this, &width, &height);
  ReuseWindow(&width, &height, Caption);
  Begin();
  Loop();
}

void TNuApplication::Terminate() {
  Terminating = 1;
  if (Models) Models->Terminating = true;
  if (WindowClosed) return;
  CloseWindow();
  if (!Silent) StopAudio();
  WindowClosed = 1;
}

bool TNuApplication::FrameStep() {
  TFrameInput input;
  input.Now = GetTime();
  MouseToUnit(GetMousePosition(), ScreenWidth, ScreenHeight, &input.Mouse[0], &input.Mouse[1]);
  // A driver that answers false ends the loop before this frame updates; EndFrame comes after
  // rendering and the frame count.
  if (FrameDriver && !FrameDriver->BeginFrame(&input)) return false;
  Update(input);
  RenderPass(this);
  SettleKeys();
  CountFrame();
  if (FrameDriver && !FrameDriver->EndFrame()) return false;
  // A Terminate or Unload called during the frame ends the loop after it.
  return !Terminating;
}

// Lets a caller supply the time and a pixel mouse directly, with no render pass and no frame
// count.
void TNuApplication::Update(float now, TMousePoint mouse) {
  TFrameInput input;
  input.Now = now;
  MouseToUnit(mouse, ScreenWidth, ScreenHeight, &input.Mouse[0], &input.Mouse[1]);
  Update(input);
}

void TNuApplication::Update(const TFrameInput& input) {
  // Clock must exist, so Create has to run first; the third element of MousePosition is left as it
  // is.
  Clock->Advance(input.Now);
  DeltaTime = Clock->DeltaTime;
  Time = Clock->Time;
  MousePosition[0] = input.Mouse[0];
  MousePosition[1] = input.Mouse[1];
  UpdatePhase();
}

void TNuApplication::UpdatePhase() {
  if (CurrentMusic) UpdateMusic(CurrentMusic, DeltaTime);
  if (CurrentState) CurrentState->Tick();
  RunList(OnUpdate);
  TickList(OnRender);
  // Models move before collisions are checked, and with no current state both run.
  if (!CurrentState || CurrentState->ModelsActive) UpdateModels();
  if (!CurrentState || CurrentState->CollisionsActive) CheckCollisions();
  // Without output nothing takes the queued notes; dropping them keeps the queue from growing.
  if (Silent)
    DiscardNoteQueue();
  else
    FlushNoteQueue();
}

void TNuApplication::CountFrame() {
  ++FrameCount;
  // FrameRate stays 0 until more than a second has passed. 57 frames over 1.02 seconds give about
  // 55.9.
  float elapsed = Time - LastFpsTime;
  if (elapsed > 1.0f) {
    FrameRate = static_cast<float>(FrameCount) / elapsed;
    FrameCount = 0;
    LastFpsTime = Time;
  }
}
