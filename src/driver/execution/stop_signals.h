// SIGINT and SIGTERM during a run in this process: instead of ending the
// process on the spot (losing the message that says what is kept), they set
// a flag that the searches look at every few thousand trees; the run then
// stops as a failure that keeps every finished replicate for --resume, as a
// PVM run does.
#ifndef BRENVIK_DRIVER_EXECUTION_STOP_SIGNALS_H
#define BRENVIK_DRIVER_EXECUTION_STOP_SIGNALS_H

#include <atomic>
#include <string>

namespace brenvik::driver {

// Catches SIGINT and SIGTERM while it lives; the handlers in place before
// come back when it goes. A signal that the process was started to ignore
// stays ignored (as a background job started with nohup expects). The first
// signal sets the flag; a second one ends the process at once, as it would
// have without this.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals &) = delete;
  StopSignals &operator=(const StopSignals &) = delete;

  // True from the first signal on; for SearchSettings::stop.
  const std::atomic<bool> *flag() const;
  // The signal received, 0 when none.
  int received() const;
};

// "stopped by SIGINT", "stopped by SIGTERM": what a stopped run says first.
std::string stopSignalText(int signal);

}  // namespace brenvik::driver

#endif
