/*
 * Deals out the pieces of an exact search and gathers the trees and scores that come back. The
 * constructor queues what is not yet done; each thread then loops through takePiece, handOver
 * while it searches, and pieceEnded, which passes its trees to keep and counts down the unit's
 * pieces. queueLock_ guards the queue and the counts, keptLock_ the trees, and the two are never
 * held together. finalCheckpoint and takeKept come after the threads have ended.
 */
#include "engines/exact/coordination.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace brenvik::exact {

namespace {

// The heap's order: the lowest figure on top, then the first made.
bool later(const Piece &a, const Piece &b) {
  // The standard heap puts its greatest element on top, so the order is reversed: of figures 7, 5
  // and 5 with seq 0, 1 and 2, seq 1 comes first.
  return std::tie(a.unit.figure, a.seq) > std::tie(b.unit.figure, b.seq);
}

// By score, then by history (position, then half of each reduction).
bool byScore(const ScoredHistory &a, const ScoredHistory &b) {
  if (a.score != b.score) return a.score < b.score;
  return std::lexicographical_compare(
      a.reductions.begin(), a.reductions.end(), b.reductions.begin(), b.reductions.end(),
      [](Reduction x, Reduction y) {
        return std::tie(x.position, x.half) < std::tie(y.position, y.half);
      });
}

}  // namespace

void lowerTo(std::atomic<int> &bound, int score) {
  int seen = bound.load(std::memory_order_relaxed);
  // A failed exchange reloads `seen`: when 110 is to replace 120 and another thread stores 105
  // first, the loop ends and 105 stays.
  while (score < seen && !bound.compare_exchange_weak(seen, score, std::memory_order_relaxed)) {
  }
}

Coordination::Coordination(const ExactSettings &settings, std::vector<ExactUnit> split,
                           std::vector<char> done, std::vector<Piece> left, int threads, int bound,
                           long long explored)
    : settings_(settings),
      split_(std::move(split)),
      live_(split_.size(), 0),
      done_(std::move(done)),
      cut_(split_.size(), 0),
      frontier_(new std::atomic<int>[static_cast<std::size_t>(std::max(threads, 1))]),
      threads_(std::max(threads, 1)),
      bound_(bound),
      explored_(explored),
      lastReport_(std::chrono::steady_clock::now()),
      lastCheckpoint_(lastReport_) {
  done_.resize(split_.size(), 0);
  for (int t = 0; t < threads_; ++t) frontier_[static_cast<std::size_t>(t)].store(kNoBound);
  // Parts go in before whole units, so that live_ shows the loop below which units their parts
  // already cover. A part's root must be an index of split_.
  for (Piece &part : left) {
    ++live_[part.root];
    push(std::move(part));
  }
  for (std::size_t k = 0; k < split_.size(); ++k) {
    if (done_[k] != 0) {
      ++doneCount_;
    } else if (live_[k] == 0) {
      push(Piece{split_[k], k, true, 0});
      live_[k] = 1;
    }
  }
}

void Coordination::push(Piece piece) {
  piece.seq = nextSeq_++;
  queue_.push_back(std::move(piece));
  std::push_heap(queue_.begin(), queue_.end(), later);
}

bool stopAsked(const ExactSettings &settings) {
  if (settings.stop != nullptr && settings.stop->load(std::memory_order_relaxed)) return true;
  return settings.deadline != std::chrono::steady_clock::time_point::max() &&
         std::chrono::steady_clock::now() >= settings.deadline;
}

void Coordination::fail() {
  // A waiter in takePiece holds this lock from its test until it sleeps, so the notify cannot fall
  // between the two and be lost.
  std::lock_guard<std::mutex> lock(queueLock_);
  failed_.store(true);
  queueChanged_.notify_all();
}

std::optional<Piece> Coordination::takePiece(int thread) {
  std::unique_lock<std::mutex> lock(queueLock_);
  // Only a thread with a piece hands parts over, so an empty queue with busy_ at 0 means that
  // nothing more can come.
  while (queue_.empty() && busy_ > 0 && !stopAsked()) {
    ++hungry_;
    queueChanged_.wait(lock);
    --hungry_;
  }
  if (queue_.empty() || stopAsked()) return std::nullopt;
  std::pop_heap(queue_.begin(), queue_.end(), later);
  Piece piece = std::move(queue_.back());
  queue_.pop_back();
  // Under the lock: the piece is never out of the queue and out of every
  // thread's frontier at once, for lowerBound.
  publishFrontier(thread, piece.unit.figure);
  ++busy_;
  return piece;
}

void Coordination::pieceEnded(int thread, const Piece &piece, std::vector<ScoredHistory> kept,
                              bool complete, std::vector<ExactUnit> left, int leftBound) {
  // Comes before the frontier is cleared and the unit marked done, so that lowerBound does not
  // miss these scores and a snapshot does not list the unit as done before its trees have joined.
  keep(std::move(kept));
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    --busy_;
    // A piece cut short keeps its thread's frontier for the final bound.
    publishFrontier(thread, complete ? kNoBound : leftBound);
    for (ExactUnit &part : left) left_.push_back(Piece{std::move(part), piece.root, false, 0});
    if (piece.root < split_.size()) {
      // One piece cut short keeps the unit from being done, however its other pieces end.
      if (!complete) cut_[piece.root] = 1;
      if (--live_[piece.root] == 0 && cut_[piece.root] == 0) {
        done_[piece.root] = 1;
        ++doneCount_;
      }
    }
  }
  queueChanged_.notify_all();
}

