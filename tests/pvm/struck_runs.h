// Runs of the driver program and of the farm that something strikes in their
// middle: the alignments they search, the arguments of a bootstrap run, how
// far a run has got, the processes of a virtual machine, and the watcher that
// strikes. Shared by the PVM tests on one host (test_driver_faults.cpp,
// test_driver_load.cpp, test_farm.cpp) and on three (tests/hosts/).
#ifndef BRENVIK_TESTS_PVM_STRUCK_RUNS_H
#define BRENVIK_TESTS_PVM_STRUCK_RUNS_H

#include <dirent.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/files.h"
#include "common/programs.h"
#include "common/run_outputs.h"
#include "driver/alignment_input/bootstrap_random.h"

namespace brenvik::test {

// nrows rows of ncols columns that grew by tandem duplications from one
// random row along a history fixed by `seed`, with a few mutations per copy,
// so that replicates have informative columns and several best trees.
inline std::vector<std::string> tandemRows(int nrows, int ncols, std::uint64_t seed) {
  brenvik::driver::Xoshiro256StarStar gen = brenvik::driver::bootstrapGenerator(seed, 999);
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
  return rows;
}

// The tandem rows of seed 5 as a relaxed PHYLIP file.
inline std::string tandemAlignmentText(int nrows, int ncols) {
  return phylipText(tandemRows(nrows, ncols, 5));
}

// 11 rows: a search takes a noticeable time (about a quarter of a second),
// so that a run lasts long enough to be struck in its middle.
inline std::string struckAlignmentText() { return tandemAlignmentText(11, 40); }

// The arguments of a bootstrap run of `alignment`: `replicates` replicates
// drawn from `seed`, the outputs in `out`, then `extra`.
inline std::vector<std::string> bootstrapArgs(const std::string &alignment, int replicates,
                                              int seed, const std::string &out,
                                              const std::vector<std::string> &extra) {
  std::vector<std::string> args = {alignment, "--bootstrap",        std::to_string(replicates),
                                   "--seed",  std::to_string(seed), "--out",
                                   out};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// The processes named `name` whose environment sets PVM_TMP to `dir`: the
// daemon of that virtual machine and the tasks it started. Zombies, which no
// signal reaches any more, are left out.
inline std::vector<pid_t> processesOf(const std::string &dir, const std::string &name) {
  std::vector<pid_t> pids;
  DIR *proc = opendir("/proc");
  if (proc == nullptr) return pids;
  const std::string wanted = "PVM_TMP=" + dir + std::string(1, '\0');
  while (dirent *e = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
    if (pid <= 0) continue;
    const std::string base = "/proc/" + std::string(e->d_name);
    if (slurp(base + "/comm") != name + "\n") continue;
    std::string stat = slurp(base + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') continue;
    if (slurp(base + "/environ").find(wanted) == std::string::npos) continue;
    pids.push_back(pid);
  }
  closedir(proc);
  return pids;
}

// Runs `program` (as Program does) while `watch` is called every `period`
// with the process number of the program, until it returns true or the run
// ends.
inline ProgramResult watchedRun(const std::string &program, const std::vector<std::string> &args,
                                const std::string &scratch, const std::string &cwd,
                                std::chrono::milliseconds period,
                                const std::function<bool(pid_t)> &watch) {
  Program run(program, args, scratch, cwd);
  std::atomic<bool> ended{false};
  std::thread watcher([&] {
    while (!ended && !watch(run.pid())) std::this_thread::sleep_for(period);
  });
  ProgramResult result = run.finish();
  ended = true;
  watcher.join();
  return result;
}

// Runs `program` (as Program does) while `strike` is called every few
// milliseconds with the number of replicates recorded so far in `results`
// and the process number of the program, until it returns true or the run
// ends.
inline ProgramResult struckRun(const std::string &program, const std::vector<std::string> &args,
                               const std::string &scratch, const std::string &cwd,
                               const std::string &results,
                               const std::function<bool(int, pid_t)> &strike) {
  return watchedRun(program, args, scratch, cwd, std::chrono::milliseconds(3),
                    [&](pid_t pid) { return strike(recordedReplicates(results), pid); });
}

}  // namespace brenvik::test

#endif
