#include "engines/unconstrained/unconstrained.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "engines/planes/packed_alignment.h"
#include "engines/random/generators.h"
#include "engines/run_threads.h"

namespace brenvik {

namespace {

using planes::AlignedWords;
using planes::PackedAlignment;

// An unrooted binary tree: leaf r (0..n-1) is row r, internal nodes are
// n..2n-3. adj[v] holds v's neighbours; a leaf uses slot 0 alone; -1 is a
// slot not filled yet (a row not yet added).
struct Unrooted {
  std::vector<std::array<int, 3>> adj;
};

void replaceNeighbour(Unrooted &t, int v, int from, int to) {
  for (int &w : t.adj[static_cast<std::size_t>(v)]) {
    if (w == from) {
      w = to;
      return;
    }
  }
}

// Puts internal node w on the branch u-p, its third neighbour `hang` (whose
// own side the caller links).
void insertOnBranch(Unrooted &t, int w, int u, int p, int hang) {
  replaceNeighbour(t, u, p, w);
  replaceNeighbour(t, p, u, w);
  t.adj[static_cast<std::size_t>(w)] = {u, p, hang};
}

// Takes internal node s out from between its neighbours other than `keep`,
// which are joined by a branch; s stays linked to `keep` alone.
void suppress(Unrooted &t, int s, int keep) {
  std::array<int, 2> ends{};
  int k = 0;
  for (const int w : t.adj[static_cast<std::size_t>(s)]) {
    if (w != keep) ends[static_cast<std::size_t>(k++)] = w;
  }
  replaceNeighbour(t, ends[0], s, ends[1]);
  replaceNeighbour(t, ends[1], s, ends[0]);
}

// When the search must stop: the caller's flag or the deadline.
class Stopping {
 public:
  explicit Stopping(const UnconstrainedSettings &s) : flag_(s.stop), deadline_(s.deadline) {}
  bool now() {
    if ((flag_ != nullptr && flag_->load(std::memory_order_relaxed)) ||
        std::chrono::steady_clock::now() >= deadline_) {
      hit_.store(true, std::memory_order_relaxed);
    }
    return hit_.load(std::memory_order_relaxed);
  }
  bool hit() const { return hit_.load(std::memory_order_relaxed); }

 private:
  const std::atomic<bool> *flag_;
  std::chrono::steady_clock::time_point deadline_;
  std::atomic<bool> hit_{false};
};

// One part of a tree cut at a branch (or the whole tree when nothing is
// cut): its nodes in pre-order from a leaf, its score over the informative
// columns, and for each of its branches the Fitch set of the part rooted on
// that branch. A part of one leaf has one "branch": the leaf itself.
struct Part {
  Part(int nrows, std::size_t words) : across(static_cast<std::size_t>(2 * nrows) * words) {
    order.reserve(static_cast<std::size_t>(2 * nrows));
    lower.reserve(static_cast<std::size_t>(2 * nrows));
    upper.reserve(static_cast<std::size_t>(2 * nrows));
  }
  int root = -1;           // a leaf
  int length = 0;          // Fitch score of the part alone
  std::vector<int> order;  // its nodes but the root, each after its parent
  std::vector<int> lower;  // branch i joins node lower[i] ...
  std::vector<int> upper;  // ... to its parent upper[i] (-1: a part of one leaf)
  AlignedWords across;     // branch i's set, nodeWords words each
  int branches() const { return static_cast<int>(lower.size()); }
};

// The best place found to join the two parts of a cut.
struct Join {
  int total = INT_MAX;  // the score of the tree so joined
  int inX = -1, inY = -1;
};

// What one start ends with.
struct Outcome {
  int score = INT_MAX;  // over the informative columns
  int start = INT_MAX;
  Unrooted tree;
  bool done = false;  // improved until no rearrangement helped
  long long improvements = 0;
};

bool better(const Outcome &a, const Outcome &b) {
  return a.score != b.score ? a.score < b.score : a.start < b.start;
}

// One thread's search: builds start trees and improves them, with its own
// scratch sets (nothing allocated per cut or per candidate join).
class Climber {
 public:
  Climber(const PackedAlignment &problem, const UnconstrainedSettings &settings, Stopping &stopping)
      : p_(problem),
        settings_(settings),
        stopping_(stopping),
        n_(problem.n),
        words_(static_cast<std::size_t>(problem.nodeWords)),
        dirs_(static_cast<std::size_t>(std::max(0, n_ - 2)) * 3 * words_),
        parent_(static_cast<std::size_t>(2 * n_)),
        upSlot_(static_cast<std::size_t>(2 * n_)),
        downSlot_(static_cast<std::size_t>(2 * n_)),
        parts_{Part(n_, words_), Part(n_, words_)} {
    stack_.reserve(static_cast<std::size_t>(2 * n_));
    cuts_.reserve(static_cast<std::size_t>(2 * n_));
  }

