#include "platform/win32_gamepad.h"

#include <windows.h>
#include <xinput.h>

#include "platform/key_codes.h"

namespace {
constexpr int Pads = 4;
// How far the left stick must lean (of 32767) before it presses an arrow; it lets go below three
// quarters of that, so a stick held at the edge does not chatter (as on the desktop).
constexpr int DeadZone = 12000;

using TGetState = DWORD(WINAPI*)(DWORD, XINPUT_STATE*);
bool Loaded = false;
TGetState GetState = nullptr;
DWORD LastPoll = 0;
DWORD LastAbsentPoll = 0;
bool Connected[Pads];
int LeanX[Pads], LeanY[Pads];
bool Held[256];

void Load() {
  Loaded = true;
  for (const char* name : {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"}) {
    HMODULE library = LoadLibraryA(name);
    if (!library) continue;
    GetState = reinterpret_cast<TGetState>(reinterpret_cast<void*>(GetProcAddress(library, "XInputGetState")));
    if (GetState) return;
    FreeLibrary(library);
  }
}

int Lean(int value, int previous) {
  int release = DeadZone * 3 / 4;
  if (previous > 0 && value > release) return 1;
  if (previous < 0 && value < -release) return -1;
  return value > DeadZone ? 1 : value < -DeadZone ? -1 : 0;
}
}  // namespace

void PollGamepads(std::deque<TWindowMessage>* queue) {
  if (!Loaded) Load();
  if (!GetState) return;
  DWORD now = GetTickCount();
  if (now - LastPoll < 8) return;
  LastPoll = now;
  // Asking for an absent controller is slow: once a second.
  bool askAbsent = now - LastAbsentPoll >= 1000;
  if (askAbsent) LastAbsentPoll = now;
  bool wanted[256] = {};
  for (int pad = 0; pad < Pads; ++pad) {
    if (!Connected[pad] && !askAbsent) continue;
    XINPUT_STATE state = {};
    Connected[pad] = GetState(DWORD(pad), &state) == ERROR_SUCCESS;
    if (!Connected[pad]) {
      LeanX[pad] = LeanY[pad] = 0;
      continue;
    }
    const XINPUT_GAMEPAD& g = state.Gamepad;
    LeanX[pad] = Lean(g.sThumbLX, LeanX[pad]);
    LeanY[pad] = Lean(g.sThumbLY, LeanY[pad]);  // XInput's Y grows upwards
    wanted[VkLeft] |= (g.wButtons & XINPUT_GAMEPAD_DPAD_LEFT) || LeanX[pad] < 0;
    wanted[VkRight] |= (g.wButtons & XINPUT_GAMEPAD_DPAD_RIGHT) || LeanX[pad] > 0;
    wanted[VkUp] |= (g.wButtons & XINPUT_GAMEPAD_DPAD_UP) || LeanY[pad] > 0;
    wanted[VkDown] |= (g.wButtons & XINPUT_GAMEPAD_DPAD_DOWN) || LeanY[pad] < 0;
    wanted[VkSpace] |= (g.wButtons & XINPUT_GAMEPAD_A) != 0;
    wanted[VkReturn] |= (g.wButtons & (XINPUT_GAMEPAD_B | XINPUT_GAMEPAD_START)) != 0;
    wanted[VkEscape] |= (g.wButtons & XINPUT_GAMEPAD_BACK) != 0;
  }
  for (uint8_t key : {VkLeft, VkRight, VkUp, VkDown, VkSpace, VkReturn, VkEscape}) {
    if (wanted[key] == Held[key]) continue;
    Held[key] = wanted[key];
    queue->push_back({wanted[key] ? MsgKeyDown : MsgKeyUp, key, 0});
  }
}
