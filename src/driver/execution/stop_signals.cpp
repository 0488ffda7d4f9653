#include "driver/execution/stop_signals.h"

namespace brenvik::driver {

namespace {

// Lock-free atomics may be written from a signal handler.
std::atomic<bool> gStop{false};
std::atomic<int> gSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void onStopSignal(int sig) {
  int none = 0;
  gSignal.compare_exchange_strong(none, sig);
  gStop.store(true);
}

}  // namespace

StopOnSignals::StopOnSignals() {
  gStop.store(false);
  gSignal.store(0);
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &savedInt_);
  sigaction(SIGTERM, &action, &savedTerm_);
}

StopOnSignals::~StopOnSignals() {
  sigaction(SIGINT, &savedInt_, nullptr);
  sigaction(SIGTERM, &savedTerm_, nullptr);
}

const std::atomic<bool> *StopOnSignals::flag() const { return &gStop; }

int StopOnSignals::signal() const { return gSignal.load(); }

}  // namespace brenvik::driver
