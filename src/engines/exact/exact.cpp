#include "engines/exact/exact.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engines/planes/packed_alignment.h"
#include "tree/model/canonical.h"

namespace brenvik {

namespace {

using planes::AlignedWords;
using planes::KernelTable;

void checkSettings(const ExactSettings &s) {
  planes::checkShape("the exact search", s.rows, s.nrows, 1, s.ncols);
  if (s.threads < 1) throw std::invalid_argument("the thread count must be at least 1");
  if (s.keepWithin < 0 || s.keepWithin > kMaxKeepWithin) {
    throw std::invalid_argument("the margin of kept trees must be 0 to " +
                                std::to_string(kMaxKeepWithin));
  }
  if (s.initialBound < -1 || s.initialBound > kMaxScore) {
    throw std::invalid_argument("the initial bound must be a score, or -1");
  }
  planes::checkScorableRows(s.rows, s.nrows, s.ncols);
}

// What every thread of one search reads: the packed alignment and the
// choices of the settings.
struct Problem : planes::PackedAlignment {
  bool prune;
  int keepWithin;

  explicit Problem(const ExactSettings &s)
      : PackedAlignment(s.rows, s.nrows, s.ncols, s.path),
        prune(s.mode == ExactMode::Prune),
        keepWithin(s.keepWithin) {}
};

// What the threads of one search share besides the bound: the units still to
// search, the explored count for the progress reports, and who reports when.
// A thread without work says so (hungry); a busy one then gives away the
// untried reductions of the shallowest depth it has some at, as units.
struct Coordination {
  const ExactSettings *settings = nullptr;
  std::mutex queueLock;
  std::condition_variable queueChanged;
  std::deque<ExactUnit> queue;
  int busy = 0;                // threads searching a unit
  std::atomic<int> hungry{0};  // threads waiting for a unit
  long long handedOver = 0;    // units given away by busy threads
  std::atomic<long long> explored{0};
  std::atomic<int> bestFound{kNoBound};
  std::mutex reporting;
  std::chrono::steady_clock::time_point lastReport = std::chrono::steady_clock::now();

  void lowerBest(int score) {
    int seen = bestFound.load(std::memory_order_relaxed);
    while (score < seen &&
           !bestFound.compare_exchange_weak(seen, score, std::memory_order_relaxed)) {
    }
  }

  void maybeReport() {
    if (!settings->progress) return;
    std::unique_lock<std::mutex> lock(reporting, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastReport < std::chrono::milliseconds(200)) return;
    lastReport = now;
    const int best = bestFound.load(std::memory_order_relaxed);
    settings->progress(explored.load(std::memory_order_relaxed), best >= kNoBound ? -1 : best);
  }
};

void lowerShared(std::atomic<int> *shared, int score) {
  if (shared == nullptr) return;
  int seen = shared->load(std::memory_order_relaxed);
  while (score < seen && !shared->compare_exchange_weak(seen, score, std::memory_order_relaxed)) {
  }
}

int candidateCapacity(int n) {
  int count = 0;
  for (int k = 1; 2 * k <= n; ++k) count += n - 2 * k + 1;
  return std::max(count, 1);
}

// One thread's search: the state of every depth of the current history in
// preallocated buffers. Node ids: the leaf at position p is p, the internal
// node in stack slot j is n + j. A history that has made j internal nodes
// puts the next ones in slots j, j+1, ...: every node of the current state
// stays where it was made while the search is below it.
class Worker {
 public:
  Worker(const Problem &problem, Coordination *coordination)
      : pr_(problem),
        coord_(coordination),
        n_(problem.n),
        ids_(static_cast<std::size_t>(2 * n_ - 1)),
        candCap_(candidateCapacity(n_)),
        store_(static_cast<std::size_t>(n_) * static_cast<std::size_t>(problem.nodeWords)),
        pairs_(static_cast<std::size_t>(ids_) * ids_, 0),
        nodeIds_(static_cast<std::size_t>(n_ + 1) * n_),
        made_(static_cast<std::size_t>(n_ + 1) * n_),
        counts_(static_cast<std::size_t>(n_ + 1)),
        scores_(static_cast<std::size_t>(n_ + 1)),
        cands_(static_cast<std::size_t>(n_ + 1) * candCap_),
        firstMax_(static_cast<std::size_t>(n_ + 1)),
        path_(static_cast<std::size_t>(n_ + 1)),
        nodePtrs_(static_cast<std::size_t>(n_)),
        next_(static_cast<std::size_t>(n_ + 1)),
        end_(static_cast<std::size_t>(n_ + 1)),
        suffix_(static_cast<std::size_t>(n_ + 1) * problem.blocks * planes::kHitWords),
        prefix_(static_cast<std::size_t>(problem.blocks) * planes::kHitWords),
        firsts_(static_cast<std::size_t>(n_)),
        seconds_(static_cast<std::size_t>(n_)) {}

