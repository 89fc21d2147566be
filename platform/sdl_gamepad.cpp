/*
 * Turns game-controller events into the same key messages the keyboard makes. HandleGamepadEvent
 * opens and closes controllers and routes buttons and left-stick motion through Press. Press
 * records which inputs hold each virtual key and queues a key message only when a key goes from
 * held to free or back; TakeGamepadMessage hands those messages out oldest first. All state is
 * module-wide: StartGamepads must have run (it loads SDL), and StopGamepads empties every table so
 * a later start begins clean.
 */
#include "platform/sdl_gamepad.h"

#include <set>
#include <vector>

#include "platform/key_codes.h"
#include "platform/sdl_calls.h"

namespace {


bool Started = false;
std::vector<SDL_GameController*> Open;
// Key messages waiting, oldest first (a stick swung across the middle lets go of one arrow
// and presses the other in one event).
std::vector<TWindowMessage> Waiting;
// Index of the next message to hand out; the vector is emptied only once every message has been
// taken, so messages queued meanwhile wait behind the older ones.
size_t NextWaiting = 0;
// Per virtual key, which gamepad inputs hold it (controller id and input), so that a key is let
// go only when the last of the d-pad, the stick, the buttons that share it and the other
// controllers lets go.
std::set<uint64_t> Holders[256];
// The input half of a stick's source; it lies above every SDL button number, so the stick and a
// button never share a source.
constexpr uint32_t StickInput = 0xFFFF;
// The stick's arrows as last pressed, per open controller slot: -1, 0, +1 on each axis.
struct TStick {
  SDL_JoystickID Id;
  int X = 0, Y = 0;
};
// An entry appears on a controller's first left-stick motion and goes when that controller is
// removed.
std::vector<TStick> Sticks;

SDL_Joystick* Virtual = nullptr;
int VirtualIndex = -1;

// Instance id in the high 32 bits, input in the low; the id goes through uint32_t first so a
// negative id is not sign-extended, and Remove compares the high half the same way.
uint64_t Source(SDL_JoystickID id, uint32_t input) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(id)) << 32) | input;
}

// The set makes repeats harmless: a second press from the same source adds nothing, and a release
// from a source not holding the key removes nothing. With d-pad up and the stick both holding
// VkUp, letting go of the d-pad queues nothing; VkUp goes up only when the stick lets go too.
void Press(uint8_t key, uint64_t source, bool down) {
  bool before = !Holders[key].empty();
  if (down) Holders[key].insert(source);
  else Holders[key].erase(source);
  bool now = !Holders[key].empty();
  if (before != now) Waiting.push_back({now ? MsgKeyDown : MsgKeyUp, key, 0});
}

// Makes a zeroed entry for an unseen id; the pointer stays valid only until Sticks grows again.
TStick* StickOf(SDL_JoystickID id) {
  for (TStick& stick : Sticks)
    if (stick.Id == id) return &stick;
  Sticks.push_back({id});
  return &Sticks.back();
}

// -1, 0 or +1 for an axis value, with the dead zone and a smaller release threshold.
int Lean(int16_t value, int previous) {
  // With the dead zone of 12000 the release threshold is 9000: from 0, 10000 stays 0 and 13000
  // gives 1; from 1, 10000 stays 1 and 8000 gives 0.
  int32_t v = value;
  int32_t release = GamepadDeadZone * 3 / 4;
  if (previous > 0 && v > release) return 1;
  if (previous < 0 && v < -release) return -1;
  return v > GamepadDeadZone ? 1 : v < -GamepadDeadZone ? -1 : 0;
}

// Each axis keeps its own lean, so a diagonal holds two arrows; the old arrow is let go before the
// new one is pressed, so swinging X from -1 to +1 queues Left up, then Right down.
void MoveStick(SDL_JoystickID id, int axis, int16_t value) {
  TStick* stick = StickOf(id);
  int* lean = axis == SDL_CONTROLLER_AXIS_LEFTX ? &stick->X : &stick->Y;
  int now = Lean(value, *lean);
  if (now == *lean) return;
  uint8_t negative = axis == SDL_CONTROLLER_AXIS_LEFTX ? VkLeft : VkUp;
  uint8_t positive = axis == SDL_CONTROLLER_AXIS_LEFTX ? VkRight : VkDown;  // SDL's Y grows downwards
  uint64_t source = Source(id, StickInput);
  if (*lean < 0) Press(negative, source, false);
  if (*lean > 0) Press(positive, source, false);
  if (now < 0) Press(negative, source, true);
  if (now > 0) Press(positive, source, true);
  *lean = now;
}

