// The pool that shares replicate searches out to threads: every job once,
// the first failure rethrown after the others have ended with nothing they
// finished lost, and a stop that ends the taking of jobs.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/execution/job_threads.h"

using brenvik::driver::JobRunner;
using brenvik::driver::runJobsOnThreads;

TEST(JobThreads, RunsEveryJobOnceForAnyThreadCount) {
  for (const int threads : {1, 2, 4, 16}) {
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{50}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " jobs");
      std::vector<std::atomic<int>> runs(count);
      std::atomic<int> runners{0};
      runJobsOnThreads(count, threads, [&]() -> JobRunner {
        ++runners;
        return [&](std::size_t i) { ++runs[i]; };
      });
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << "job " << i;
      // One runner per thread, never more threads than jobs.
      EXPECT_LE(runners.load(), std::max<int>(1, std::min<int>(threads, static_cast<int>(count))));
    }
  }
}

TEST(JobThreads, TheFirstFailureIsRethrownAndFinishedJobsStayHandedOn) {
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::mutex lock;
    std::vector<std::size_t> handedOn;
    const auto run = [&]() {
      runJobsOnThreads(20, threads, [&]() -> JobRunner {
        return [&](std::size_t i) {
          if (i == 5) throw std::runtime_error("job 5 failed");
          std::lock_guard<std::mutex> guard(lock);
          handedOn.push_back(i);
        };
      });
    };
    EXPECT_THROW(
        {
          try {
            run();
          } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "job 5 failed");
            throw;
          }
        },
        std::runtime_error);
    // Jobs 0 to 4 were taken before job 5 and finished; no job is handed on
    // twice, and job 5 never.
    std::sort(handedOn.begin(), handedOn.end());
    EXPECT_EQ(std::adjacent_find(handedOn.begin(), handedOn.end()), handedOn.end());
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_TRUE(std::binary_search(handedOn.begin(), handedOn.end(), i)) << "job " << i;
    }
    EXPECT_FALSE(std::binary_search(handedOn.begin(), handedOn.end(), std::size_t{5}));
    if (threads == 1) {
      EXPECT_EQ(handedOn.size(), 5u);  // alone, nothing is taken after it
    }
  }
}

TEST(JobThreads, NoJobIsTakenOnceToldToStop) {
  std::atomic<bool> stop{false};
  std::atomic<int> ran{0};
  runJobsOnThreads(
      100, 2,
      [&]() -> JobRunner {
        return [&](std::size_t) {
          if (++ran == 10) stop = true;
        };
      },
      [&] { return !stop.load(); });
  // At most one job more per thread begins while the tenth ends.
  EXPECT_GE(ran.load(), 10);
  EXPECT_LE(ran.load(), 11);
}

// The processors counted are those this process may run on: one when its
// affinity leaves it one (as under taskset or a container's cpuset), all of
// them again once the affinity is given back.
TEST(JobThreads, TheProcessorsAvailableFollowTheAffinity) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  const int all = brenvik::driver::availableProcessors();
  EXPECT_EQ(all, CPU_COUNT(&before));
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(brenvik::driver::availableProcessors(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(brenvik::driver::availableProcessors(), all);
}
