// Game controllers press the keys games read: a virtual controller (SDL's virtual joystick, no
// device and no display needed) is plugged in while the message loop runs, and its buttons and
// stick are checked through the loop's own key state.
#include <SDL_gamecontroller.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/sdl_gamepad.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

// Runs the message loop; each time it is idle (every event read) the next action runs. A loop
// that runs past the last action fails the test and ends.
struct TScript {
  std::vector<std::function<void()>> Actions;
  size_t Next = 0;
};

bool RunNext(void* context) {
  auto* script = static_cast<TScript*>(context);
  if (script->Next >= script->Actions.size()) {
    ADD_FAILURE() << "the loop went on after the last action";
    return false;
  }
  script->Actions[script->Next++]();
  SettleKeys();  // each action is a frame
  return true;
}

class Gamepads : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(KeyState, 0, sizeof KeyState);
    TakeQuitMessage();
    if (!StartGamepads()) GTEST_SKIP() << "no game-controller support: " << SDL_GetError();
    if (!AttachVirtualGamepad()) GTEST_SKIP() << "no virtual joystick: " << SDL_GetError();
  }
  void TearDown() override {
    StopGamepads();
    SetScreensaverMode(false);
    TakeQuitMessage();
  }
};

TEST(GamepadMap, ButtonsPressTheDocumentedKeys) {
  struct TCase {
    int Button;
    uint8_t Key;
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_A, 32},         {SDL_CONTROLLER_BUTTON_B, 13},         {SDL_CONTROLLER_BUTTON_START, 13},
      {SDL_CONTROLLER_BUTTON_BACK, 27},      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 37}, {SDL_CONTROLLER_BUTTON_DPAD_UP, 38},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 39}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 40}, {SDL_CONTROLLER_BUTTON_X, 0},
      {SDL_CONTROLLER_BUTTON_GUIDE, 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(GamepadButtonKey(c.Button), c.Key) << c.Button;
}

TEST_F(Gamepads, ButtonsAndStickDriveKeysOfAControllerPluggedInWhileRunning) {
  TScript script;
  auto expect = [](std::vector<uint8_t> down, std::vector<uint8_t> up) {
    for (uint8_t key : down) EXPECT_EQ(KeyState[key], 1) << "key " << int(key) << " should be down";
    for (uint8_t key : up) EXPECT_EQ(KeyState[key], 0) << "key " << int(key) << " should be up";
  };
  script.Actions = {
      [] { SetVirtualGamepadButton(SDL_CONTROLLER_BUTTON_A, true); },
      [&] {
        expect({32}, {13});
        SetVirtualGamepadButton(SDL_CONTROLLER_BUTTON_A, false);
        SetVirtualGamepadButton(SDL_CONTROLLER_BUTTON_START, true);
      },
      [&] {
        expect({13}, {32});
        SetVirtualGamepadButton(SDL_CONTROLLER_BUTTON_START, false);
        SetVirtualGamepadButton(SDL_CONTROLLER_BUTTON_B, true);
      },
      [&] {
        expect({13}, {});
        SetVirtualGamepadButton(SDL_CONTROLLER_BUTTON_B, false);
        SetVirtualGamepadAxis(SDL_CONTROLLER_AXIS_LEFTX, 20000);
      },
      [&] {
        expect({39}, {13, 37});
        SetVirtualGamepadAxis(SDL_CONTROLLER_AXIS_LEFTX, -32768);  // across the middle in one move
      },
      [&] {
        expect({37}, {39});
        SetVirtualGamepadAxis(SDL_CONTROLLER_AXIS_LEFTX, GamepadDeadZone / 2);  // inside the dead zone
      },
      [&] {
        expect({}, {37, 39});
        SetVirtualGamepadAxis(SDL_CONTROLLER_AXIS_LEFTY, 30000);  // down
      },
      [&] {
        expect({40}, {38});
        SetVirtualGamepadButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
      },
      [&] {
        SetVirtualGamepadButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);  // the stick still holds it
      },
      [&] {
        expect({40}, {});
        SetVirtualGamepadAxis(SDL_CONTROLLER_AXIS_LEFTY, 0);
        SetVirtualGamepadButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
      },
      [&] {
        expect({37}, {40});
        SetVirtualGamepadButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
        // Back is Escape: its release ends the loop as the key's does.
        SetVirtualGamepadButton(SDL_CONTROLLER_BUTTON_BACK, true);
      },
      [] { SetVirtualGamepadButton(SDL_CONTROLLER_BUTTON_BACK, false); },
  };
  MessageLoop(RunNext, &script);
  EXPECT_EQ(script.Next, script.Actions.size());
  EXPECT_EQ(KeyState[27], 0);
  EXPECT_EQ(KeyState[37], 0);
}

TEST_F(Gamepads, UnpluggingLetsGoOfWhatItHeld) {
  TScript script;
  script.Actions = {
      [] {
        SetVirtualGamepadButton(SDL_CONTROLLER_BUTTON_A, true);
        SetVirtualGamepadAxis(SDL_CONTROLLER_AXIS_LEFTX, 30000);
      },
      [] {
        EXPECT_EQ(KeyState[32], 1);
        EXPECT_EQ(KeyState[39], 1);
        DetachVirtualGamepad();
      },
      [] {
        EXPECT_EQ(KeyState[32], 0);
        EXPECT_EQ(KeyState[39], 0);
        // Plugged in again, it works again.
        ASSERT_TRUE(AttachVirtualGamepad());
      },
      [] { SetVirtualGamepadButton(SDL_CONTROLLER_BUTTON_A, true); },
      [] {
        EXPECT_EQ(KeyState[32], 1);
        WindowProcedure({MsgClose, 0, 0});
      },
  };
  MessageLoop(RunNext, &script);
  EXPECT_EQ(script.Next, script.Actions.size());
}

TEST_F(Gamepads, AButtonEndsTheScreenSaver) {
  SetScreensaverMode(true);
  TScript script;
  script.Actions = {[] {}, [] { SetVirtualGamepadButton(SDL_CONTROLLER_BUTTON_A, true); }};
  MessageLoop(RunNext, &script);
  EXPECT_EQ(script.Next, script.Actions.size());
}

}  // namespace
