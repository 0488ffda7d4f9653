// What the threads of one exact search share: the best score known (the
// bound they prune with), the pieces still to search (units of the split and
// the parts busy threads give to idle ones, lowest figure first), which units
// of the split are done, the trees kept by the pieces ended, the lower bound
// of the work left, and the progress reports and checkpoints.
#ifndef BRENVIK_ENGINES_EXACT_COORDINATION_H
#define BRENVIK_ENGINES_EXACT_COORDINATION_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engines/exact/exact.h"
#include "rules/limits.h"

namespace brenvik::exact {

// Lowers `bound` to `score` when the score is lower; any thread may call it.
void lowerTo(std::atomic<int> &bound, int score);

// True once the settings' stop flag is set or their deadline has passed.
bool stopAsked(const ExactSettings &settings);

// A piece of the search for one thread: a unit of the split, or a part of
// one that a busy thread gave away.
struct Piece {
  ExactUnit unit;         // its figure with the constant columns
  std::size_t root = 0;   // the unit of the split it is part of
  bool whole = false;     // it is that unit itself
  std::uint64_t seq = 0;  // pieces of equal figure are taken in this order
};

// Every method may be called from any thread; `thread` is the caller's
// number, 0 to threads - 1. Scores and figures include the constant columns.
class Coordination {
 public:
  // `settings` (its stop flag, deadline, progress and checkpoint calls) must
  // outlive this. `split` are the units of the search, in order; those whose
  // flag in `done` is set are searched already and left out, and those with
  // parts in `left` (each with its root) are searched as those parts. `bound`
  // is a score some tree reaches (kNoBound: none); `explored` what an
  // earlier search of this one explored.
  Coordination(const ExactSettings &settings, std::vector<ExactUnit> split, std::vector<char> done,
               std::vector<Piece> left, int threads, int bound, long long explored);

  // The next piece, the lowest figure first, waiting while there is none and
  // some thread still searches (it may give work away); none when nothing
  // more can come, or when the search is to stop. A piece taken must be
  // followed by pieceEnded.
  std::optional<Piece> takePiece(int thread);
  // The piece is ended: its trees join those kept. `complete` is false when
  // it was cut short; `left` are then the parts it had not searched, with
  // their figures, and `leftBound` their lowest figure.
  void pieceEnded(int thread, const Piece &piece, std::vector<ScoredHistory> kept, bool complete,
                  std::vector<ExactUnit> left, int leftBound);
  // Parts of `from`'s piece (their figures set) that the hungry may take.
  void handOver(const Piece &from, std::vector<ExactUnit> parts);
  // The lowest figure of what the thread has left of its piece; it only
  // rises while the piece lasts.
  void publishFrontier(int thread, int figure) {
    frontier_[static_cast<std::size_t>(thread)].store(figure, std::memory_order_relaxed);
  }

  bool someoneHungry() const { return hungry_.load(std::memory_order_relaxed) > 0; }
  // The stop flag, the deadline, or a thread that failed (fail).
  bool stopAsked() const {
    return failed_.load(std::memory_order_relaxed) || exact::stopAsked(settings_);
  }
  // A thread's search failed (memory ran out): the others stop soon, as at a
  // stop flag, and the failure goes on to the caller.
  void fail();

  // The best score known: lowered by every tree met and read by every
  // thread's pruning.
  std::atomic<int> &bound() { return bound_; }
  // Trees met outside the threads' pieces (a tree some search made, the
  // trees of a checkpoint taken up).
  void keep(std::vector<ScoredHistory> trees);
  // A complete tree of this score was met.
  void lowerBest(int score) {
    lowerTo(bestFound_, score);
    lowerTo(bound_, score);
  }
  void addExplored(long long count) { explored_.fetch_add(count, std::memory_order_relaxed); }

  // What is known beyond this search, set before its threads start: no tree
  // scores below `floor` (an earlier search proved it), and every state whose
  // figure passes `limit` is pruned though no tree is known that low (a pass
  // that proves a bound: kNoBound for none), so what was pruned may hold
  // trees of limit + 1.
  void setKnown(int floor, int limit) {
    floor_ = floor;
    limit_ = limit;
  }
  // No tree scores below it: the lowest of the best tree met, the figures of
  // the pieces queued and of what each thread has left, and limit + 1; at
  // least the floor.
  int lowerBound() const;
  // Whether every unit of the split is done.
  bool finished() const;
  long long handedOver() const;
  long long explored() const { return explored_.load(std::memory_order_relaxed); }

  // Calls the progress function when one is set and no other thread is in
  // it, if the last call was 200 ms ago or more or a better tree was met
  // since.
  void maybeReport();
  // Calls the checkpoint function when one is set, no other thread is in it
  // and checkpointEvery has passed since the last call.
  void maybeCheckpoint();
  // Once the threads have ended a search cut short: calls it with what is
  // done and what is left of the units begun.
  void finalCheckpoint();

  // The trees kept, once the threads have ended: those within the margin of
  // the best.
  UnitResult takeKept();

 private:
  // The units done, the trees kept and the bound; with `left`, the parts of
  // the units begun (only once the threads have ended).
  ExactCheckpoint snapshot(bool left) const;
  void filterKept();  // under keptLock_
  void push(Piece piece);

  const ExactSettings &settings_;
  std::vector<ExactUnit> split_;

  mutable std::mutex queueLock_;
  std::condition_variable queueChanged_;
  std::vector<Piece> queue_;      // a heap, lowest figure on top; under queueLock_
  std::vector<int> live_;         // per unit of the split: its pieces queued or searched
  std::vector<char> done_, cut_;  // per unit of the split: done, or a piece cut short
  std::vector<Piece> left_;       // the parts pieces cut short left; under queueLock_
  std::size_t doneCount_ = 0;     // under queueLock_, as the three above
  std::uint64_t nextSeq_ = 0;     // under queueLock_
  int busy_ = 0;                  // threads searching a piece, under queueLock_
  long long handedOver_ = 0;      // under queueLock_
  std::unique_ptr<std::atomic<int>[]> frontier_;  // per thread; kNoBound when it holds nothing
  int threads_;
  std::atomic<int> hungry_{0};  // threads waiting for a piece
  std::atomic<bool> failed_{false};

  std::atomic<int> bound_;
  std::atomic<int> bestFound_{kNoBound};
  int floor_ = 0, limit_ = kNoBound;  // setKnown
  std::atomic<long long> explored_;

  mutable std::mutex keptLock_;
  std::vector<ScoredHistory> kept_;  // under keptLock_
  std::size_t filterAt_ = 4096;      // under keptLock_

  std::mutex reporting_, checkpointing_;
  std::chrono::steady_clock::time_point lastReport_, lastCheckpoint_;
  int lastBest_ = kNoBound;  // under reporting_
};

}  // namespace brenvik::exact

#endif
