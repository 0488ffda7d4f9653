// What every thread of one heuristic search reads: the packed alignment,
// the rows over its informative columns (from which reweighted copies are
// made), and the shared state of the search: the rounds handed out, the
// best score met, the count of trees scored, stop and deadline, progress.
#ifndef BRENVIK_ENGINES_HEURISTIC_PROBLEM_H
#define BRENVIK_ENGINES_HEURISTIC_PROBLEM_H

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "engines/heuristic/columns.h"
#include "engines/heuristic/heuristic.h"
#include "engines/planes/packed_alignment.h"
#include "engines/random/generators.h"

namespace brenvik::heuristic {

// The share of the informative columns that a ratchet step upweights (each
// drawn column counts twice more; draws may repeat).
inline constexpr double kRatchetShare = 0.25;

struct Problem {
  int n;
  planes::PackedAlignment packed;
  Columns columns;                       // the view of `packed`
  std::vector<std::string> informative;  // each row over packed.kept.columns only
  int extraColumns;                      // columns a reweighted copy adds
  int maxNodeWords;                      // words of a node's sets, reweighted copies included
  FitchPath path;                        // the kernels asked for

  explicit Problem(const HeuristicSettings &s);
};

// A copy of the problem's informative columns with `extraColumns` of them,
// drawn at random, counted twice: each row's planes of the packed alignment,
// then those of the columns drawn (packed on their own; the padding of the
// last block of the first never scores).
class Reweighted {
 public:
  Reweighted(const Problem &problem, Xoshiro256StarStar &random);
  const Columns &columns() const { return columns_; }

 private:
  planes::PackedAlignment drawn_;
  planes::AlignedWords leaves_;
  Columns columns_;
};

// The state that the threads of one search share. Every member function may
// be called from any thread.
class Shared {
 public:
  Shared(const HeuristicSettings &settings, int constant, int rounds);

  // The next round to do, or -1 when every one is handed out or the search
  // is halted (round 0 is handed out even then).
  int nextRound();
  void roundDone() { roundsDone_.fetch_add(1, std::memory_order_relaxed); }
  int roundsDone() const { return roundsDone_.load(std::memory_order_relaxed); }
  int rounds() const { return rounds_; }

  // True once stop was asked or the deadline passed (and from then on).
  bool halted();

  // A tree of this score (changes over the informative columns) was met.
  void lowerBest(int score);
  // Trees scored since the last call; reports progress when it is due.
  void addScored(long long trees);
  long long scored() const { return scored_.load(std::memory_order_relaxed); }

 private:
  void maybeReport();

  const HeuristicSettings &settings_;
  int constant_;
  int rounds_;
  std::atomic<int> next_{0};
  std::atomic<int> roundsDone_{0};
  std::atomic<bool> halted_{false};
  std::atomic<int> best_;
  std::atomic<long long> scored_{0};
  std::mutex reporting_;
  std::chrono::steady_clock::time_point lastReport_;
};

}  // namespace brenvik::heuristic

#endif
