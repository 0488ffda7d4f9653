#include "engines/exact/worker.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>
#include <utility>

namespace brenvik::exact {

namespace {

std::size_t asSize(int count) { return static_cast<std::size_t>(count); }

// Whether a candidate's bound holds the pair term of its result of `nodes`
// nodes: results of 8 nodes or more get it and are pruned before they are
// made (8: on INDELible families about as few states explored as with every
// result). Smaller ones do without it: added when such a state was visited,
// it never pruned one of whose steps the per-column bound would not refuse
// every one (the same partial histories explored, one thread, on INDELible
// families of 18 to 22 copies, unrelated rows and identical rows), and its
// cost was a fifth of the time on unrelated rows.
bool pairTermInCandidate(int nodes) { return nodes >= 8; }

// States of this many nodes or more are looked up in the table of states met
// (dominated): smaller ones have little below them (10: on INDELible
// families of 18 to 24 copies, 4 to 9% fewer partial histories and as much
// less time; from 8 on, about the same).
constexpr int kDominanceNodes = 10;
// The table of states met, per thread (16 MiB: 9% fewer partial histories
// on 20 copies, seed 13; 8 MiB gave 8%, 128 MiB 10%).
constexpr std::size_t kStateTableBytes = std::size_t{16} << 20;

// The blocks of a state of n nodes: the most candidates one depth can have.
int candidateCapacity(int n) {
  int count = 0;
  for (int k = 1; 2 * k <= n; ++k) count += n - 2 * k + 1;
  return std::max(count, 1);
}

}  // namespace

// The helpers of the inner loops (setPair, blockCost, blockBound, lastOfThree,
// lastOfFour) are defined inline: one function to the compiler with the loop
// that calls them, as when the search was written in one piece.

Worker::Worker(const Problem &problem, Coordination *coordination, int thread)
    : pr_(problem),
      coord_(coordination),
      thread_(thread),
      n_(problem.n),
      ids_(2 * n_ - 1),
      nodeStride_(asSize(n_)),
      candCap_(asSize(candidateCapacity(n_))),
      store_(asSize(n_) * asSize(problem.nodeWords)),
      identityOf_(asSize(ids_), 0),
      copiesOf_(asSize(ids_), 1),
      states_(n_, problem.nodeWords, kStateTableBytes),
      identities_(asSize(n_), 0),
      pairs_(asSize(ids_) * asSize(ids_), 0),
      nodeIds_(asSize(n_ + 1) * nodeStride_),
      made_(asSize(n_ + 1) * nodeStride_),
      levels_(asSize(n_ + 1)),
      cands_(asSize(n_ + 1) * candCap_),
      refused_(asSize(n_ + 1) * nodeStride_, 0),
      firstLatest_(asSize(n_ + 1)),
      path_(asSize(n_ + 1)),
      nodePtrs_(asSize(n_)),
      hits_(RunTables::ofHits(n_, problem.blocks, *problem.kernels)),
      seen_(RunTables::ofSeen(n_, problem.pairBlocks, *problem.kernels)),
      floorsFrom_(asSize(problem.blocks) + 1),
      firsts_(asSize(n_)),
      seconds_(asSize(n_)),
      cladeRows_(asSize(n_)) {
  for (int p = 0; p < n_; ++p) identityOf_[asSize(p)] = static_cast<std::uint64_t>(p);
}

UnitResult Worker::run(const ExactUnit &unit, int bound, std::atomic<int> *shared) {
  begin(bound, shared);
  searchFrom(unit);
  UnitResult result = finish();
  if (!result.finished) result.lowerBound = leftBound();
  return result;
}

void Worker::begin(int bound, std::atomic<int> *shared) {
  result_ = UnitResult{};
  byScore_.clear();
  tallied_ = kNoBound;
  clades_.clear();
  roots_.clear();
  capLowest_ = kNoBound;
  lowestFull_ = aboveFull_ = false;
  best_ = kNoBound;
  initial_ = bound < 0 ? kNoBound : bound - pr_.constant;
  shared_ = shared;
  stopped_ = false;
  left_ = kNoBound;
  leftParts_.clear();
  filterAt_ = 1024;
}

bool Worker::searchFrom(const ExactUnit &unit, const Piece *piece) {
  const int d = replay(unit);
  startDepth_ = d;
  depth_ = d - 1;
  floor_ = unit.figure - pr_.constant;
  piece_ = piece;
  if (pr_.prune && level(d).nodes >= 4) allPairs(d);
  visit(d, true, -1);
  flushExplored();
  piece_ = nullptr;
  return !stopped_;
}

std::vector<ScoredHistory> Worker::takeKept() {
  filterKept();
  filterAt_ = 1024;
  return std::exchange(result_.kept, {});
}

UnitResult Worker::finish() {
  filterKept();
  flushCounts();
  result_.best = best_ >= kNoBound ? -1 : best_ + pr_.constant;
  result_.finished = !stopped_;
  return std::move(result_);
}

UnitState Worker::state(const ExactUnit &unit) {
  const int d = replay(unit);
  return UnitState{level(d).score + pr_.constant, boundOf(d, INT_MAX), level(d).nodes};
}

std::vector<Worker::Extension> Worker::extensions(const ExactUnit &unit) {
  const int d = replay(unit);
  std::vector<Extension> out;
  if (level(d).nodes < 2) return out;
  allPairs(d);
  const int count = candidates(d, kNoBound, Order::CostAndBound);
  const Candidate *c = candidatesAt(d);
  for (int j = 0; j < count; ++j)
    out.push_back(Extension{c[j].reduction(), c[j].cost(), c[j].lb()});
  return out;
}

ScoredHistory Worker::greedyHistory() {
  int d = replay(ExactUnit{});
  allPairs(d);
  while (level(d).nodes > 1) {
    // The cheapest by cost and bound of what is left (the rightmost pair is
    // always a candidate).
    candidates(d, kNoBound, Order::CostAndBound);
    apply(d, candidatesAt(d)[0].reduction());
    ++d;
    newPairs(d);
  }
  return ScoredHistory{level(d).score + pr_.constant, history(d), {}};
}

int Worker::replay(const ExactUnit &unit) {
  hits_.forgetFrom(0);
  seen_.forgetFrom(0);
  level(0).nodes = n_;
  level(0).score = 0;
  for (int p = 0; p < n_; ++p) {
    idsAt(0)[p] = p;
    madeAt(0)[p] = 0;
  }
  int d = 0;
  for (const Reduction &r : unit.reductions) {
    if (!reductionFits(r, level(d).nodes)) {
      throw std::invalid_argument("reduction " + std::to_string(d + 1) +
                                  " of the unit lies outside its " +
                                  std::to_string(level(d).nodes) + " nodes");
    }
    if (!reductionAccepted(made(d), r)) {
      throw std::invalid_argument("reduction " + std::to_string(d + 1) +
                                  " of the unit is not the canonical one of its tree");
    }
    apply(d, r);
    ++d;
  }
  return d;
}

void Worker::apply(int d, Reduction r) {
  const int p = r.position, k = r.half;
  const int m = level(d).nodes;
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
                              store_.data() + asSize(slot) * asSize(pr_.nodeWords), pr_.blocks);
    cids[p + i] = n_ + slot;
    cmade[p + i] = d + 1;
    identityOf_[asSize(n_ + slot)] = static_cast<std::uint64_t>(n_) + nextSerial_++;
    copiesOf_[asSize(n_ + slot)] =
        copiesOf_[asSize(ids[p + i])] + copiesOf_[asSize(ids[p + k + i])];
  }
  for (int i = p + 2 * k; i < m; ++i) {
    cids[i - k] = ids[i];
    cmade[i - k] = made[i];
  }
  level(d + 1).nodes = m - k;
  level(d + 1).score = level(d).score + cost;
  step(d) = r;
  hits_.forgetFrom(d + 1);
  seen_.forgetFrom(d + 1);
}

