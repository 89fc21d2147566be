// The window procedure and the key and mouse state it keeps. Every window back end (the desktop's
// SDL window, the browser's canvas) turns its events into the same messages and hands them here.
#include <cstdlib>

#include "platform/window.h"
#include "platform/window_messages.h"

uint8_t KeyState[256];
uint8_t KeyMap[256];
TMousePoint LastMousePoint = {0, 0};

namespace {
bool QuitWaiting = false;

// The tap latch. A key pressed and let go between two frames would never be seen by a frame:
// its release is held back until the next frame has read it. Fresh: pressed since the last
// frame ended (the press not yet read). Tapped: let go while fresh, so KeyState still shows it
// down until the frame ends.
uint8_t Fresh[256];
uint8_t Tapped[256];

void Press(uint8_t key) {
  if (!KeyState[key]) Fresh[key] = 1;  // repeats of a held key are no new press
  KeyState[key] = 1;
  Tapped[key] = 0;
}

void Release(uint8_t key) {
  if (Fresh[key] && KeyState[key]) Tapped[key] = 1;
  else KeyState[key] = 0;
}

constexpr uint8_t VkEscape = 27;
constexpr uint8_t VkLeftButton = 123;
constexpr uint8_t VkRightButton = 125;
constexpr int32_t MouseJumpLimit = 5;

TMousePoint SplitMousePoint(uint32_t lParam) {
  return {static_cast<int32_t>(lParam & 0xFFFF), static_cast<int32_t>(lParam >> 16)};
}
}  // namespace

uint32_t PackMousePoint(int32_t x, int32_t y) {
  return (static_cast<uint32_t>(x) & 0xFFFF) | ((static_cast<uint32_t>(y) & 0xFFFF) << 16);
}

void PostQuit() { QuitWaiting = true; }

uint8_t IsKeyDown(uint8_t character) { return KeyState[KeyMap[character]]; }

TMousePoint ClampToFrame(TMousePoint p) {
  if (p.X > ScreenWidth - 1) p.X = ScreenWidth - 1;
  if (p.Y > ScreenHeight - 1) p.Y = ScreenHeight - 1;
  if (p.X < 0) p.X = 0;
  if (p.Y < 0) p.Y = 0;
  return p;
}

void WindowProcedure(const TWindowMessage& message) {
  switch (message.Kind) {
    case MsgClose:
    case MsgDestroy:
      QuitWaiting = true;
      break;
    case MsgKeyDown:
      Press(message.WParam & 0xFF);
      break;
    case MsgKeyUp:
      if (message.WParam == VkEscape) QuitWaiting = true;
      Release(message.WParam & 0xFF);
      break;
    case MsgMouseMove:
      LastMousePoint = SplitMousePoint(message.LParam);
      break;
    case MsgLButtonDown:
      Press(VkLeftButton);
      break;
    case MsgLButtonUp:
      Release(VkLeftButton);
      break;
    case MsgRButtonDown:
      Press(VkRightButton);
      break;
    case MsgRButtonUp:
      Release(VkRightButton);
      break;
    default:
      break;
  }
}

void SettleKeys() {
  for (int key = 0; key < 256; ++key) {
    if (Tapped[key]) KeyState[key] = 0;
    Tapped[key] = 0;
    Fresh[key] = 0;
  }
}

bool QuitPosted() { return QuitWaiting; }

bool TakeQuitMessage() {
  bool waiting = QuitWaiting;
  QuitWaiting = false;
  return waiting;
}

bool EndsScreensaver(const TWindowMessage& message) {
  switch (message.Kind) {
    case MsgActivate:
    case MsgKeyDown:
      return true;
    case MsgMouseMove: {
      TMousePoint p = SplitMousePoint(message.LParam);
      return std::abs(p.X - LastMousePoint.X) > MouseJumpLimit || std::abs(p.Y - LastMousePoint.Y) > MouseJumpLimit;
    }
    default:
      return false;
  }
}

// Characters in a game's key text to virtual keys: letters as their capitals, ^ _ < > as the
// arrow keys, everything else as itself.
void FillKeyMap(uint8_t* keyMap) {
  for (int i = 0; i < 256; ++i) keyMap[i] = static_cast<uint8_t>(i);
  for (int c = 'a'; c <= 'z'; ++c) keyMap[c] = static_cast<uint8_t>(c - 'a' + 'A');
  keyMap[uint8_t('^')] = 38;
  keyMap[uint8_t('_')] = 40;
  keyMap[uint8_t('<')] = 37;
  keyMap[uint8_t('>')] = 39;
}
