// A progress bar on standard error while replicates are searched: replicates
// done, rate and the time left. Drawn only when asked (the driver asks when
// standard error is a terminal); otherwise every call does nothing.
#ifndef BRENVIK_DRIVER_EXECUTION_PROGRESS_H
#define BRENVIK_DRIVER_EXECUTION_PROGRESS_H

#include <chrono>
#include <cstdio>
#include <string>

namespace brenvik::driver {

// The text of the bar for `done` of `total` replicates after `seconds`,
// without the carriage return that leads it on the terminal.
std::string progressLine(int done, int total, double seconds);

class ProgressBar {
 public:
  // `alreadyDone` replicates were finished by an earlier run (--resume);
  // they count in the bar but not in the rate.
  ProgressBar(int total, int alreadyDone, bool enabled, std::FILE *out = stderr);
  ~ProgressBar();
  ProgressBar(const ProgressBar &) = delete;
  ProgressBar &operator=(const ProgressBar &) = delete;

  // One more replicate finished. Redraws at most ten times a second, and
  // always for the last one. Calls must not overlap.
  void step();
  // Clears the bar's line so that a message can be written; the next step
  // draws it again.
  void clear();
  // Clears the bar's line for good; done by the destructor too.
  void finish();

 private:
  void draw();
  int total_;
  int done_;
  int startDone_;
  bool enabled_;
  std::FILE *out_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
  bool drawn_ = false;
};

}  // namespace brenvik::driver

#endif