  // Searches every tree below the unit.
  UnitResult run(const ExactUnit &unit, int bound, std::atomic<int> *shared) {
    begin(bound, shared);
    searchFrom(unit);
    return finish();
  }

  // A search of units one after another, their trees kept together.
  void begin(int bound, std::atomic<int> *shared) {
    result_ = UnitResult{};
    best_ = kNoBound;
    initial_ = bound < 0 ? kNoBound : bound - pr_.constant;
    shared_ = shared;
    stopped_ = false;
    filterAt_ = 1024;
  }
  void searchFrom(const ExactUnit &unit) {
    const int d = replay(unit);
    startDepth_ = d;
    if (pr_.prune && counts_[static_cast<std::size_t>(d)] >= 4) allPairs(d);
    visit(d, true, -1);
    flushExplored();
  }
  void markUnfinished() { stopped_ = true; }
  UnitResult finish() {
    filterKept();
    result_.best = best_ >= kNoBound ? -1 : best_ + pr_.constant;
    result_.finished = !stopped_;
    return std::move(result_);
  }

  // The score and remaining bound of the unit's state.
  UnitState state(const ExactUnit &unit) {
    const int d = replay(unit);
    const int m = counts_[static_cast<std::size_t>(d)];
    return UnitState{scores_[static_cast<std::size_t>(d)] + pr_.constant, boundOf(d, INT_MAX), m};
  }

  // The accepted reductions of the unit's state with their costs, cheapest
  // first (ties by half-length, then position).
  struct Extension {
    Reduction reduction;
    int cost;  // its changes
    int lb;    // the bound of what is left after it
  };
  std::vector<Extension> extensions(const ExactUnit &unit) {
    const int d = replay(unit);
    std::vector<Extension> out;
    if (counts_[static_cast<std::size_t>(d)] < 2) return out;
    allPairs(d);
    const int count = candidates(d, kNoBound, Order::CostAndBound);
    const Candidate *c = &cands_[static_cast<std::size_t>(d) * candCap_];
    for (int j = 0; j < count; ++j) {
      const Reduction r{static_cast<std::uint8_t>(c[j].key & 0xff),
                        static_cast<std::uint8_t>((c[j].key >> 8) & 0xff)};
      out.push_back(Extension{r, c[j].cost, c[j].lb});
    }
    return out;
  }

  // The score of one tree made by always taking the cheapest reduction: a
  // bound that some tree reaches.
  int greedyScore() {
    int d = replay(ExactUnit{});
    allPairs(d);
    while (counts_[static_cast<std::size_t>(d)] > 1) {
      // The cheapest by cost and bound of what is left.
      const int count = candidates(d, kNoBound, Order::CostAndBound);
      const std::uint64_t c = cands_[static_cast<std::size_t>(d) * candCap_].key;
      (void)count;
      apply(d, static_cast<int>(c & 0xff), static_cast<int>((c >> 8) & 0xff));
      ++d;
      newPairs(d);
    }
    return scores_[static_cast<std::size_t>(d)] + pr_.constant;
  }

 private:
  const std::uint64_t *setOf(int id) const {
    const std::uint64_t *base = id < n_ ? pr_.leaves.data() : store_.data();
    const int at = id < n_ ? id : id - n_;
    return base + static_cast<std::size_t>(at) * pr_.nodeWords;
  }
  int *idsAt(int d) { return &nodeIds_[static_cast<std::size_t>(d) * n_]; }
  int *madeAt(int d) { return &made_[static_cast<std::size_t>(d) * n_]; }
  int &pairCost(int a, int b) { return pairs_[static_cast<std::size_t>(a) * ids_ + b]; }