void Worker::gatherSets(int d) {
  const int m = level(d).nodes;
  const int *ids = idsAt(d);
  const std::uint64_t **sets = nodePtrs_.data();
  for (int i = 0; i < m; ++i) sets[i] = setOf(ids[i]);
}

// The bound of what is left: the per-column bound plus the pair term.
//
// What is left. Fitch's pass over a whole tree computes each node's set from
// its children alone, so a tree's score is the changes made so far plus the
// Fitch score of the upper tree whose leaves are the current nodes, each
// with its set; that score, per column, is the fewest edges with different
// ends over the labellings of the upper tree that give each of its leaves a
// base of its set. The upper tree must be a duplication tree; every bound
// below holds over all trees, so over those too.
//
// Per column i: a labelling uses some k bases, at least h(i), the fewest
// bases that meet every leaf's set; its labels fall into at least k
// connected classes, and a tree split into c connected classes has at least
// c - 1 edges between them. So P(i) >= h(i) - 1 = lb(i). If P(i) = lb(i),
// then k = h(i) and each base labels one connected part of the tree.
//
// A pair of columns i, j. Let G be the graph between the bases of i and of j
// with an edge (a, c) when some leaf's set is {a} in i and {c} in j (such a
// leaf carries a and c in every labelling), and r(G) = E - V + C its number
// of independent cycles (E edges, V bases on them, C connected parts). Then
// P(i) + P(j) >= lb(i) + lb(j) + r(G). Take a labelling; cut each edge that
// changes both columns in two with a middle node labelled (i of one end, j
// of the other), so each edge changes at most one column and the changes are
// the edges that change; contract the edges that change nothing. The result
// is a tree whose nodes carry pairs of bases, each pair used at least once,
// so the changes are at least W - 1 for W the pairs used. Let H be the graph
// whose edges are those W pairs: it is connected (neighbours of the tree
// share a base), so W = V(H) - 1 + r(H). H holds G, and adding an edge or a
// base never lowers r, so r(H) >= r(G); and H's bases of column i meet every
// leaf's set, so there are at least h(i) of them, and h(j) of column j. So
// the changes are at least h(i) + h(j) - 2 + r(G).
//
// The kernel counts, for each pair, the larger of E - V + 1 (at most r(G)
// when G has an edge, as then C >= 1) and one when two bases of each column
// are seen in all four combinations (a cycle of G: r(G) >= 1 even when G has
// several parts).
//
// Summing. Over pairs of columns that share no column, the least total of
// all columns over a tree is at least the sum over the pairs of their least
// totals, plus the per-column bounds of the columns in no pair: the sum of
// lb(i) plus each pair's count, over the pairs that pairColumns laid out
// side by side, in the blocks of those in conflict over the leaves
// (pairBlocks). A candidate's bound (blockBound and blockPairTerm) is this
// same bound of its result, found without making it, so a state is pruned
// before it is made.
int Worker::boundOf(int d, int limit) {
  gatherSets(d);
  const int lb = pr_.kernels->bound(nodePtrs_.data(), level(d).nodes, pr_.blocks, limit);
  return lb > limit ? lb : lb + pairTerm(d, limit - lb);
}

