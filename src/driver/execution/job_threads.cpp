#include "driver/execution/job_threads.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "engines/run_threads.h"

namespace brenvik::driver {

void runJobsOnThreads(std::size_t count, int threads, const std::function<JobRunner()> &makeRunner,
                      const std::function<bool()> &keepGoing) {
  if (count == 0) return;
  const std::size_t nthreads = std::min(static_cast<std::size_t>(std::max(threads, 1)), count);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  // Jobs are taken from one counter: when fewer threads can be started, those
  // that were run them all. A job that throws stops the others taking more.
  runOnThreads(static_cast<int>(nthreads), [&](int) {
    try {
      const JobRunner run = makeRunner();
      while (!failed.load() && (!keepGoing || keepGoing())) {
        const std::size_t i = next.fetch_add(1);
        if (i >= count) break;
        run(i);
      }
    } catch (...) {
      failed.store(true);
      throw;
    }
  });
}

int availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace brenvik::driver