  // The best score known to this search: its own, the one it was given, the
  // shared one (scores without the constant, as inside the search).
  int bestKnown() const {
    int b = std::min(best_, initial_);
    if (shared_ != nullptr) {
      const int v = shared_->load(std::memory_order_relaxed);
      if (v < kNoBound) b = std::min(b, v - pr_.constant);
    }
    return b;
  }
  // Scores above this are not kept.
  int keepLimit() const {
    return static_cast<int>(
        std::min<long long>(kNoBound, static_cast<long long>(bestKnown()) + pr_.keepWithin));
  }
  // Partial histories whose score plus bound pass this are pruned.
  int pruneLimit() const { return pr_.prune ? keepLimit() : kNoBound; }

  // Sets depth 0 to the observed copies and applies the unit's reductions;
  // returns the depth reached.
  int replay(const ExactUnit &unit) {
    counts_[0] = n_;
    scores_[0] = 0;
    for (int p = 0; p < n_; ++p) {
      idsAt(0)[p] = p;
      madeAt(0)[p] = 0;
    }
    int d = 0;
    for (const Reduction &r : unit.reductions) {
      const int m = counts_[static_cast<std::size_t>(d)];
      if (r.half < 1 || r.position + 2 * r.half > m) {
        throw std::invalid_argument("reduction " + std::to_string(d + 1) +
                                    " of the unit lies outside its " + std::to_string(m) +
                                    " nodes");
      }
      if (!accepted(d, r.position, r.half)) {
        throw std::invalid_argument("reduction " + std::to_string(d + 1) +
                                    " of the unit is not the canonical one of its tree");
      }
      apply(d, r.position, r.half);
      ++d;
    }
    return d;
  }

  // A node right of the block was made after every node in it: the same tree
  // has a history that reduces this block later.
  bool accepted(int d, int p, int k) {
    const int m = counts_[static_cast<std::size_t>(d)];
    const int *made = madeAt(d);
    int inside = 0, right = -1;
    for (int i = p; i < p + 2 * k; ++i) inside = std::max(inside, made[i]);
    for (int i = p + 2 * k; i < m; ++i) right = std::max(right, made[i]);
    return right <= inside;
  }

  // Depth d+1 from depth d by the reduction (p, k), its new sets computed.
  void apply(int d, int p, int k) {
    const int m = counts_[static_cast<std::size_t>(d)];
    const int *ids = idsAt(d), *made = madeAt(d);
    int *cids = idsAt(d + 1), *cmade = madeAt(d + 1);
    const int firstSlot = n_ - m;
    for (int i = 0; i < p; ++i) {
      cids[i] = ids[i];
      cmade[i] = made[i];
    }
    int cost = 0;
    for (int i = 0; i < k; ++i) {
      const int slot = firstSlot + i;
      cost += pr_.kernels->join(setOf(ids[p + i]), setOf(ids[p + k + i]),
                                store_.data() + static_cast<std::size_t>(slot) * pr_.nodeWords,
                                pr_.blocks);
      cids[p + i] = n_ + slot;
      cmade[p + i] = d + 1;
    }
    for (int i = p + 2 * k; i < m; ++i) {
      cids[i - k] = ids[i];
      cmade[i - k] = made[i];
    }
    counts_[static_cast<std::size_t>(d) + 1] = m - k;
    scores_[static_cast<std::size_t>(d) + 1] = scores_[static_cast<std::size_t>(d)] + cost;
    path_[static_cast<std::size_t>(d)] =
        Reduction{static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(k)};
  }

  int boundOf(int d, int limit) {
    const int m = counts_[static_cast<std::size_t>(d)];
    const int *ids = idsAt(d);
    for (int i = 0; i < m; ++i) nodePtrs_[static_cast<std::size_t>(i)] = setOf(ids[i]);
    return pr_.kernels->bound(nodePtrs_.data(), m, pr_.blocks, limit);
  }

  void allPairs(int d) {
    const int m = counts_[static_cast<std::size_t>(d)];
    const int *ids = idsAt(d);
    for (int i = 0; i < m; ++i) {
      for (int j = i + 1; j < m; ++j) setPair(ids[i], ids[j]);
    }
  }

