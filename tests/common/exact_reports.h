// What an exact search reports while it goes, gathered for the tests: the
// lower bounds of its progress reports and of its checkpoints, each kind in
// its own order (each is called from one thread at a time, not the two in
// one order), and the checkpoints themselves.
#ifndef BRENVIK_TESTS_COMMON_EXACT_REPORTS_H
#define BRENVIK_TESTS_COMMON_EXACT_REPORTS_H

#include <chrono>
#include <mutex>
#include <vector>

#include "engines/exact/exact.h"

namespace brenvik::test {

struct Sampled {
  std::mutex lock;
  std::vector<int> progress, checkpoints;
  std::vector<ExactCheckpoint> taken;
};

// Sets the settings' progress and checkpoint calls to fill `out`, with a
// checkpoint at every look the threads take (checkpointEvery 0).
inline void sample(ExactSettings &s, Sampled &out) {
  s.progress = [&out](long long, int, int lowerBound) {
    std::lock_guard<std::mutex> g(out.lock);
    out.progress.push_back(lowerBound);
  };
  s.checkpointEvery = std::chrono::milliseconds(0);
  s.checkpoint = [&out](const ExactCheckpoint &c) {
    std::lock_guard<std::mutex> g(out.lock);
    out.checkpoints.push_back(c.lowerBound);
    out.taken.push_back(c);
  };
}

}  // namespace brenvik::test

#endif