int Worker::pairTerm(int d, int limit) {
  if (pr_.pairBlocks == 0) return 0;
  return pr_.kernels->pairBound(nodePtrs_.data(), level(d).nodes, pr_.pairBlocks, limit);
}

void Worker::allPairs(int d) {
  const int m = level(d).nodes;
  const int *ids = idsAt(d);
  for (int i = 0; i < m; ++i) {
    for (int j = i + 1; j < m; ++j) setPair(ids[i], ids[j]);
  }
}

void Worker::newPairs(int d) {
  const int m = level(d).nodes;
  const int *ids = idsAt(d), *made = madeAt(d);
  for (int i = 0; i < m; ++i) {
    if (made[i] != d) continue;
    for (int j = 0; j < m; ++j) {
      if (j != i && (made[j] != d || j > i)) setPair(ids[i], ids[j]);
    }
  }
}

inline void Worker::setPair(int a, int b) {
  const int c = pr_.kernels->joinCost(setOf(a), setOf(b), pr_.blocks, INT_MAX);
  pairCost(a, b) = c;
  pairCost(b, a) = c;
}

// The acceptance rule in its fast form: one scan of the made-steps serves
// every block of the depth. With CostAndBound each candidate's bound is the
// bound its result would have (boundOf), found from accumulators of the
// nodes left and right of its block; the pair term's are made only once a
// candidate passes the per-column bound.
int Worker::candidates(int d, int limit, Order order, bool inherit) {
  const int m = level(d).nodes;
  const int *ids = idsAt(d);
  int *firstLatest = firstLatest_.data();
  firstLatestPositions(made(d), firstLatest);
  std::uint64_t *refused = refusedAt(d);
  std::fill(refused, refused + m, 0);
  const std::uint64_t *parentRefused = inherit ? refusedAt(d - 1) : nullptr;
  const Reduction taken = inherit ? step(d - 1) : Reduction{};
  Candidate *out = candidatesAt(d);
  int count = 0;
  // The runs of nodes that the bounds will read: prefixes up to the last
  // block bounded, suffixes from the first end of one.
  int lastStart = -1, firstEnd = m;
  for (int p = 0; p + 2 <= m; ++p) {
    for (int k = 1; p + 2 * k <= m; ++k) {
      if (!acceptedByFirstLatest(firstLatest, p, k)) continue;
      int cost = 0;
      if (order != Order::None) {
        if (inherit && refusedByParent(parentRefused, taken, p, k)) {
          refused[p] |= std::uint64_t{1} << k;
          continue;
        }
        cost = blockCost(ids, p, k);
        if (cost > limit) {
          refused[p] |= std::uint64_t{1} << k;
          continue;
        }
      }
      out[count++] =
          Candidate(Reduction{static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(k)}, cost, 0);
      if (m - k >= 3) {
        lastStart = p;
        firstEnd = std::min(firstEnd, p + 2 * k);
      }
    }
  }
  if (order == Order::CostAndBound && lastStart >= 0) {
    count = boundCandidates(d, count, limit, lastStart, firstEnd);
  }
  if (order != Order::None) std::sort(out, out + count);
  return count;
}

