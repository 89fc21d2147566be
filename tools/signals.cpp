// Ctrl-C and SIGTERM end every orva command at once, whatever it is doing (compiling, building
// content, running a project's code, rendering sound, writing): the handler removes the
// temporary files of the outputs being written, ends the player that orva run started and lets
// the signal end orva, so that a shell sees 130 or 143 and stops a script as it should.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/output_file.h"
#include "tools/commands.h"

namespace {

volatile sig_atomic_t Player = 0;

void OnSignal(int signal) {
  RemoveTemporaryOutputs();
  if (pid_t player = Player; player > 0) {
    // The player ends within half a second of its own signal; waiting for it (at most 0.4 s)
    // means its window is gone when the shell's prompt comes back.
    kill(player, SIGTERM);
    for (int i = 0; i < 40 && waitpid(player, nullptr, WNOHANG) == 0; ++i) {
      timespec pause = {0, 10000000};
      nanosleep(&pause, nullptr);
    }
  }
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, signal);
  sigprocmask(SIG_UNBLOCK, &own, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

void EndOnSignals() {
  // Installed before SDL starts (orva shot), which then leaves these signals alone.
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void EndWithCommand(int player) { Player = player > 0 ? player : 0; }
