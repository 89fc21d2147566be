// The window procedure and the key and mouse state it keeps. Every window back end (the desktop's
// SDL window, the browser's canvas) turns its events into the same messages and hands them here.
// Also what every back end reads the same way: the key map and a preview host's window id.
#include <cstdlib>

#include "platform/key_codes.h"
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
  keyMap[uint8_t('^')] = VkUp;
  keyMap[uint8_t('_')] = VkDown;
  keyMap[uint8_t('<')] = VkLeft;
  keyMap[uint8_t('>')] = VkRight;
}

// ---- screen-saver preview hosts, named on the command line

bool ParseWindowId(const char* text, uint64_t* id) {
  if (!text || text[0] < '0' || text[0] > '9') return false;
  // X11 tools print window ids in hexadecimal, so 0x... is read as such.
  bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* p = hex ? text + 2 : text;
  if (!*p) return false;
  uint64_t value = 0;
  for (; *p; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9')
      digit = *p - '0';
    else if (hex && *p >= 'a' && *p <= 'f')
      digit = *p - 'a' + 10;
    else if (hex && *p >= 'A' && *p <= 'F')
      digit = *p - 'A' + 10;
    else
      return false;
    uint64_t base = hex ? 16 : 10;
    // No window has a larger id.
    if (static_cast<uint64_t>(digit) > LargestWindowId || value > (LargestWindowId - static_cast<uint64_t>(digit)) / base)
      return false;
    value = value * base + static_cast<uint64_t>(digit);
  }
  if (value == 0) return false;
  *id = value;
  return true;
}

uint64_t FindPreviewParent(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!arg || !arg[0]) return 0;
    if (arg[0] < '0' || arg[0] > '9') continue;
    uint64_t id = 0;
    return ParseWindowId(arg, &id) ? id : 0;
  }
  return 0;
}

