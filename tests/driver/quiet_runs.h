// Runs of the built brenvik in a test's temporary directory, quiet, on the
// 12-copy family that the dnapars fixtures were made from.
#ifndef BRENVIK_TESTS_DRIVER_QUIET_RUNS_H
#define BRENVIK_TESTS_DRIVER_QUIET_RUNS_H

#include <string>
#include <vector>

#include "common/programs.h"

namespace brenvik::test {

inline const std::string kFamily12 =
    std::string(BRENVIK_DRIVER_TEST_DATA) + "/dnapars/family12.fasta";

// brenvik with `args` and --quiet, from `dir` (its scratch files in dir/scratch).
inline ProgramResult quietBrenvik(const TempDir &dir, std::vector<std::string> args) {
  args.push_back("--quiet");
  return runProgram(BRENVIK_BIN, args, dir / "scratch", dir.str());
}

}  // namespace brenvik::test

#endif