// A step refused at depth d - 1 is refused below it: its figure passed the
// limit, so every tree over the nodes it would leave scores above the limit
// (the bound never overestimates; the limit never rises). The state it
// leaves after the step taken at d - 1 is that state after this step too,
// for the two steps join disjoint nodes, so every tree below it is one of
// those trees. Only the bound's soundness is used, not its consistency.
inline bool Worker::refusedByParent(const std::uint64_t *parent, Reduction taken, int p, int k) {
  const int tp = taken.position, tk = taken.half;
  const std::uint64_t bit = std::uint64_t{1} << k;
  if (p >= tp + tk) return (parent[p + tk] & bit) != 0;
  if (p + 2 * k <= tp) return (parent[p] & bit) != 0;
  return false;
}

// With the runs of the range read, each candidate's figure is its cost plus
// the bound of its result; those past the limit are dropped.
int Worker::boundCandidates(int d, int count, int limit, int lastStart, int firstEnd) {
  const int m = level(d).nodes;
  gatherSets(d);
  // The floors are the bound of the whole state: a prefix and the suffix at
  // the same place, so the suffixes start at one of the prefixes made.
  const int firstSuffix = std::min(firstEnd, lastStart);
  hits_.make(d, nodePtrs_.data(), m, d > 0 ? &step(d - 1) : nullptr, lastStart, firstSuffix);
  pr_.kernels->hitFloors(hits_.prefix(d, firstSuffix), hits_.suffix(d, firstSuffix), pr_.blocks,
                         floorsFrom_.data());
  Candidate *c = candidatesAt(d);
  std::uint64_t *refused = refusedAt(d);
  int kept = 0;
  for (int j = 0; j < count; ++j) {
    const Reduction r = c[j].reduction();
    const int p = r.position, k = r.half, cost = c[j].cost();
    int lb = 0;
    if (m - k >= 3) {
      lb = blockBound(d, p, k, cost, limit);
      if (cost + lb <= limit && pr_.pairBlocks > 0 && pairTermInCandidate(m - k)) {
        lb += blockPairTerm(d, p, k, limit - cost - lb, lastStart, firstSuffix);
      }
      if (cost + lb > limit) {
        refused[p] |= std::uint64_t{1} << k;
        continue;
      }
    }
    c[kept++] = Candidate(r, cost, lb);
  }
  return kept;
}

inline int Worker::blockCost(const int *ids, int p, int k) {
  int cost = 0;
  for (int i = 0; i < k; ++i) cost += pairCost(ids[p + i], ids[p + k + i]);
  return cost;
}

