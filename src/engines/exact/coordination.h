// What the threads of one exact search share besides the bound: the units
// still to search, the hand-over of work from busy threads to idle ones, the
// explored count and the best score for the progress reports.
#ifndef BRENVIK_ENGINES_EXACT_COORDINATION_H
#define BRENVIK_ENGINES_EXACT_COORDINATION_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "engines/exact/exact.h"
#include "rules/limits.h"

namespace brenvik::exact {

// Lowers `bound` to `score` when the score is lower; any thread may call it.
void lowerTo(std::atomic<int> &bound, int score);

// The queue of units and who reports when. A thread without work says so (it
// is hungry while it waits in takeUnit); a busy one then gives away untried
// work with handOver. Every method may be called from any thread.
class Coordination {
 public:
  // `settings` (its stop flag and progress call) must outlive this.
  Coordination(const ExactSettings &settings, std::vector<ExactUnit> units);

  // The next unit to search, waiting while the queue is empty and some thread
  // still searches (it may hand work over); none when the queue is empty and
  // no thread searches, since nothing more can come. A unit taken must be
  // followed by unitDone.
  std::optional<ExactUnit> takeUnit();
  void unitDone();

  // Puts units at the front of the queue, in their order, for the hungry.
  void handOver(std::vector<ExactUnit> units);

  bool someoneHungry() const { return hungry_.load(std::memory_order_relaxed) > 0; }
  bool stopAsked() const {
    return settings_.stop != nullptr && settings_.stop->load(std::memory_order_relaxed);
  }
  // Units given away by busy threads so far.
  long long handedOver() const;

  // Partial histories explored, for the reports.
  void addExplored(long long count) { explored_.fetch_add(count, std::memory_order_relaxed); }
  // A complete tree of this score was met (the score with the constant).
  void lowerBest(int score) { lowerTo(bestFound_, score); }
  // Calls the progress function when one is set, no other thread is in it
  // and the last call was at least 200 ms ago.
  void maybeReport();

 private:
  const ExactSettings &settings_;
  mutable std::mutex queueLock_;
  std::condition_variable queueChanged_;
  std::deque<ExactUnit> queue_;  // under queueLock_
  int busy_ = 0;                 // threads searching a unit, under queueLock_
  long long handedOver_ = 0;     // under queueLock_
  std::atomic<int> hungry_{0};   // threads waiting for a unit
  std::atomic<long long> explored_{0};
  std::atomic<int> bestFound_{kNoBound};
  std::mutex reporting_;
  std::chrono::steady_clock::time_point lastReport_ = std::chrono::steady_clock::now();
};

}  // namespace brenvik::exact

#endif