  // The pair costs of the nodes made at depth d with every node of depth d;
  // those of older nodes were set when the later of the two was made.
  void newPairs(int d) {
    const int m = counts_[static_cast<std::size_t>(d)];
    const int *ids = idsAt(d), *made = madeAt(d);
    for (int i = 0; i < m; ++i) {
      if (made[i] != d) continue;
      for (int j = 0; j < m; ++j) {
        if (j != i && (made[j] != d || j > i)) setPair(ids[i], ids[j]);
      }
    }
  }

  void setPair(int a, int b) {
    const int c = pr_.kernels->joinCost(setOf(a), setOf(b), pr_.blocks, INT_MAX);
    pairCost(a, b) = c;
    pairCost(b, a) = c;
  }

  enum class Order { None, Cost, CostAndBound };

  // Fills depth d's accepted reductions, those whose cost (with `order`
  // CostAndBound: cost plus the bound of their result) passes `limit` left
  // out, sorted by that figure unless `order` is None, ties by half-length
  // then position. The costs come from the pair costs.
  int candidates(int d, int limit, Order order) {
    const int m = counts_[static_cast<std::size_t>(d)];
    const int *ids = idsAt(d), *made = madeAt(d);
    // firstMax[p]: the first position at or after p holding the latest-made
    // node of p..m-1. A block at p is accepted exactly when it holds it.
    int *firstMax = firstMax_.data();
    int latest = -1;
    for (int p = m - 1; p >= 0; --p) {
      if (made[p] >= latest) {
        latest = made[p];
        firstMax[p] = p;
      } else {
        firstMax[p] = firstMax[p + 1];
      }
    }
    const bool bounded = order == Order::CostAndBound;
    const std::size_t hitStride = static_cast<std::size_t>(pr_.blocks) * planes::kHitWords;
    if (bounded) {
      for (int i = 0; i < m; ++i) nodePtrs_[static_cast<std::size_t>(i)] = setOf(ids[i]);
      pr_.kernels->suffixes(nodePtrs_.data(), m, pr_.blocks, suffix_.data());
      std::fill(prefix_.data(), prefix_.data() + hitStride, ~0ULL);
    }
    Candidate *out = &cands_[static_cast<std::size_t>(d) * candCap_];
    int count = 0;
    for (int p = 0; p + 2 <= m; ++p) {
      for (int k = 1; p + 2 * k <= m; ++k) {
        if (firstMax[p] >= p + 2 * k) continue;
        int cost = 0, lb = 0;
        if (order != Order::None) {
          for (int i = 0; i < k; ++i) cost += pairCost(ids[p + i], ids[p + k + i]);
          if (cost > limit) continue;
        }
        if (bounded && m - k >= 3) {
          for (int i = 0; i < k; ++i) {
            firsts_[static_cast<std::size_t>(i)] = setOf(ids[p + i]);
            seconds_[static_cast<std::size_t>(i)] = setOf(ids[p + k + i]);
          }
          lb =
              pr_.kernels->childBound(prefix_.data(), suffix_.data() + (p + 2 * k) * hitStride,
                                      firsts_.data(), seconds_.data(), k, pr_.blocks, limit - cost);
          if (cost + lb > limit) continue;
        }
        const auto figure = static_cast<std::uint64_t>(cost + lb);
        out[count++] = Candidate{
            figure << 16 | static_cast<std::uint64_t>(k) << 8 | static_cast<std::uint64_t>(p), cost,
            lb};
      }
      if (bounded)
        pr_.kernels->extend(prefix_.data(), nodePtrs_[static_cast<std::size_t>(p)], pr_.blocks);
    }
    if (order != Order::None) {
      std::sort(out, out + count,
                [](const Candidate &x, const Candidate &y) { return x.key < y.key; });
    }
    return count;
  }

