// Jobs shared out to threads of this process: the replicate searches of both
// engines run through it.
#ifndef BRENVIK_DRIVER_EXECUTION_JOB_THREADS_H
#define BRENVIK_DRIVER_EXECUTION_JOB_THREADS_H

#include <cstddef>
#include <functional>

namespace brenvik::driver {

// A thread's way of running job i (the thread may hold state of its own, such
// as a search workspace, in the function's captures).
using JobRunner = std::function<void(std::size_t job)>;

// Runs jobs 0..count-1 on up to `threads` threads, the calling one among them;
// each thread makes its runner with `makeRunner` and takes the next job until
// none is left, `keepGoing` (when set) says no, or a job anywhere has thrown.
// The first exception is rethrown once every thread has ended. When fewer
// threads can be started, the jobs run on those that were. Whatever a job
// handed on before another failed stays handed on: nothing finished is lost.
void runJobsOnThreads(std::size_t count, int threads, const std::function<JobRunner()> &makeRunner,
                      const std::function<bool()> &keepGoing = {});

// The processors this process may run on (its affinity: what taskset or a
// container's cpuset leaves it), at least 1: the default thread count, and
// the workers brenvik places on this host.
int availableProcessors();

}  // namespace brenvik::driver

#endif