// The sources are copied out first because Press erases from the very set being walked; keys that
// no other holder keeps get a key-up message.
void Remove(SDL_JoystickID id) {
  for (size_t i = 0; i < Open.size(); ++i) {
    if (Sdl.SDL_JoystickInstanceID(Sdl.SDL_GameControllerGetJoystick(Open[i])) != id) continue;
    Sdl.SDL_GameControllerClose(Open[i]);
    Open.erase(Open.begin() + static_cast<long>(i));
    break;
  }
  // Whatever it held is let go.
  for (int key = 0; key < 256; ++key) {
    std::vector<uint64_t> held;
    for (uint64_t source : Holders[key])
      if (source >> 32 == static_cast<uint32_t>(id)) held.push_back(source);
    for (uint64_t source : held) Press(static_cast<uint8_t>(key), source, false);
  }
  for (size_t i = 0; i < Sticks.size(); ++i)
    if (Sticks[i].Id == id) {
      Sticks.erase(Sticks.begin() + static_cast<long>(i));
      break;
    }
}

}  // namespace

// Start and the east button both give Return, yet as different sources, so Return goes up only
// when both are released.
uint8_t GamepadButtonKey(int32_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return VkSpace;  // south
    case SDL_CONTROLLER_BUTTON_B: return VkReturn;  // east
    case SDL_CONTROLLER_BUTTON_START: return VkReturn;
    case SDL_CONTROLLER_BUTTON_BACK: return VkEscape;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return VkUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return VkDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return VkLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return VkRight;
    default: return 0;
  }
}

// Calling it again after success does nothing; on failure Started stays false.
bool StartGamepads() {
  if (Started) return true;
  BindSdl();
  if (Sdl.SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
  Sdl.SDL_GameControllerEventState(SDL_ENABLE);
  Started = true;
  return true;
}

void StopGamepads() {
  if (!Started) return;
  DetachVirtualGamepad();
  for (SDL_GameController* controller : Open) Sdl.SDL_GameControllerClose(controller);
  Open.clear();
  Sticks.clear();
  Waiting.clear();
  NextWaiting = 0;
  for (std::set<uint64_t>& holders : Holders) holders.clear();
  Sdl.SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  Started = false;
}

bool TakeGamepadMessage(TWindowMessage* message) {
  // Emptying the vector here keeps it from growing while messages are taken one by one.
  if (NextWaiting >= Waiting.size()) {
    Waiting.clear();
    NextWaiting = 0;
    return false;
  }
  *message = Waiting[NextWaiting++];
  return true;
}

bool HandleGamepadEvent(const void* raw) {
  const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      // Present at start-up or plugged in later: both arrive here. A controller SDL cannot map
      // is left alone.
      if (Sdl.SDL_IsGameController(event.cdevice.which)) {
        SDL_JoystickID id = Sdl.SDL_JoystickGetDeviceInstanceID(event.cdevice.which);
        // An id already in Open is not opened a second time.
        bool known = false;
        for (SDL_GameController* controller : Open)
          known = known || Sdl.SDL_JoystickInstanceID(Sdl.SDL_GameControllerGetJoystick(controller)) == id;
        if (!known)
          if (SDL_GameController* controller = Sdl.SDL_GameControllerOpen(event.cdevice.which)) Open.push_back(controller);
      }
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      // For removal SDL gives the instance id, not the device index the added event gives.
      Remove(event.cdevice.which);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      uint8_t key = GamepadButtonKey(event.cbutton.button);
      if (key) Press(key, Source(event.cbutton.which, event.cbutton.button), event.type == SDL_CONTROLLERBUTTONDOWN);
      return true;
    }
    case SDL_CONTROLLERAXISMOTION:
      if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
        MoveStick(event.caxis.which, event.caxis.axis, event.caxis.value);
      return true;
    // Raw joystick events and remaps are claimed with no message, so they never reach the window's
    // own translation.
    case SDL_CONTROLLERDEVICEREMAPPED:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
      return true;
    default:
      return false;
  }
}

bool AttachVirtualGamepad() {
  // Answers true when one is already attached and false before StartGamepads.
  if (!Started || Virtual) return Virtual != nullptr;
  VirtualIndex = Sdl.SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MAX, 0);
  if (VirtualIndex < 0) return false;
  Virtual = Sdl.SDL_JoystickOpen(VirtualIndex);
  return Virtual != nullptr;
}

void DetachVirtualGamepad() {
  if (!Virtual) return;
  Sdl.SDL_JoystickClose(Virtual);
  Virtual = nullptr;
  // The joystick is closed before its virtual device is detached.
  Sdl.SDL_JoystickDetachVirtual(VirtualIndex);
  VirtualIndex = -1;
}

void SetVirtualGamepadButton(int32_t button, bool down) {
  if (Virtual) Sdl.SDL_JoystickSetVirtualButton(Virtual, button, down ? 1 : 0);
}

void SetVirtualGamepadAxis(int32_t axis, int16_t value) {
  if (Virtual) Sdl.SDL_JoystickSetVirtualAxis(Virtual, axis, value);
}
