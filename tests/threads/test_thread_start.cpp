// Threads that cannot be started, because there is no memory for what a
// thread needs before it runs: the work goes on with the threads that were,
// and nothing ends the process. Under a limit on memory (ulimit -v) the first
// allocation to fail may be any of them: the room for the threads' handles,
// a thread's state, its stack. This file replaces the global operator new so
// that the allocations of one thread fail from a chosen one on; it is its own
// program, so no other test runs with it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <utility>

#include "driver/execution/progress.h"
#include "engines/run_threads.h"

namespace {

// On the thread that sets it: the allocations that may still succeed before
// every later one fails; below 0, none fails.
thread_local long allocationsLeft = -1;

// Allocations on this thread fail after `left` more for as long as it lives.
class FailingAllocations {
 public:
  explicit FailingAllocations(long left) { allocationsLeft = left; }
  ~FailingAllocations() { allocationsLeft = -1; }
  FailingAllocations(const FailingAllocations &) = delete;
  FailingAllocations &operator=(const FailingAllocations &) = delete;
};

}  // namespace

void *operator new(std::size_t size) {
  if (allocationsLeft == 0) throw std::bad_alloc();
  if (allocationsLeft > 0) --allocationsLeft;
  if (void *p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

// Whichever allocation fails first, the threads started run the work, the
// calling thread among them, and runOnThreads returns how many ran; with
// room for everything, all of them do.
TEST(ThreadStart, ThreadsThatCannotBeStartedLeaveTheWorkToThoseThatWere) {
  constexpr int kThreads = 8;
  for (long left = 0; left <= 2 * kThreads + 2; ++left) {
    SCOPED_TRACE("allocations that succeed: " + std::to_string(left));
    std::atomic<int> calls{0};
    std::atomic<unsigned> seen{0};  // bit t: work(t) ran
    int ran = 0;
    bool threw = false;
    {
      FailingAllocations failing(left);
      try {
        ran = brenvik::runOnThreads(kThreads, [&](int t) {
          ++calls;
          seen.fetch_or(1u << t);
        });
      } catch (...) {
        threw = true;  // said below, where allocations succeed again
      }
    }
    EXPECT_FALSE(threw);
    EXPECT_GE(ran, 1);
    EXPECT_EQ(calls.load(), ran);
    EXPECT_EQ(seen.load(), (1u << ran) - 1) << "work(0) to work(ran - 1), each once";
    if (left == 2 * kThreads + 2) {
      EXPECT_EQ(ran, kThreads);
    }
  }
}

// The periodic lines of a run whose standard error is no terminal: when their
// thread cannot be started, the run goes on without them.
TEST(ThreadStart, PeriodicLinesWithoutTheirThreadWriteNothingAndEnd) {
  std::FILE *out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  std::atomic<int> asked{0};
  {
    std::function<std::string()> line = [&] {
      ++asked;
      return std::string("a line");
    };
    FailingAllocations failing(0);
    brenvik::driver::PeriodicLines lines(std::chrono::milliseconds(1), std::move(line), out);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(asked.load(), 0);
  EXPECT_EQ(std::ftell(out), 0L);
  std::fclose(out);
}