// The accumulators of the nodes left of the block and of those right of it
// are depth d's prefix p and suffix p + 2k.
inline int Worker::blockBound(int d, int p, int k, int cost, int limit) {
  const int *ids = idsAt(d);
  const std::uint64_t **firsts = firsts_.data(), **seconds = seconds_.data();
  for (int i = 0; i < k; ++i) {
    firsts[i] = setOf(ids[p + i]);
    seconds[i] = setOf(ids[p + k + i]);
  }
  return pr_.kernels->childBound(hits_.prefix(d, p), hits_.suffix(d, p + 2 * k), firsts, seconds, k,
                                 pr_.blocks, cost, floorsFrom_.data(), limit);
}

// The pair term of the block (p, k)'s result, as blockBound's part: depth
// d's accumulators of the pair term are made at the first call.
inline int Worker::blockPairTerm(int d, int p, int k, int limit, int lastPrefix, int firstSuffix) {
  if (!seen_.made(d)) {
    seen_.make(d, nodePtrs_.data(), level(d).nodes, d > 0 ? &step(d - 1) : nullptr, lastPrefix,
               firstSuffix);
  }
  return pr_.kernels->childPairBound(seen_.prefix(d, p), seen_.suffix(d, p + 2 * k), firsts_.data(),
                                     seconds_.data(), k, pr_.pairBlocks, limit);
}

void Worker::visit(int d, bool pairsReady, int lb) {
  if (stopped_) return;
  if ((++explored_ & 1023) == 0) poll(d);
  const int m = level(d).nodes;
  const int s = level(d).score;
  const int *ids = idsAt(d);
  if (m == 1) {
    ++result_.completeTrees;
    record(d, s);
    return;
  }
  if (m == 2) {
    ++result_.completeTrees;
    const int c = pr_.kernels->joinCost(setOf(ids[0]), setOf(ids[1]), pr_.blocks, keepLimit() - s);
    step(d) = Reduction{0, 1};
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
    if (lb > limit || dominated(d)) return;
    if (!pairsReady) newPairs(d);
  }
  const int count = candidates(d, pruneLimit() - s, pr_.prune ? Order::CostAndBound : Order::None,
                               d > startDepth_);
  const Candidate *c = candidatesAt(d);
  // The loop's place and end live in the depth's level: a thread without
  // work may be given the untried ones (donate shortens the end).
  Level &loop = level(d);
  depth_ = d;
  for (loop.next = 0, loop.end = count; loop.next < loop.end && !stopped_; ++loop.next) {
    const Candidate &candidate = c[loop.next];
    // Sorted: once one passes the limit, every later one does.
    if (pr_.prune && candidate.figure() > pruneLimit() - s) break;
    const Reduction r = candidate.reduction();
    if (m == 4 && r.half == 2) {
      lastOfFour(d);
      continue;
    }
    apply(d, r);
    visit(d + 1, false, pr_.prune ? candidate.lb() : -1);
    depth_ = d;
  }
  loop.end = 0;
}

bool Worker::dominated(int d) {
  const int m = level(d).nodes;
  if (d == 0 || m < kDominanceNodes || step(d - 1).half != 1) return false;
  const int *ids = idsAt(d);
  const int newest = step(d - 1).position;
  // A node of three copies or fewer has the same changes in each of its
  // trees (one tree unrooted): no other state of it scores less.
  if (copiesOf_[asSize(ids[newest])] < 4) return false;
  for (int i = 0; i < m; ++i) identities_[asSize(i)] = identityOf_[asSize(ids[i])];
  return states_.dominated(identities_.data(), m, newest, setOf(ids[newest]), level(d).score,
                           pr_.keepWithin, *pr_.kernels, pr_.blocks);
}

void Worker::donate() {
  if (piece_ == nullptr) return;
  int above = floor_;
  for (int d = startDepth_; d <= depth_; ++d) {
    Level &loop = level(d);
    const int from = loop.next + 1;
    int to = loop.end;
    const Candidate *c = candidatesAt(d);
    // Those past the limit would be pruned at once: not worth a unit.
    const int limit = pruneLimit() - loop.score;
    while (pr_.prune && to > from && c[to - 1].figure() > limit) --to;
    if (from >= to) {
      above = std::max(above, loop.score + c[loop.next].figure());
      continue;
    }
    std::vector<ExactUnit> units;
    for (int j = from; j < to; ++j) {
      units.push_back(ExactUnit{history(d)});
      units.back().reductions.push_back(c[j].reduction());
      units.back().figure = std::max(above, loop.score + c[j].figure()) + pr_.constant;
    }
    loop.end = from;
    coord_->handOver(*piece_, std::move(units));
    return;
  }
}