  Outcome run(int start) {
    Outcome out;
    out.start = start;
    out.tree = startTree(start);
    out.score = wholeScore(out.tree);
    out.done = improve(out.tree, out.score, out.improvements);
    return out;
  }

 private:
  // ---- the tree of a start ----

  Unrooted startTree(int start) {
    const auto given = settings_.startTrees.size();
    if (static_cast<std::size_t>(start) < given) {
      return fromArrays(settings_.startTrees[static_cast<std::size_t>(start)]);
    }
    Xoshiro256StarStar draw = streamGenerator(settings_.seed, static_cast<std::uint64_t>(start));
    return stepwiseAddition(draw);
  }

  Unrooted fromArrays(const TreeArrays &a) const;

  Unrooted stepwiseAddition(Xoshiro256StarStar &draw) {
    std::vector<int> order(static_cast<std::size_t>(n_));
    for (int r = 0; r < n_; ++r) order[static_cast<std::size_t>(r)] = r;
    for (int i = n_ - 1; i > 0; --i) {
      std::swap(order[static_cast<std::size_t>(i)],
                order[draw.below(static_cast<std::uint32_t>(i + 1))]);
    }
    Unrooted t;
    t.adj.assign(static_cast<std::size_t>(std::max(2 * n_ - 2, n_)), {-1, -1, -1});
    if (n_ == 2) {
      t.adj[0][0] = 1;
      t.adj[1][0] = 0;
      return t;
    }
    t.adj[static_cast<std::size_t>(n_)] = {order[0], order[1], order[2]};
    for (int k = 0; k < 3; ++k) t.adj[static_cast<std::size_t>(order[k])][0] = n_;
    for (int i = 3; i < n_; ++i) {
      addRow(t, order[static_cast<std::size_t>(i)], n_ + i - 2, order[0], draw);
    }
    return t;
  }

  // Hangs `row` from new node w on the branch where it adds fewest changes
  // (`placed`: a row already in the tree).
  void addRow(Unrooted &t, int row, int w, int placed, Xoshiro256StarStar &draw) {
    tree_ = &t;
    clearCut();
    Part &whole = parts_[0];
    build(whole, placed);
    int best = INT_MAX, chosen = 0;
    std::uint32_t ties = 0;
    for (int b = 0; b < whole.branches(); ++b) {
      const int cost = p_.kernels->joinCost(acrossOf(whole, b), p_.leaf(row), p_.blocks, best);
      if (cost < best) {
        best = cost;
        chosen = b;
        ties = 1;
      } else if (cost == best && draw.below(++ties) == 0) {
        chosen = b;
      }
    }
    insertOnBranch(t, w, whole.lower[static_cast<std::size_t>(chosen)],
                   whole.upper[static_cast<std::size_t>(chosen)], row);
    t.adj[static_cast<std::size_t>(row)][0] = w;
  }

  int wholeScore(Unrooted &t) {
    tree_ = &t;
    clearCut();
    build(parts_[0], 0);
    return parts_[0].length;
  }

  // ---- rearrangements ----

  // SPR passes until one finds nothing, then TBR passes likewise. False when
  // stopped first.
  bool improve(Unrooted &t, int &score, long long &improvements) {
    bool tbr = false;
    for (;;) {
      if (stopping_.now()) return false;
      const int applied = pass(t, score, tbr);
      if (applied < 0) return false;
      improvements += applied;
      if (applied > 0) continue;
      if (tbr) return true;
      tbr = true;
    }
  }

