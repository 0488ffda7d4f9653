// SIGINT and SIGTERM turned into a stop flag for the exact search while an
// object of this class lives: the search sees the flag, stops soon and says
// that it did not finish, so the run can tell that no exact answer was
// reached instead of dying half-way. The previous handlers come back when the
// object goes. One at a time, main thread only.
#ifndef BRENVIK_DRIVER_EXECUTION_STOP_SIGNALS_H
#define BRENVIK_DRIVER_EXECUTION_STOP_SIGNALS_H

#include <signal.h>

#include <atomic>

namespace brenvik::driver {

class StopOnSignals {
 public:
  StopOnSignals();
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals &) = delete;
  StopOnSignals &operator=(const StopOnSignals &) = delete;

  // The flag set by the first SIGINT or SIGTERM.
  const std::atomic<bool> *flag() const;
  // The signal that set it (0: none yet).
  int signal() const;

 private:
  struct sigaction savedInt_ {};
  struct sigaction savedTerm_ {};
};

}  // namespace brenvik::driver

#endif
