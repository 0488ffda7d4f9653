#include "driver/execution/stop_signals.h"

#include <signal.h>

#include <csignal>

namespace brenvik::driver {

namespace {

// Lock-free, so the handler may store to it.
std::atomic<bool> gStop{false};
static_assert(std::atomic<bool>::is_always_lock_free);
volatile std::sig_atomic_t gSignal = 0;

extern "C" void noteStop(int signal) {
  gSignal = signal;
  gStop.store(true, std::memory_order_relaxed);
}

struct sigaction gOldInt {
}, gOldTerm{};

}  // namespace

StopSignals::StopSignals() {
  gStop.store(false);
  gSignal = 0;
  struct sigaction note {};
  note.sa_handler = noteStop;
  // A second signal finds the default action back in place and ends the
  // process, as the user who presses Ctrl-C twice means it to.
  note.sa_flags = SA_RESTART | SA_RESETHAND;
  sigemptyset(&note.sa_mask);
  for (auto [sig, old] : {std::pair{SIGINT, &gOldInt}, std::pair{SIGTERM, &gOldTerm}}) {
    sigaction(sig, nullptr, old);
    if (old->sa_handler != SIG_IGN) sigaction(sig, &note, nullptr);
  }
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &gOldInt, nullptr);
  sigaction(SIGTERM, &gOldTerm, nullptr);
}

const std::atomic<bool> *StopSignals::flag() const { return &gStop; }

int StopSignals::received() const { return gSignal; }

std::string stopSignalText(int signal) {
  return signal == SIGTERM  ? "stopped by SIGTERM"
         : signal == SIGINT ? "stopped by SIGINT"
                            : "stopped";
}

}  // namespace brenvik::driver