  // Cuts every branch of the tree once; returns the rearrangements applied,
  // or -1 when stopped.
  int pass(Unrooted &t, int &score, bool tbr) {
    cuts_.clear();
    for (int v = 0; v < static_cast<int>(t.adj.size()); ++v) {
      for (int k = 0; k < degree(v); ++k) {
        const int w = t.adj[static_cast<std::size_t>(v)][static_cast<std::size_t>(k)];
        if (v < w) cuts_.push_back({v, w});
      }
    }
    int applied = 0;
    for (const auto &[x, y] : cuts_) {
      if (stopping_.now()) return -1;
      if (!adjacent(t, x, y)) continue;  // an earlier rearrangement moved it
      tree_ = &t;
      setCut(x, y);
      build(parts_[0], leafBeyond(t, x, y));
      build(parts_[1], leafBeyond(t, y, x));
      const Join join = bestJoin(score, tbr);
      if (join.total < score) {
        rejoin(t, x, y, join);
        score = join.total;
        ++applied;
      }
    }
    return applied;
  }

  // The best join of the two parts scoring below `score`, if any: every pair
  // of branches (TBR), or each part at its old attachment point with the
  // other at any branch (SPR).
  Join bestJoin(int score, bool tbr) const {
    const Part &x = parts_[0], &y = parts_[1];
    Join best;
    best.total = score;
    const int base = x.length + y.length;
    auto tryPair = [&](int i, int j) {
      const int limit = best.total - base - 1;
      if (limit < 0) return;
      const int cost = p_.kernels->joinCost(acrossOf(x, i), acrossOf(y, j), p_.blocks, limit);
      if (cost <= limit) best = Join{base + cost, i, j};
    };
    if (tbr) {
      for (int i = 0; i < x.branches(); ++i) {
        for (int j = 0; j < y.branches(); ++j) tryPair(i, j);
      }
    } else {
      const int oldX = attachment(x, cutX_), oldY = attachment(y, cutY_);
      for (int i = 0; i < x.branches(); ++i) tryPair(i, oldY);
      for (int j = 0; j < y.branches(); ++j) tryPair(oldX, j);
    }
    return best;
  }

  // The branch of a part where the cut node sat: the part's one leaf, or the
  // branch that joins the cut node's two other neighbours.
  int attachment(const Part &part, int cutNode) const {
    if (cutNode < n_) return 0;
    const auto &ends = tree_->adj[static_cast<std::size_t>(cutNode)];
    for (int i = 0; i < part.branches(); ++i) {
      const int lo = part.lower[static_cast<std::size_t>(i)];
      const int up = part.upper[static_cast<std::size_t>(i)];
      const bool a = lo == ends[0] || lo == ends[1] || lo == ends[2];
      const bool b = up == ends[0] || up == ends[1] || up == ends[2];
      if (a && b) return i;
    }
    return 0;
  }

  // Joins the parts of the cut x-y again at branch join.inX of x's part and
  // join.inY of y's; each cut node that is internal moves onto its branch.
  void rejoin(Unrooted &t, int x, int y, const Join &join) const {
    const Part &px = parts_[0], &py = parts_[1];
    const int xl = px.lower[static_cast<std::size_t>(join.inX)];
    const int xu = px.upper[static_cast<std::size_t>(join.inX)];
    const int yl = py.lower[static_cast<std::size_t>(join.inY)];
    const int yu = py.upper[static_cast<std::size_t>(join.inY)];
    if (x >= n_) suppress(t, x, y);
    if (y >= n_) suppress(t, y, x);
    if (x >= n_) insertOnBranch(t, x, xl, xu, y);
    if (y >= n_) insertOnBranch(t, y, yl, yu, x);
  }

  static bool adjacent(const Unrooted &t, int x, int y) {
    for (const int w : t.adj[static_cast<std::size_t>(x)]) {
      if (w == y) return true;
    }
    return false;
  }

  // A leaf on x's side of the branch x-y.
  int leafBeyond(const Unrooted &t, int x, int y) const {
    int prev = y, cur = x;
    while (cur >= n_) {
      const auto &adj = t.adj[static_cast<std::size_t>(cur)];
      const int next = adj[0] != prev ? adj[0] : adj[1];
      prev = cur;
      cur = next;
    }
    return cur;
  }

  // ---- the sets of a part ----

  int degree(int v) const { return v < n_ ? 1 : 3; }

  void clearCut() { cutX_ = cutY_ = -1; }
  void setCut(int x, int y) {
    cutX_ = x;
    cutY_ = y;
  }

