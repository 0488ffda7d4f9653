// Progress on standard error. On a terminal: a progress bar while
// replicates are searched (replicates done, rate and the time left), and
// the line of the exact search (partial histories or units, best score,
// lower bound and gap); each drawn only when asked, otherwise every call
// does nothing. Elsewhere (a batch job's log): a plain line now and then.
#ifndef BRENVIK_DRIVER_EXECUTION_PROGRESS_H
#define BRENVIK_DRIVER_EXECUTION_PROGRESS_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "driver/execution/search_backend.h"

namespace brenvik::driver {

// The text of the bar for `done` of `total` replicates after `seconds`,
// without the carriage return that leads it on the terminal.
std::string progressLine(int done, int total, double seconds);

// A count with its thousands separated by commas ("1,234,567").
std::string groupedCount(long long count);

// A best score and its proven lower bound: "best score 812, lower bound 800
// (gap 1.5%)"; "best score -" before the first tree, the bound left out
// while none is known (-1).
std::string bestAndBoundText(int best, int lowerBound);

// The line of an exact search in progress: "exact search of the alignment:
// 1,234,567 partial histories, best score 812, lower bound 800 (gap 1.5%),
// 0:42".
std::string exactProgressLine(long long explored, int best, int lowerBound, double seconds);

// The line of an exact search over PVM: "exact search over PVM: 37 of 240
// units answered, best score 812, lower bound 800 (gap 1.5%), bound 815, 3
// of 12 replicates done, 0:42" (the bound of the search now handed out, "-"
// while none is known; the replicates left out when there are none).
std::string exactUnitsLine(const SearchProgress &p, int replicates, double seconds);

// The --verbose line of a new best score of the alignment: "new best score
// 812 of the alignment, lower bound 800 (gap 1.5%), after 1,234,567 partial
// histories, 0:42" (over PVM: after the units answered).
std::string newBestLine(const SearchProgress &p, double seconds);

// The plain progress line of a batch job: "progress 5:00: best score 2982,
// lower bound 2950 (gap 1.1%), 1,234,567 partial histories, 3 of 100
// replicates done" (over PVM, the units answered instead of the partial
// histories).
std::string batchProgressLine(const SearchProgress &p, int replicates, double seconds);

// That line on standard error while the alignment's exact search runs (or
// the units line over PVM), when enabled (standard error is a terminal);
// else nothing. update() may come from any thread, one call at a time.
class ExactProgress {
 public:
  ExactProgress(bool enabled, std::FILE *out = stderr);
  ~ExactProgress();
  ExactProgress(const ExactProgress &) = delete;
  ExactProgress &operator=(const ExactProgress &) = delete;
  void update(long long explored, int best, int lowerBound);
  // The units line, drawn at most five times a second and for the last unit.
  void showUnits(const SearchProgress &p, int replicates);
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

// Writes line() to `out` every `interval` while it lives, from a thread of
// its own (for batch jobs: standard error is no terminal). line() may be
// called from that thread at any time until the destructor returns. When
// that thread cannot be started, no line is written.
class PeriodicLines {
 public:
  PeriodicLines(std::chrono::milliseconds interval, std::function<std::string()> line,
                std::FILE *out = stderr);
  ~PeriodicLines();
  PeriodicLines(const PeriodicLines &) = delete;
  PeriodicLines &operator=(const PeriodicLines &) = delete;

 private:
  void loop();
  std::chrono::milliseconds interval_;
  std::function<std::string()> line_;
  std::FILE *out_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool closing_ = false;  // under lock_
  std::thread thread_;    // started last, once everything it reads exists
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