int Worker::frontier(int d, std::vector<ExactUnit> *parts) {
  int above = floor_;
  int low = kNoBound;
  for (int k = startDepth_; k < d; ++k) {
    const Level &loop = level(k);
    const Candidate *c = candidatesAt(k);
    // Sorted: the first untried one is the lowest.
    if (loop.next + 1 < loop.end) {
      low = std::min(low, std::max(above, loop.score + c[loop.next + 1].figure()));
    }
    for (int j = loop.next + 1; parts != nullptr && j < loop.end; ++j) {
      if (pr_.prune && c[j].figure() > pruneLimit() - loop.score) break;
      parts->push_back(ExactUnit{history(k)});
      parts->back().reductions.push_back(c[j].reduction());
      parts->back().figure = std::max(above, loop.score + c[j].figure()) + pr_.constant;
    }
    above = std::max(above, loop.score + c[loop.next].figure());
  }
  if (parts != nullptr) parts->push_back(ExactUnit{history(d), above + pr_.constant});
  return std::min(low, above);
}

// Both trees over the three nodes of depth d, their joins never stored.
// Always inlined into visit, as lastOfFour: they run for almost every
// complete tree, and the compiler's size limits would otherwise leave them
// out of line (about 2% more instructions when every tree is scored).
[[gnu::always_inline]] inline void Worker::lastOfThree(int d) {
  const int s = level(d).score;
  const int *ids = idsAt(d);
  // (1,1) has nothing right of it: always accepted. (The span of three, a
  // constant, lets the rule's loops unroll.)
  const bool leftAccepted =
      reductionAccepted(std::span<const int, 3>(madeAt(d), 3), Reduction{0, 1});
  int costs[2];
  pr_.kernels->lastOfThree(setOf(ids[0]), setOf(ids[1]), setOf(ids[2]), pr_.blocks, keepLimit() - s,
                           costs);
  step(d + 1) = Reduction{0, 1};
  if (leftAccepted) {
    ++result_.completeTrees;
    step(d) = Reduction{0, 1};
    record(d + 2, s + costs[0]);
  }
  ++result_.completeTrees;
  step(d) = Reduction{1, 1};
  record(d + 2, s + costs[1]);
}

// The tree ((0,2),(1,3)) over the four nodes of depth d.
[[gnu::always_inline]] inline void Worker::lastOfFour(int d) {
  const int s = level(d).score;
  const int *ids = idsAt(d);
  ++result_.completeTrees;
  const int c = pr_.kernels->lastOfFour(setOf(ids[0]), setOf(ids[1]), setOf(ids[2]), setOf(ids[3]),
                                        pr_.blocks, keepLimit() - s);
  step(d) = Reduction{0, 2};
  step(d + 1) = Reduction{0, 1};
  record(d + 2, s + c);
}

void Worker::record(int length, int score) {
  if (score > keepLimit()) return;
  if (score < best_) {
    best_ = score;
    if (shared_ != nullptr) lowerTo(*shared_, score + pr_.constant);
    if (coord_ != nullptr) {
      coord_->lowerBest(score + pr_.constant);
      coord_->maybeReport();
    }
  }
  count(length, score);
  if (pr_.maxTrees > 0 && !mayEnterCap(length, score + pr_.constant)) return;
  result_.kept.push_back(ScoredHistory{score + pr_.constant, history(length), {}});
  if (pr_.maxTrees > 0) result_.kept.back().form = form_;
  if (result_.kept.size() >= filterAt_) {
    filterKept();
    filterAt_ = 2 * result_.kept.size() + 1024;
  }
}