  // The neighbour in slot k of u as the current part sees it: across the cut
  // there is none, and a cut node that is internal is passed over (its two
  // other neighbours are joined).
  int hop(int u, int k) const {
    const int v = tree_->adj[static_cast<std::size_t>(u)][static_cast<std::size_t>(k)];
    if ((u == cutX_ && v == cutY_) || (u == cutY_ && v == cutX_)) return -1;
    if (v >= n_ && (v == cutX_ || v == cutY_)) {
      const int partner = v == cutX_ ? cutY_ : cutX_;
      for (const int w : tree_->adj[static_cast<std::size_t>(v)]) {
        if (w != u && w != partner) return w;
      }
    }
    return v;
  }

  int slotTo(int v, int u) const {
    for (int k = 0; k < degree(v); ++k) {
      if (hop(v, k) == u) return k;
    }
    return -1;
  }

  // The set of the subtree at v away from its neighbour in slot k.
  std::uint64_t *dir(int v, int k) const {
    return dirs_.data() +
           (static_cast<std::size_t>(v - n_) * 3 + static_cast<std::size_t>(k)) * words_;
  }
  const std::uint64_t *setOf(int v, int k) const { return v < n_ ? p_.leaf(v) : dir(v, k); }
  const std::uint64_t *acrossOf(const Part &part, int i) const {
    return part.across.data() + static_cast<std::size_t>(i) * words_;
  }

  // The part holding leaf `root`: its pre-order, its score (one pass up) and
  // the set across each of its branches (one pass down).
  void build(Part &part, int root) {
    part.root = root;
    part.length = 0;
    part.order.clear();
    part.lower.clear();
    part.upper.clear();
    const int first = hop(root, 0);
    if (first == -1) {
      part.lower.push_back(root);
      part.upper.push_back(-1);
      std::copy_n(p_.leaf(root), words_, part.across.data());
      return;
    }
    listPreorder(part, root, first);
    passUp(part, first);
    passDown(part);
  }

  void listPreorder(Part &part, int root, int first) {
    parent_[static_cast<std::size_t>(first)] = root;
    upSlot_[static_cast<std::size_t>(first)] = slotTo(first, root);
    downSlot_[static_cast<std::size_t>(first)] = 0;
    stack_.assign(1, first);
    while (!stack_.empty()) {
      const int u = stack_.back();
      stack_.pop_back();
      part.order.push_back(u);
      for (int k = 0; k < degree(u); ++k) {
        if (k == upSlot_[static_cast<std::size_t>(u)]) continue;
        const int v = hop(u, k);
        parent_[static_cast<std::size_t>(v)] = u;
        upSlot_[static_cast<std::size_t>(v)] = slotTo(v, u);
        downSlot_[static_cast<std::size_t>(v)] = k;
        stack_.push_back(v);
      }
    }
  }

  // Each internal node's set away from its parent, children first.
  void passUp(Part &part, int first) {
    for (auto it = part.order.rbegin(); it != part.order.rend(); ++it) {
      const int u = *it;
      if (u < n_) continue;
      const int up = upSlot_[static_cast<std::size_t>(u)];
      const int a = hop(u, (up + 1) % 3), b = hop(u, (up + 2) % 3);
      part.length +=
          p_.kernels->join(setOf(a, upSlot_[static_cast<std::size_t>(a)]),
                           setOf(b, upSlot_[static_cast<std::size_t>(b)]), dir(u, up), p_.blocks);
    }
    part.length += p_.kernels->joinCost(p_.leaf(part.root),
                                        setOf(first, upSlot_[static_cast<std::size_t>(first)]),
                                        p_.blocks, INT_MAX);
  }

  // Each parent's set away from each child, parents first, and the set
  // across each branch.
  void passDown(Part &part) {
    for (const int u : part.order) {
      const int p = parent_[static_cast<std::size_t>(u)];
      const int toU = downSlot_[static_cast<std::size_t>(u)];
      if (p >= n_) {
        const int up = upSlot_[static_cast<std::size_t>(p)];
        const int sibling = hop(p, 3 - up - toU);
        const int grand = parent_[static_cast<std::size_t>(p)];
        p_.kernels->join(setOf(grand, downSlot_[static_cast<std::size_t>(p)]),
                         setOf(sibling, upSlot_[static_cast<std::size_t>(sibling)]), dir(p, toU),
                         p_.blocks);
      }
      const auto i = part.lower.size();
      part.lower.push_back(u);
      part.upper.push_back(p);
      p_.kernels->join(setOf(u, upSlot_[static_cast<std::size_t>(u)]), setOf(p, toU),
                       part.across.data() + i * words_, p_.blocks);
    }
  }