  // Visits depth d; `lb`, when not negative, is the bound of what is left,
  // already known.
  void visit(int d, bool pairsReady, int lb) {
    if (stopped_) return;
    if ((++explored_ & 1023) == 0) poll();
    const int m = counts_[static_cast<std::size_t>(d)];
    const int s = scores_[static_cast<std::size_t>(d)];
    const int *ids = idsAt(d);
    if (m == 1) {
      ++result_.completeTrees;
      record(d, s);
      return;
    }
    if (m == 2) {
      ++result_.completeTrees;
      const int c =
          pr_.kernels->joinCost(setOf(ids[0]), setOf(ids[1]), pr_.blocks, keepLimit() - s);
      path_[static_cast<std::size_t>(d)] = Reduction{0, 1};
      record(d + 1, s + c);
      return;
    }
    if (m == 3) {
      lastOfThree(d);
      return;
    }
    if (pr_.prune) {
      const int limit = pruneLimit() - s;
      if (lb < 0) lb = boundOf(d, limit);
      if (lb > limit) return;
      if (!pairsReady) newPairs(d);
    }
    const int count =
        candidates(d, pruneLimit() - s, pr_.prune ? Order::CostAndBound : Order::None);
    const Candidate *c = &cands_[static_cast<std::size_t>(d) * candCap_];
    // The loop's place and end live in the depth's slots: a thread without
    // work may be given the untried ones (donate shortens the end).
    int &j = next_[static_cast<std::size_t>(d)];
    int &end = end_[static_cast<std::size_t>(d)];
    depth_ = d;
    for (j = 0, end = count; j < end && !stopped_; ++j) {
      // Sorted: once one passes the limit, every later one does.
      if (pr_.prune && static_cast<int>(c[j].key >> 16) > pruneLimit() - s) break;
      const int p = static_cast<int>(c[j].key & 0xff), k = static_cast<int>((c[j].key >> 8) & 0xff);
      if (m == 4 && k == 2) {
        lastOfFour(d);
        continue;
      }
      apply(d, p, k);
      visit(d + 1, false, pr_.prune ? c[j].lb : -1);
      depth_ = d;
    }
    end = 0;
  }

  // Gives the untried reductions of the shallowest depth that has some to
  // the threads waiting, as units.
  void donate() {
    for (int d = startDepth_; d <= depth_; ++d) {
      const int from = next_[static_cast<std::size_t>(d)] + 1;
      int to = end_[static_cast<std::size_t>(d)];
      const Candidate *c = &cands_[static_cast<std::size_t>(d) * candCap_];
      // Those past the limit would be pruned at once: not worth a unit.
      const int limit = pruneLimit() - scores_[static_cast<std::size_t>(d)];
      while (pr_.prune && to > from && static_cast<int>(c[to - 1].key >> 16) > limit) --to;
      if (from >= to) continue;
      {
        std::lock_guard<std::mutex> lock(coord_->queueLock);
        for (int j = to - 1; j >= from; --j) {
          ExactUnit unit{std::vector<Reduction>(path_.begin(), path_.begin() + d)};
          unit.reductions.push_back(Reduction{static_cast<std::uint8_t>(c[j].key & 0xff),
                                              static_cast<std::uint8_t>((c[j].key >> 8) & 0xff)});
          coord_->queue.push_front(std::move(unit));
          ++coord_->handedOver;
        }
      }
      end_[static_cast<std::size_t>(d)] = from;
      coord_->queueChanged.notify_all();
      return;
    }
  }

  // Both trees over the three nodes of depth d, their joins never stored.
  void lastOfThree(int d) {
    const int s = scores_[static_cast<std::size_t>(d)];
    const int *ids = idsAt(d), *made = madeAt(d);
    // (0,1) leaves node 2 right of its block: accepted unless node 2 is the
    // latest made; (1,1) is always accepted.
    const bool leftAccepted = made[2] <= std::max(made[0], made[1]);
    int costs[2];
    pr_.kernels->lastOfThree(setOf(ids[0]), setOf(ids[1]), setOf(ids[2]), pr_.blocks,
                             keepLimit() - s, costs);
    path_[static_cast<std::size_t>(d) + 1] = Reduction{0, 1};
    if (leftAccepted) {
      ++result_.completeTrees;
      path_[static_cast<std::size_t>(d)] = Reduction{0, 1};
      record(d + 2, s + costs[0]);
    }
    ++result_.completeTrees;
    path_[static_cast<std::size_t>(d)] = Reduction{1, 1};
    record(d + 2, s + costs[1]);
  }