// Must come before pieceEnded for `from`, whose own count keeps the unit open meanwhile: a unit at
// 1 that gives 2 parts stands at 3, and is done once all three have ended complete.
void Coordination::handOver(const Piece &from, std::vector<ExactUnit> parts) {
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    for (ExactUnit &part : parts) {
      push(Piece{std::move(part), from.root, false, 0});
      if (from.root < split_.size()) ++live_[from.root];
      ++handedOver_;
    }
  }
  queueChanged_.notify_all();
}

void Coordination::keep(std::vector<ScoredHistory> trees) {
  if (trees.empty()) return;
  int lowest = kNoBound;
  for (const ScoredHistory &t : trees) lowest = std::min(lowest, t.score);
  lowerBest(lowest);
  std::lock_guard<std::mutex> lock(keptLock_);
  kept_.insert(kept_.end(), std::make_move_iterator(trees.begin()),
               std::make_move_iterator(trees.end()));
  if (kept_.size() >= filterAt_) {
    filterKept();
    // Grows with what survived, so that a large set of good trees is not filtered at every call:
    // 1000 left give 6096.
    filterAt_ = 2 * kept_.size() + 4096;
  }
}

void Coordination::filterKept() {
  // With a bound of 100 and a margin of 2, a score of 102 stays and 103 goes.
  const long long limit =
      static_cast<long long>(bound_.load(std::memory_order_relaxed)) + settings_.keepWithin;
  std::erase_if(kept_, [limit](const ScoredHistory &h) { return h.score > limit; });
  if (settings_.maxTrees > 0) keptOfCap(kept_, settings_.maxTrees, settings_.nrows);
}

int Coordination::lowerBound() const {
  // With a best of 120, a queue front of 112, frontiers of 109 and kNoBound, no limit and a floor
  // of 100, the result is 109.
  std::lock_guard<std::mutex> lock(queueLock_);
  int low = bestFound_.load(std::memory_order_relaxed);
  if (!queue_.empty()) low = std::min(low, queue_.front().unit.figure);
  for (int t = 0; t < threads_; ++t) {
    low = std::min(low, frontier_[static_cast<std::size_t>(t)].load(std::memory_order_relaxed));
  }
  if (limit_ < kNoBound) low = std::min(low, limit_ + 1);
  return std::max(low, floor_);
}

bool Coordination::finished() const {
  std::lock_guard<std::mutex> lock(queueLock_);
  return doneCount_ == split_.size();
}

long long Coordination::handedOver() const {
  std::lock_guard<std::mutex> lock(queueLock_);
  return handedOver_;
}

void Coordination::maybeReport() {
  if (!settings_.progress) return;
  std::unique_lock<std::mutex> lock(reporting_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  const auto now = std::chrono::steady_clock::now();
  // The best score known: of the trees met, or the one given (some tree
  // reaches it), when lower.
  int best = bestFound_.load(std::memory_order_relaxed);
  if (settings_.initialBound >= 0) best = std::min(best, settings_.initialBound);
  if (best == lastBest_ && now - lastReport_ < std::chrono::milliseconds(200)) return;
  lastReport_ = now;
  lastBest_ = best;
  settings_.progress(explored(), best >= kNoBound ? -1 : best, lowerBound());
}

void Coordination::maybeCheckpoint() {
  if (!settings_.checkpoint) return;
  std::unique_lock<std::mutex> lock(checkpointing_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastCheckpoint_ < settings_.checkpointEvery) return;
  // Set before the call, so the interval runs from start to start.
  lastCheckpoint_ = now;
  settings_.checkpoint(snapshot(false));
}

void Coordination::finalCheckpoint() {
  if (!settings_.checkpoint) return;
  std::lock_guard<std::mutex> lock(checkpointing_);
  settings_.checkpoint(snapshot(true));
}

ExactCheckpoint Coordination::snapshot(bool left) const {
  ExactCheckpoint c;
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    for (std::size_t k = 0; k < split_.size(); ++k) {
      if (done_[k] != 0) c.done.push_back(split_[k]);
    }
    // While threads search, what they have left is theirs alone: the units
    // they have begun are then neither done nor left, and searched again
    // whole by a search that takes this up.
    if (left) {
      for (const Piece &p : left_) c.left.push_back(p.unit);
      for (const Piece &p : queue_) {
        // A whole unit still queued needs no entry: absent from both lists, it is searched from
        // its start.
        if (!p.whole) c.left.push_back(p.unit);
      }
    }
  }
  {
    // Copied after the done list; the reverse order could list a unit as done without its trees.
    std::lock_guard<std::mutex> lock(keptLock_);
    c.kept = kept_;
  }
  int best = kNoBound;
  for (const ScoredHistory &h : c.kept) best = std::min(best, h.score);
  const long long limit = static_cast<long long>(best) + settings_.keepWithin;
  std::erase_if(c.kept, [limit](const ScoredHistory &h) { return h.score > limit; });
  // unique drops only neighbours, so equal histories must be sorted together first.
  std::sort(c.kept.begin(), c.kept.end(), byScore);
  c.kept.erase(std::unique(c.kept.begin(), c.kept.end(),
                           [](const ScoredHistory &a, const ScoredHistory &b) {
                             return a.reductions == b.reductions;
                           }),
               c.kept.end());
  c.best = best >= kNoBound ? -1 : best;
  // lowerBound locks queueLock_ itself, so it is called only after the block above has released
  // it.
  c.lowerBound = std::min(lowerBound(), best);
  c.explored = explored();
  return c;
}

UnitResult Coordination::takeKept() {
  std::lock_guard<std::mutex> lock(keptLock_);
  // keep filters only at its threshold, so trees from before the bound last fell may still be
  // here.
  filterKept();
  UnitResult r;
  r.kept = std::move(kept_);
  kept_.clear();
  return r;
}

}  // namespace brenvik::exact
