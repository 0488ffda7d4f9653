// The run log (brenvik.log): what a run was asked, on what it ran, what it
// met and what it found, in plain text for people who look back at a run.
#ifndef BRENVIK_DRIVER_OUTPUT_RUN_LOG_H
#define BRENVIK_DRIVER_OUTPUT_RUN_LOG_H

#include <chrono>
#include <string>
#include <vector>

namespace brenvik::driver {

using WallClock = std::chrono::system_clock;

struct RunLog {
  std::string version;
  std::string commandLine;  // as the shell would take it back (commandLineText)
  WallClock::time_point started;
  WallClock::time_point ended;
  std::string execution;              // threads, or PVM hosts and workers
  std::string kernel;                 // the scoring kernels in use (scoringKernelName)
  std::string input;                  // the alignment: file, detected format, shape
  std::string sites;                  // its columns: variable, informative, gaps
  std::vector<std::string> warnings;  // every warning and notice, in order
  std::string summary;                // the summary printed at the end
  double seconds = 0;                 // time taken
};

// The log's text: one "name: value" line per fact, the warnings (or "none"),
// then the summary.
std::string runLogText(const RunLog &log);

// The arguments as one line a POSIX shell reads back into the same words:
// each word holding anything beyond letters, digits and @%+=:,./_- is put
// between single quotes (a quote inside as '\'').
std::string commandLineText(const std::vector<std::string> &args);

// A moment as local date and time with the offset from UTC, e.g.
// "2026-12-15 10:05:03 +0000".
std::string dateText(WallClock::time_point when);

// The name of the scoring kernels that the searches use on this processor:
// the exhaustive search's (the tree module's: "AVX2" or "portable"), or the
// other searches' ("AVX-512", "AVX2" or "portable").
std::string scoringKernelName(bool exhaustive);

}  // namespace brenvik::driver

#endif