bool Worker::mayEnterCap(int length, int score) {
  writeFormOfHistory(n_, std::span<const Reduction>(path_.data(), asSize(length)), form_,
                     formScratch_);
  if (score == capLowest_) return !lowestFull_ || form_ < lowestLast_;
  if (score < capLowest_ || !aboveFull_) return true;
  return score < aboveLastScore_ || (score == aboveLastScore_ && form_ < aboveLast_);
}

void Worker::noteCapEdges() {
  // keptOfCap left the trees by score then form: the lowest score's first
  // `cap`, then the first `cap` above it. Edges only tighten: the trees
  // before an edge stay before it wherever they are kept (here, or in the
  // coordination once handed over), and the lists drop them only for as
  // many trees before them.
  const std::vector<ScoredHistory> &kept = result_.kept;
  if (kept.empty()) return;
  const auto cap = static_cast<std::size_t>(pr_.maxTrees);
  std::size_t lowest = 0;
  while (lowest < kept.size() && kept[lowest].score == kept.front().score) ++lowest;
  if (kept.front().score != capLowest_) {
    capLowest_ = kept.front().score;
    lowestFull_ = false;
  }
  if (lowest >= cap && (!lowestFull_ || kept[lowest - 1].form < lowestLast_)) {
    lowestFull_ = true;
    lowestLast_ = kept[lowest - 1].form;
  }
  if (kept.size() - lowest >= cap) {
    const ScoredHistory &last = kept.back();
    if (!aboveFull_ || last.score < aboveLastScore_ ||
        (last.score == aboveLastScore_ && last.form < aboveLast_)) {
      aboveFull_ = true;
      aboveLastScore_ = last.score;
      aboveLast_ = last.form;
    }
  }
}

void Worker::count(int length, int score) {
  ++byScore_[score];
  if (score > tallied_) return;
  if (score < tallied_) {
    tallied_ = score;
    clades_.clear();
    roots_.clear();
  }
  // The rows below each node of the state, the history replayed.
  std::uint64_t *rows = cladeRows_.data();
  for (int p = 0; p < n_; ++p) rows[p] = std::uint64_t{1} << p;
  int nodes = n_;
  for (int j = 0; j < length; ++j) {
    const Reduction r = step(j);
    std::uint64_t *block = rows + r.position;
    if (nodes == 2) {
      ++roots_[block[0]];
      break;
    }
    for (int i = 0; i < r.half; ++i) {
      block[i] |= block[r.half + i];
      ++clades_[block[i]];
    }
    std::copy(block + 2 * r.half, rows + nodes, block + r.half);
    nodes -= r.half;
  }
}

void Worker::filterKept() {
  const int limit = keepLimit();
  std::erase_if(byScore_, [limit](const auto &entry) { return entry.first > limit; });
  if (tallied_ > limit) {
    tallied_ = kNoBound;
    clades_.clear();
    roots_.clear();
  }
  const int withConstant = limit + pr_.constant;
  std::erase_if(result_.kept,
                [withConstant](const ScoredHistory &h) { return h.score > withConstant; });
  if (pr_.maxTrees > 0) {
    keptOfCap(result_.kept, pr_.maxTrees, n_);
    noteCapEdges();
  }
}

void Worker::flushCounts() {
  TreeCounts mine;
  for (const auto &[score, count] : byScore_) mine.byScore[score + pr_.constant] = count;
  if (tallied_ < kNoBound) {
    mine.tallied = tallied_ + pr_.constant;
    mine.clades.insert(clades_.begin(), clades_.end());
    mine.roots.insert(roots_.begin(), roots_.end());
  }
  result_.counts.add(mine);
  byScore_.clear();
  tallied_ = kNoBound;
  clades_.clear();
  roots_.clear();
}

void Worker::poll(int d) {
  flushExplored();
  if (coord_ == nullptr) return;
  if (coord_->someoneHungry()) donate();
  const bool stop = coord_->stopAsked();
  const int left = frontier(d, stop ? &leftParts_ : nullptr);
  if (stop) {
    stopped_ = true;
    left_ = left;
  }
  coord_->publishFrontier(thread_, left + pr_.constant);
  coord_->maybeReport();
  coord_->maybeCheckpoint();
}

void Worker::flushExplored() {
  result_.explored += explored_;
  if (coord_ != nullptr) coord_->addExplored(explored_);
  explored_ = 0;
}

}  // namespace brenvik::exact
