// The console's Ctrl+C, Ctrl+Break and close as the request to end.
#include <windows.h>

#include <atomic>

#include "platform/signals.h"

namespace {
std::atomic<bool> Signalled{false};

// Runs on a thread of its own. The loop sees the flag within a frame; should start-up or a long
// content build keep it from looking, the process ends anyway after 300 ms.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  Signalled = true;
  Sleep(300);
  ExitProcess(0);
}
}  // namespace

void EndOnTermSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool TermSignalled() { return Signalled; }