  const PackedAlignment &p_;
  const UnconstrainedSettings &settings_;
  Stopping &stopping_;
  int n_;
  std::size_t words_;
  AlignedWords dirs_;
  std::vector<int> parent_, upSlot_, downSlot_, stack_;
  std::vector<std::pair<int, int>> cuts_;
  Part parts_[2];
  Unrooted *tree_ = nullptr;
  int cutX_ = -1, cutY_ = -1;
};

// A start tree given as slot arrays, unrooted: the root's two children are
// joined by one branch. Throws std::invalid_argument unless it is a complete
// tree of n leaves.
Unrooted Climber::fromArrays(const TreeArrays &a) const {
  const int slots = 2 * n_ - 1;
  auto fail = [](const std::string &what) { throw std::invalid_argument("a start tree " + what); };
  if (a.nodes.size() != static_cast<std::size_t>(slots) ||
      a.children.size() != 2 * static_cast<std::size_t>(slots)) {
    fail("has not the " + std::to_string(slots) + " slots of " + std::to_string(n_) + " rows");
  }
  // Slot s as a node: leaf slots n-1+r are rows r, internal slots 1..n-2
  // nodes n..2n-3; the root (slot 0) disappears.
  auto node = [&](int s) { return s >= n_ - 1 ? s - (n_ - 1) : n_ + s - 1; };
  Unrooted t;
  t.adj.assign(static_cast<std::size_t>(std::max(2 * n_ - 2, n_)), {-1, -1, -1});
  std::vector<int> filled(t.adj.size(), 0);
  auto link = [&](int u, int v) {
    for (const int w : {u, v}) {
      if (filled[static_cast<std::size_t>(w)] == degree(w)) fail("is no binary tree");
    }
    t.adj[static_cast<std::size_t>(u)][static_cast<std::size_t>(filled[u]++)] = v;
    t.adj[static_cast<std::size_t>(v)][static_cast<std::size_t>(filled[v]++)] = u;
  };
  if (a.nodes[0] != -1) fail("has a parent above slot 0");
  for (int s = 1; s < slots; ++s) {
    const int p = a.nodes[static_cast<std::size_t>(s)];
    if (p < 0 || p >= n_ - 1) fail("has slot " + std::to_string(s) + " under no internal slot");
    const int c0 = a.children[2 * static_cast<std::size_t>(p)];
    const int c1 = a.children[2 * static_cast<std::size_t>(p) + 1];
    if (c0 != s && c1 != s) fail("has slot " + std::to_string(s) + " not among its parent's");
    if (p != 0) {
      link(node(s), node(p));
    } else if (s == std::min(c0, c1)) {
      const int other = c0 == s ? c1 : c0;
      if (other < 1 || other >= slots || other == s) fail("has a root without two children");
      link(node(s), node(other));
    }
  }
  for (std::size_t v = 0; v < t.adj.size(); ++v) {
    if (filled[v] != degree(static_cast<int>(v))) fail("is no binary tree");
  }
  // n - 1 slots each with one parent and full degrees: a cycle would leave
  // some node unreached from row 0.
  std::vector<int> seen(t.adj.size(), 0), todo{0};
  int reached = 0;
  seen[0] = 1;
  while (!todo.empty()) {
    const int u = todo.back();
    todo.pop_back();
    ++reached;
    for (int k = 0; k < degree(u); ++k) {
      const int v = t.adj[static_cast<std::size_t>(u)][static_cast<std::size_t>(k)];
      if (seen[static_cast<std::size_t>(v)] == 0) {
        seen[static_cast<std::size_t>(v)] = 1;
        todo.push_back(v);
      }
    }
  }
  if (reached != static_cast<int>(t.adj.size())) fail("is not connected");
  return t;
}

// ---- the result as rooted slot arrays ----

int lowestRow(const Unrooted &t, int n, int v, int from) {
  if (v < n) return v;
  int low = INT_MAX;
  for (const int w : t.adj[static_cast<std::size_t>(v)]) {
    if (w != from) low = std::min(low, lowestRow(t, n, w, v));
  }
  return low;
}

// Gives node v (reached from `from`) and its subtree slots in pre-order.
int placeSubtree(const Unrooted &t, int n, int v, int from, int parentSlot, int &nextSlot,
                 TreeArrays &out) {
  if (v < n) {
    const int slot = n - 1 + v;
    out.nodes[static_cast<std::size_t>(slot)] = parentSlot;
    return slot;
  }
  const int slot = nextSlot++;
  out.nodes[static_cast<std::size_t>(slot)] = parentSlot;
  std::array<int, 2> kids{};
  int k = 0;
  for (const int w : t.adj[static_cast<std::size_t>(v)]) {
    if (w != from) kids[static_cast<std::size_t>(k++)] = w;
  }
  if (lowestRow(t, n, kids[1], v) < lowestRow(t, n, kids[0], v)) std::swap(kids[0], kids[1]);
  for (int c = 0; c < 2; ++c) {
    out.children[2 * static_cast<std::size_t>(slot) + static_cast<std::size_t>(c)] =
        placeSubtree(t, n, kids[static_cast<std::size_t>(c)], v, slot, nextSlot, out);
  }
  return slot;
}

TreeArrays rootedOnRowZero(const Unrooted &t, int n) {
  const auto slots = static_cast<std::size_t>(2 * n - 1);
  TreeArrays out;
  out.nodes.assign(slots, -1);
  out.children.assign(2 * slots, -1);
  int nextSlot = 1;
  out.children[0] = placeSubtree(t, n, 0, t.adj[0][0], 0, nextSlot, out);
  out.children[1] = placeSubtree(t, n, t.adj[0][0], 0, 0, nextSlot, out);
  return out;
}

void checkSettings(const UnconstrainedSettings &s) {
  planes::checkShape("the unconstrained search", s.rows, s.nrows, 2, s.ncols);
  if (s.threads < 1) throw std::invalid_argument("the thread count must be at least 1");
  if (s.starts < 0) throw std::invalid_argument("the count of starts must be 0 or more");
  if (s.starts == 0 && s.startTrees.empty()) {
    throw std::invalid_argument("the search needs a random start or a start tree");
  }
  planes::checkScorableRows(s.rows, s.nrows, s.ncols);
}

}  // namespace

UnconstrainedResult unconstrainedSearch(const UnconstrainedSettings &settings) {
  checkSettings(settings);
  const PackedAlignment problem(settings.rows, settings.nrows, settings.ncols, settings.path);
  const int total = static_cast<int>(settings.startTrees.size()) + settings.starts;
  const int threads = std::min(settings.threads, total);
  Stopping stopping(settings);
  std::atomic<int> next{0};
  std::vector<Outcome> best(static_cast<std::size_t>(threads));
  std::vector<int> done(static_cast<std::size_t>(threads), 0);
  std::vector<long long> improvements(static_cast<std::size_t>(threads), 0);
  // Start 0 always runs (its tree is built even when stopped at once), so
  // there is a tree to give back.
  auto work = [&](int w) {
    Climber climber(problem, settings, stopping);
    for (int start = next++; start < total; start = next++) {
      if (start > 0 && stopping.now()) break;
      Outcome out = climber.run(start);
      done[static_cast<std::size_t>(w)] += out.done ? 1 : 0;
      improvements[static_cast<std::size_t>(w)] += out.improvements;
      if (better(out, best[static_cast<std::size_t>(w)])) {
        best[static_cast<std::size_t>(w)] = std::move(out);
      }
    }
  };
  runOnThreads(threads, work);

  UnconstrainedResult result;
  const Outcome *winner = &best[0];
  for (const Outcome &o : best) {
    if (better(o, *winner)) winner = &o;
  }
  result.best = winner->score + problem.constant;
  result.tree = rootedOnRowZero(winner->tree, settings.nrows);
  result.bestStart = winner->start;
  for (int w = 0; w < threads; ++w) {
    result.startsDone += done[static_cast<std::size_t>(w)];
    result.improvements += improvements[static_cast<std::size_t>(w)];
  }
  result.finished = !stopping.hit();
  return result;
}

}  // namespace brenvik
