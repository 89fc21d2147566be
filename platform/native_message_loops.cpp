// The message loops of the back ends that own a window and a loop of their own (the desktop and
// Windows): the game's loop and the screen saver's, and the wait that handles messages. The
// back end gives them PeekWindowMessage and SleepMilliseconds.
#include "platform/system.h"
#include "platform/window.h"
#include "platform/window_messages.h"

bool WaitHandlingMessages(float seconds) {
  float end = GetTime() + seconds;
  for (;;) {
    TWindowMessage message;
    while (PeekWindowMessage(&message)) {
      if (message.Kind == MsgQuit) {
        PostQuit();
        return false;
      }
      WindowProcedure(message);
    }
    if (QuitPosted()) return false;
    float left = end - GetTime();
    if (!(left > 0)) return true;
    SleepMilliseconds(left > 0.002f ? 2 : 1);
  }
}

void MessageLoop(bool (*step)(void*), void* context) {
  TWindowMessage message;
  if (!IsScreensaverMode()) {
    for (;;) {
      if (PeekWindowMessage(&message)) {
        if (message.Kind == MsgQuit) return;
        WindowProcedure(message);
        continue;
      }
      if (!step(context)) return;
    }
  }

  if (PreviewParent && !UsesHostWindow()) {
    // A preview stays quiet for its first half second: messages only, no frames. A host that
    // closes the preview in that time still ends it.
    float end = GetTime() + 0.5f;
    while (GetTime() < end) {
      while (PeekWindowMessage(&message)) {
        if (message.Kind == MsgQuit) return;
        WindowProcedure(message);
      }
      SleepMilliseconds(1);
    }
  }
  // A focus change before the first frame and half a second after it belongs to opening the
  // window (the first frame may take seconds to generate its content): a switch to full screen
  // without a window manager can take the focus away and give it back.
  bool framed = false;
  float settled = 0;
  for (;;) {
    if (!PeekWindowMessage(&message)) {
      bool go = step(context);
      if (!framed) settled = GetTime() + 0.5f;
      framed = true;
      SleepMilliseconds(5);
      if (!go) return;
      continue;
    }
    bool ends = !PreviewParent && EndsScreensaver(message);
    if (ends && message.Kind == MsgActivate && (!framed || GetTime() < settled)) ends = false;
    if (message.Kind == MsgQuit) return;
    WindowProcedure(message);
    if (ends) return;
  }
}
