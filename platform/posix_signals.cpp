// SIGTERM and SIGINT as the request to end.
#include <sys/time.h>
#include <unistd.h>

#include <csignal>

#include "platform/signals.h"

namespace {
volatile std::sig_atomic_t Signalled = 0;

void OnTermSignal(int) {
  Signalled = 1;
  // The loop sees the flag within a frame; should start-up or a long content build keep it
  // from looking, the alarm ends the process anyway.
  struct itimerval limit = {};
  limit.it_value.tv_usec = 300000;
  setitimer(ITIMER_REAL, &limit, nullptr);
}

void OnAlarm(int) { _exit(0); }
}  // namespace

void EndOnTermSignals() {
  // Installed before SDL starts, which then leaves these signals alone.
  struct sigaction action = {};
  action.sa_handler = OnTermSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = OnAlarm;
  sigaction(SIGALRM, &action, nullptr);
}

bool TermSignalled() { return Signalled != 0; }