  // The tree ((0,2),(1,3)) over the four nodes of depth d.
  void lastOfFour(int d) {
    const int s = scores_[static_cast<std::size_t>(d)];
    const int *ids = idsAt(d);
    ++result_.completeTrees;
    const int c = pr_.kernels->lastOfFour(setOf(ids[0]), setOf(ids[1]), setOf(ids[2]),
                                          setOf(ids[3]), pr_.blocks, keepLimit() - s);
    path_[static_cast<std::size_t>(d)] = Reduction{0, 2};
    path_[static_cast<std::size_t>(d) + 1] = Reduction{0, 1};
    record(d + 2, s + c);
  }

  // A complete history of `length` reductions with its score.
  void record(int length, int score) {
    if (score > keepLimit()) return;
    if (score < best_) {
      best_ = score;
      lowerShared(shared_, score + pr_.constant);
      if (coord_ != nullptr) coord_->lowerBest(score + pr_.constant);
    }
    result_.kept.push_back(ScoredHistory{
        score + pr_.constant, std::vector<Reduction>(path_.begin(), path_.begin() + length)});
    if (result_.kept.size() >= filterAt_) {
      filterKept();
      filterAt_ = 2 * result_.kept.size() + 1024;
    }
  }

  void filterKept() {
    const int limit = keepLimit() + pr_.constant;
    std::erase_if(result_.kept, [limit](const ScoredHistory &h) { return h.score > limit; });
  }

  void poll() {
    if (coord_ != nullptr && coord_->settings->stop != nullptr &&
        coord_->settings->stop->load(std::memory_order_relaxed)) {
      stopped_ = true;
    }
    if (coord_ != nullptr && coord_->hungry.load(std::memory_order_relaxed) > 0) donate();
    if (explored_ >= 16384) {
      flushExplored();
      if (coord_ != nullptr) coord_->maybeReport();
    }
  }

  void flushExplored() {
    result_.explored += explored_;
    if (coord_ != nullptr) coord_->explored.fetch_add(explored_, std::memory_order_relaxed);
    explored_ = 0;
  }

  const Problem &pr_;
  Coordination *coord_;
  int n_;
  int ids_;      // node ids: 2n-1
  int candCap_;  // candidates of one depth at most
  AlignedWords store_;
  std::vector<int> pairs_;  // pair costs by node ids
  std::vector<int> nodeIds_, made_;
  std::vector<int> counts_, scores_;
  struct Candidate {
    std::uint64_t key;  // figure << 16 | half-length << 8 | position
    int cost;           // the reduction's changes
    int lb;             // the bound of what is left after it (0 when not computed)
  };
  std::vector<Candidate> cands_;
  std::vector<int> firstMax_;
  std::vector<Reduction> path_;
  std::vector<const std::uint64_t *> nodePtrs_;
  std::vector<int> next_, end_;   // the candidate loop of each depth
  int startDepth_ = 0;            // depth of the unit being searched
  int depth_ = 0;                 // depth of the loop running
  AlignedWords suffix_, prefix_;  // bound accumulators for the candidates of one depth
  std::vector<const std::uint64_t *> firsts_, seconds_;

