// A progress bar on standard error while replicates are searched: replicates
// done, rate and the time left. Drawn only when asked (the driver asks when
// standard error is a terminal); otherwise every call does nothing.
#ifndef BRENVIK_DRIVER_EXECUTION_PROGRESS_H
#define BRENVIK_DRIVER_EXECUTION_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace brenvik::driver {

// The text of the bar for `done` of `total` replicates after `seconds`,
// without the carriage return that leads it on the terminal.
std::string progressLine(int done, int total, double seconds);

// A count with its thousands separated by commas ("1,234,567").
std::string groupedCount(long long count);

// The line of an exact search in progress: "exact search of the alignment:
// 1,234,567 partial histories, best score 812, 0:42" (best "-" before the
// first complete tree).
std::string exactProgressLine(long long explored, int best, double seconds);

// The line of an exact search over PVM: "exact search over PVM: 37 of 240
// units answered, best score 812, bound 815, 3 of 12 replicates done, 0:42"
// (best and bound "-" while none is known; the replicates left out when
// there are none).
std::string exactUnitsLine(std::size_t answered, std::size_t units, int best, int bound,
                           int replicatesDone, int replicates, double seconds);

// That line on standard error while the alignment's exact search runs (or
// the units line over PVM), when enabled (standard error is a terminal);
// else nothing. update() may come from any thread, one call at a time.
class ExactProgress {
 public:
  ExactProgress(bool enabled, std::FILE *out = stderr);
  ~ExactProgress();
  ExactProgress(const ExactProgress &) = delete;
  ExactProgress &operator=(const ExactProgress &) = delete;
  void update(long long explored, int best);
  // The units line, drawn at most five times a second and for the last unit.
  void showUnits(std::size_t answered, std::size_t units, int best, int bound, int replicatesDone,
                 int replicates);
  void clear();   // clears the line; the next update draws it again
  void finish();  // clears the line for good

 private:
  bool enabled_;
  std::FILE *out_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
  bool drawn_ = false;
  void draw(const std::string &line);
};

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
