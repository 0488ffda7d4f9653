// Work on several threads of this process, as every search that uses
// threads runs it. Header-only.
#ifndef BRENVIK_ENGINES_RUN_THREADS_H
#define BRENVIK_ENGINES_RUN_THREADS_H

#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace brenvik {

// Runs work(t) for t = 0..count-1: t = 0 on the calling thread, the others
// on threads of their own, and returns once all have ended. When a thread
// cannot be started (a limit on memory or on processes), neither it nor the
// ones after it are: work(t) runs only for the threads started, so callers
// share their work through counters or queues that those threads empty.
// The first exception of any work(t) (memory running out, say) is thrown
// again once every thread has ended, never left to end the process; telling
// the other threads to stop early is the caller's. Returns the threads that
// ran.
template <class Work>
int runOnThreads(int count, Work &&work) {
  std::mutex failureLock;
  std::exception_ptr failure;
  auto guarded = [&](int t) {
    try {
      work(t);
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> started;
  try {
    // Room for every thread first: growing the vector once a thread runs
    // could throw with that thread still joinable, which ends the process.
    started.reserve(static_cast<std::size_t>(count > 1 ? count - 1 : 0));
    for (int t = 1; t < count; ++t) started.emplace_back(guarded, t);
  } catch (...) {
    // No thread more could be started: no room for its stack (a system
    // error) or for its state (bad_alloc). The work goes to those started.
  }
  guarded(0);
  for (std::thread &t : started) t.join();
  if (failure) std::rethrow_exception(failure);
  return static_cast<int>(started.size()) + 1;
}

}  // namespace brenvik

#endif