  UnitResult result_;
  long long explored_ = 0;
  int best_ = kNoBound;
  int initial_ = kNoBound;
  std::atomic<int> *shared_ = nullptr;
  bool stopped_ = false;
  std::size_t filterAt_ = 1024;
};

ExactResult searchOnce(const ExactSettings &settings, const Problem &problem) {
  Coordination coord;
  coord.settings = &settings;
  int bound = settings.initialBound;
  if (problem.prune) {
    Worker greedy(problem, nullptr);
    const int g = greedy.greedyScore();
    bound = bound < 0 ? g : std::min(bound, g);
  }
  const std::size_t wanted =
      settings.threads == 1 ? 1 : static_cast<std::size_t>(4 * settings.threads);
  const std::vector<ExactUnit> units = expandUnits(settings, wanted);
  coord.queue.assign(units.begin(), units.end());
  std::atomic<int> shared{bound < 0 ? kNoBound : bound};
  const int count = settings.threads;
  std::vector<UnitResult> results(static_cast<std::size_t>(count));
  auto work = [&](int t) {
    Worker worker(problem, &coord);
    worker.begin(-1, &shared);
    for (;;) {
      ExactUnit unit;
      {
        std::unique_lock<std::mutex> lock(coord.queueLock);
        while (coord.queue.empty() && coord.busy > 0) {
          ++coord.hungry;
          coord.queueChanged.wait(lock);
          --coord.hungry;
        }
        if (coord.queue.empty()) break;  // nobody searches: nothing more comes
        unit = std::move(coord.queue.front());
        coord.queue.pop_front();
        ++coord.busy;
      }
      if (settings.stop != nullptr && settings.stop->load()) {
        worker.markUnfinished();
      } else {
        worker.searchFrom(unit);
      }
      {
        std::lock_guard<std::mutex> lock(coord.queueLock);
        --coord.busy;
      }
      coord.queueChanged.notify_all();
    }
    results[static_cast<std::size_t>(t)] = worker.finish();
  };
  std::vector<std::thread> threads;
  for (int t = 1; t < count; ++t) threads.emplace_back(work, t);
  work(0);
  for (auto &t : threads) t.join();
  ExactResult merged = mergeUnits(settings, std::move(results));
  merged.handedOver = coord.handedOver;
  return merged;
}

}  // namespace

ExactResult exactSearch(const ExactSettings &settings) {
  checkSettings(settings);
  const Problem problem(settings);
  ExactResult result = searchOnce(settings, problem);
  if (result.finished && settings.initialBound >= 0 &&
      (result.trees.empty() || result.best > settings.initialBound)) {
    // The bound given was below the best tree: trees within the margin of
    // the best may have been pruned. Search again without it.
    ExactSettings again = settings;
    again.initialBound = -1;
    const ExactResult second = searchOnce(again, problem);
    const long long explored = result.explored + second.explored;
    const long long complete = result.completeTrees + second.completeTrees;
    result = second;
    result.explored = explored;
    result.completeTrees = complete;
  }
  return result;
}

std::vector<std::uint8_t> serializeUnit(const ExactUnit &unit) {
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(unit.reductions.size())};
  for (const Reduction &r : unit.reductions) {
    out.push_back(r.position);
    out.push_back(r.half);
  }
  return out;
}

ExactUnit parseUnit(const std::uint8_t *bytes, std::size_t size, int nrows) {
  if (nrows < 1 || nrows > kMaxExactRows)
    throw std::invalid_argument("a unit is read for 1 to 64 rows");
  if (size == 0) throw std::invalid_argument("a unit needs at least its count byte");
  const std::size_t count = bytes[0];
  if (size != 1 + 2 * count) {
    throw std::invalid_argument("a unit of " + std::to_string(count) + " reductions takes " +
                                std::to_string(1 + 2 * count) + " bytes, not " +
                                std::to_string(size));
  }
  ExactUnit unit;
  int m = nrows;
  for (std::size_t j = 0; j < count; ++j) {
    const Reduction r{bytes[1 + 2 * j], bytes[2 + 2 * j]};
    if (r.half < 1 || r.position + 2 * r.half > m) {
      throw std::invalid_argument("reduction " + std::to_string(j + 1) +
                                  " of the unit lies outside its " + std::to_string(m) + " nodes");
    }
    m -= r.half;
    unit.reductions.push_back(r);
  }
  // The acceptance of each reduction is checked by replaying the unit on an
  // alignment of nrows empty rows.
  std::vector<const char *> rows(static_cast<std::size_t>(nrows), "");
  ExactSettings s;
  s.rows = rows.data();
  s.nrows = nrows;
  (void)unitState(s, unit);
  return unit;
}

