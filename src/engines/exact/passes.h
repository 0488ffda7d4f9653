// The limits of the passes that prove a lower bound first (the alignment's
// search in this process, search.cpp's deepen, and over PVM, the exact farm).
//
// A search pruned at the best score known proves, when cut short, no more
// than the lowest figure of its work left, and that stays near the start's
// figure until the subtree of the lowest unit is searched whole, which on a
// hard alignment is never. So passes pruned at rising limits below the best
// score known come first: a pass searches every partial history whose score
// plus bound is at most its limit, so a pass that meets no tree proves that
// the optimum is above its limit.
//
// The limits: the partial histories a pass explores grow about exponentially
// with its limit, and each limit is set so that its pass explores about
// kPassGrowth times the one before, at the growth the last two passes
// measured. The search pruned at the best score follows once it is predicted
// to explore at most kFinalOverPass times the last pass (and, with a
// deadline, to end before it), or once the next limit would reach the best
// score. The last pass then explored 1/256 to 4/256 of what that search does,
// and all the passes about 4/3 of that: 0.5 to 2% more work on a search that
// ends. Until the growth can be measured, the step doubles but goes at most
// half way to the best score, so that no pass of unknown cost comes close to
// it. With a deadline, a step is also no longer than one whose pass is
// predicted to end within kTimeUsed of the time left: the last pass ended is
// what the bound at the deadline is, and one cut short would waste its time.
#ifndef BRENVIK_ENGINES_EXACT_PASSES_H
#define BRENVIK_ENGINES_EXACT_PASSES_H

#include <chrono>

namespace brenvik {

class PassSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  // `floor`: no tree scores below it; `best`: a score some tree reaches;
  // `keepWithin`: the margin of the trees kept above the best; `deadline`:
  // when the search must end (max(): never).
  PassSchedule(int floor, int best, int keepWithin, Clock::time_point deadline);

  // Whether a pass comes next (at limit()), rather than the search pruned
  // at the best score.
  bool passNext() const { return !final_ && limit_ < best_; }
  int limit() const { return limit_; }

  // The pass at limit() met no tree at or below it, exploring `own` partial
  // histories of its own (not those that every pass explores alike) in
  // `seconds`; `stopAsked`: the search is asked to stop, so the next pass,
  // cut at once, gives the bound. Chooses what comes next.
  void passEnded(long long own, double seconds, bool stopAsked);

 private:
  int best_;
  int keepWithin_;
  Clock::time_point deadline_;
  int step_;
  int limit_;
  int lastLimit_ = 0;
  long long lastOwn_ = 0;
  bool final_ = false;
};

}  // namespace brenvik

#endif
