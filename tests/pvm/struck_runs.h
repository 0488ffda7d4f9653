// Runs of the driver program that something strikes in their middle: the
// alignment they search, how far they have got, and the watcher that strikes.
// Shared by the fault tests on one host (test_driver_faults.cpp) and on three
// (tests/hosts/).
#ifndef BRENVIK_TESTS_PVM_STRUCK_RUNS_H
#define BRENVIK_TESTS_PVM_STRUCK_RUNS_H

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/programs.h"
#include "common/run_outputs.h"
#include "driver/input/bootstrap_random.h"

namespace brenvik::test {

// nrows rows of ncols columns that grew by tandem duplications from one
// random row, with a few mutations per copy; relaxed PHYLIP.
inline std::string tandemAlignmentText(int nrows, int ncols) {
  brenvik::driver::Xoshiro256StarStar gen = brenvik::driver::bootstrapGenerator(5, 999);
  const char bases[] = "ACGT";
  std::vector<std::string> rows{std::string()};
  for (int c = 0; c < ncols; ++c) rows[0] += bases[gen.below(4)];
  while (static_cast<int>(rows.size()) < nrows) {
    const auto at = gen.below(static_cast<std::uint32_t>(rows.size()));
    std::string copy = rows[at];
    for (int m = 0; m < ncols / 6; ++m)
      copy[gen.below(static_cast<std::uint32_t>(ncols))] = bases[gen.below(4)];
    rows.insert(rows.begin() + at + 1, copy);
  }
  return phylipText(rows);
}

// 11 rows: a search takes a noticeable time (about a quarter of a second),
// so that a run lasts long enough to be struck in its middle.
inline std::string struckAlignmentText() { return tandemAlignmentText(11, 40); }

// Whole replicate records written so far to a results file.
inline int recordedReplicates(const std::string &results) {
  const std::string text = slurp(results);
  int n = 0;
  for (std::size_t at = 0; (at = text.find("\nreplicate ", at)) != std::string::npos; ++at) {
    if (text.find('\n', at + 1) != std::string::npos) ++n;
  }
  return n;
}

// Runs `program` (as Program does) while `strike` is called every few
// milliseconds with the number of replicates recorded so far in `results`
// and the process number of the program, until it returns true or the run
// ends.
inline ProgramResult struckRun(const std::string &program, const std::vector<std::string> &args,
                               const std::string &scratch, const std::string &cwd,
                               const std::string &results,
                               const std::function<bool(int, pid_t)> &strike) {
  Program run(program, args, scratch, cwd);
  std::atomic<bool> ended{false};
  std::thread watcher([&] {
    while (!ended && !strike(recordedReplicates(results), run.pid())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  ProgramResult result = run.finish();
  ended = true;
  watcher.join();
  return result;
}

}  // namespace brenvik::test

#endif