std::vector<ExactUnit> expandUnits(const ExactSettings &settings, std::size_t atLeast) {
  checkSettings(settings);
  const Problem problem(settings);
  Worker worker(problem, nullptr);
  // Breadth first: the front unit is replaced by its extensions at the back
  // until there are enough; complete histories stay as they are. Then the
  // most promising first: by score plus the bound of what is left.
  struct Piece {
    int score;
    int figure;
    ExactUnit unit;
  };
  std::vector<Piece> done;
  std::vector<Piece> queue{{0, 0, ExactUnit{}}};
  std::size_t front = 0;
  while (front < queue.size() && done.size() + (queue.size() - front) < atLeast) {
    Piece piece = queue[front++];
    const auto ext = worker.extensions(piece.unit);
    if (ext.empty()) {
      done.push_back(std::move(piece));
      continue;
    }
    for (const auto &e : ext) {
      ExactUnit child = piece.unit;
      child.reductions.push_back(e.reduction);
      queue.push_back(Piece{piece.score + e.cost, piece.score + e.cost + e.lb, std::move(child)});
    }
  }
  for (std::size_t j = front; j < queue.size(); ++j) done.push_back(std::move(queue[j]));
  std::stable_sort(done.begin(), done.end(),
                   [](const Piece &a, const Piece &b) { return a.figure < b.figure; });
  std::vector<ExactUnit> out;
  for (auto &d : done) out.push_back(std::move(d.unit));
  return out;
}

UnitResult searchUnit(const ExactSettings &settings, const ExactUnit &unit, int bound,
                      std::atomic<int> *shared) {
  checkSettings(settings);
  const Problem problem(settings);
  Coordination coord;
  coord.settings = &settings;
  Worker worker(problem, &coord);
  return worker.run(unit, bound, shared);
}

UnitState unitState(const ExactSettings &settings, const ExactUnit &unit) {
  checkSettings(settings);
  const Problem problem(settings);
  Worker worker(problem, nullptr);
  return worker.state(unit);
}

ExactTree treeOfHistory(int nrows, const std::vector<Reduction> &reductions) {
  const int n = nrows;
  const int slots = 2 * n - 1;
  ExactTree t;
  t.nodes.assign(static_cast<std::size_t>(slots), -1);
  t.children.assign(2 * static_cast<std::size_t>(slots), -1);
  std::vector<int> current(static_cast<std::size_t>(n));
  for (int p = 0; p < n; ++p) current[static_cast<std::size_t>(p)] = n - 1 + p;
  int next = 0;
  for (const Reduction &r : reductions) {
    const int p = r.position, k = r.half;
    if (k < 1 || p + 2 * k > static_cast<int>(current.size()) || next + k > n - 1) {
      throw std::invalid_argument("a reduction of the history lies outside its nodes");
    }
    for (int i = 0; i < k; ++i) {
      const int a = current[static_cast<std::size_t>(p + i)],
                b = current[static_cast<std::size_t>(p + k + i)];
      const int v = next++;
      t.children[2 * static_cast<std::size_t>(v)] = a;
      t.children[2 * static_cast<std::size_t>(v) + 1] = b;
      t.nodes[static_cast<std::size_t>(a)] = v;
      t.nodes[static_cast<std::size_t>(b)] = v;
      current[static_cast<std::size_t>(p + i)] = v;
    }
    current.erase(current.begin() + p + k, current.begin() + p + 2 * k);
  }
  if (current.size() != 1) throw std::invalid_argument("the history does not end in one node");
  renumberPreorder(n, t.nodes.data(), t.children.data());
  t.form = parenthesisedForm(n, t.nodes.data(), t.children.data());
  return t;
}

ExactResult mergeUnits(const ExactSettings &settings, std::vector<UnitResult> results) {
  ExactResult out;
  int best = kNoBound;
  for (const UnitResult &r : results) {
    out.explored += r.explored;
    out.completeTrees += r.completeTrees;
    out.finished = out.finished && r.finished;
    if (r.best >= 0) best = std::min(best, r.best);
  }
  if (best >= kNoBound) return out;
  out.best = best;
  const long long limit = static_cast<long long>(best) + settings.keepWithin;
  for (UnitResult &r : results) {
    for (ScoredHistory &h : r.kept) {
      if (h.score > limit) continue;
      ExactTree t = treeOfHistory(settings.nrows, h.reductions);
      t.score = h.score;
      out.trees.push_back(std::move(t));
    }
  }
  std::sort(out.trees.begin(), out.trees.end(), [](const ExactTree &a, const ExactTree &b) {
    return a.score != b.score ? a.score < b.score : a.form < b.form;
  });
  return out;
}

}  // namespace brenvik
