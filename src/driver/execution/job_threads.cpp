#include "driver/execution/job_threads.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace brenvik::driver {

void runJobsOnThreads(std::size_t count, int threads, const std::function<JobRunner()> &makeRunner,
                      const std::function<bool()> &keepGoing) {
  if (count == 0) return;
  const std::size_t nthreads = std::min(static_cast<std::size_t>(std::max(threads, 1)), count);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex failureLock;
  std::exception_ptr failure;

  auto work = [&]() {
    try {
      const JobRunner run = makeRunner();
      while (!failed.load() && (!keepGoing || keepGoing())) {
        const std::size_t i = next.fetch_add(1);
        if (i >= count) break;
        run(i);
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureLock);
      if (!failure) failure = std::current_exception();
      failed.store(true);
    }
  };

  std::vector<std::thread> pool;
  try {
    for (std::size_t t = 1; t < nthreads; ++t) pool.emplace_back(work);
  } catch (const std::system_error &) {
    // No thread more could be started (a limit on memory or on processes):
    // the jobs are shared by those that were, this one among them.
  }
  work();
  for (std::thread &t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

int availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace brenvik::driver
