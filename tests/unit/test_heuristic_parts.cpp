// The pieces of the heuristic search: the duplication test against the
// exact search's enumeration, prune and regraft and rerooting, the scores of
// every regraft against the tree module's Fitch scorer, the construction
// with and without a guide, and the kept trees' independence of order.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/heuristic_fixtures.h"
#include "common/simulated_alignment.h"
#include "engines/heuristic/construction.h"
#include "engines/heuristic/kept_trees.h"
#include "engines/heuristic/problem.h"
#include "engines/heuristic/regraft_scorer.h"
#include "engines/heuristic/work_tree.h"
#include "engines/planes/packed_alignment.h"
#include "engines/random/generators.h"

namespace {

using brenvik::ExactTree;
using brenvik::FitchPath;
using brenvik::Reduction;
using brenvik::heuristic::NodeId;
using brenvik::heuristic::WorkTree;
using brenvik::planes::PackedAlignment;
using brenvik::simulate::lowVariationAlignment;
using brenvik::simulate::simulatedAlignment;
using brenvik::test::HeldAlignment;

// Puts leaf `leaf` (absent so far) on the edge above y under the new
// internal node v.
void attach(WorkTree &t, int leaf, int v, int y) {
  const int up = t.parent[static_cast<std::size_t>(y)];
  t.kids[static_cast<std::size_t>(v)] = {static_cast<NodeId>(y), static_cast<NodeId>(leaf)};
  t.parent[static_cast<std::size_t>(leaf)] = static_cast<NodeId>(v);
  t.parent[static_cast<std::size_t>(y)] = static_cast<NodeId>(v);
  t.parent[static_cast<std::size_t>(v)] = static_cast<NodeId>(up);
  if (up < 0) {
    t.root = v;
  } else {
    auto &k = t.kids[static_cast<std::size_t>(up)];
    k[k[0] == y ? 0 : 1] = static_cast<NodeId>(v);
  }
}

// Every rooted binary tree over n leaves (each leaf added on every edge of
// the trees of the leaves before it, above the root included).
std::vector<WorkTree> everyRootedTree(int n) {
  WorkTree two;
  two.n = n;
  two.root = n;
  two.parent[0] = two.parent[1] = static_cast<NodeId>(n);
  two.parent[static_cast<std::size_t>(n)] = -1;
  two.kids[static_cast<std::size_t>(n)] = {0, 1};
  std::vector<WorkTree> trees{two};
  for (int leaf = 2; leaf < n; ++leaf) {
    std::vector<WorkTree> grown;
    for (const WorkTree &t : trees) {
      // The nodes present: leaves below `leaf`, internal n .. n+leaf-2.
      for (int y = 0; y < n + leaf - 1; ++y) {
        if (y >= leaf && y < n) continue;
        WorkTree g = t;
        attach(g, leaf, n + leaf - 1, y);
        grown.push_back(g);
      }
    }
    trees = std::move(grown);
  }
  return trees;
}

// A random rooted binary tree over n leaves.
WorkTree randomTree(int n, std::mt19937 &gen) {
  WorkTree t;
  t.n = n;
  t.root = n;
  t.parent[static_cast<std::size_t>(n)] = -1;
  t.parent[0] = t.parent[1] = static_cast<NodeId>(n);
  t.kids[static_cast<std::size_t>(n)] = {0, 1};
  for (int leaf = 2; leaf < n; ++leaf) {
    int y = static_cast<int>(gen() % static_cast<unsigned>(2 * leaf - 1));
    if (y >= leaf) y += n - leaf;  // internal ids n .. n+leaf-2
    attach(t, leaf, n + leaf - 1, y);
  }
  return t;
}

// The slot arrays of any rooted tree (the root in slot 0).
brenvik::TreeArrays arraysOf(const WorkTree &t) {
  const int n = t.n;
  std::vector<int> slot(static_cast<std::size_t>(2 * n - 1));
  int next = 1;
  for (int v = 0; v < 2 * n - 1; ++v) {
    slot[static_cast<std::size_t>(v)] = v < n ? n - 1 + v : v == t.root ? 0 : next++;
  }
  brenvik::TreeArrays a{std::vector<int>(static_cast<std::size_t>(2 * n - 1), -1),
                        std::vector<int>(static_cast<std::size_t>(4 * n - 2), -1)};
  for (int v = 0; v < 2 * n - 1; ++v) {
    const std::size_t s = static_cast<std::size_t>(slot[static_cast<std::size_t>(v)]);
    const int up = t.parent[static_cast<std::size_t>(v)];
    a.nodes[s] = up < 0 ? -1 : slot[static_cast<std::size_t>(up)];
    if (v < n) continue;
    a.children[2 * s] = slot[static_cast<std::size_t>(t.kids[static_cast<std::size_t>(v)][0])];
    a.children[2 * s + 1] = slot[static_cast<std::size_t>(t.kids[static_cast<std::size_t>(v)][1])];
  }
  return a;
}

int fitchScore(const HeldAlignment &a, const WorkTree &t) {
  const brenvik::TreeArrays arrays = arraysOf(t);
  return a.fitchScore(ExactTree{0, arrays.nodes, arrays.children, ""});
}

// The splits of t as the smaller side's leaf masks (the unrooted tree).
std::set<std::uint64_t> splitsOf(const WorkTree &t) {
  std::vector<std::uint64_t> below(static_cast<std::size_t>(t.nodes()));
  std::array<NodeId, brenvik::heuristic::kMaxNodes> order{};
  const int count = brenvik::heuristic::preorder(t, t.root, order.data());
  for (int i = count - 1; i >= 0; --i) {
    const int v = order[static_cast<std::size_t>(i)];
    below[static_cast<std::size_t>(v)] =
        t.isLeaf(v) ? std::uint64_t{1} << v
                    : below[static_cast<std::size_t>(t.kids[static_cast<std::size_t>(v)][0])] |
                          below[static_cast<std::size_t>(t.kids[static_cast<std::size_t>(v)][1])];
  }
  const std::uint64_t all = (std::uint64_t{1} << t.n) - 1;
  std::set<std::uint64_t> out;
  for (std::uint64_t m : below) {
    const std::uint64_t side = (m & 1) != 0 ? all & ~m : m;
    if (side != 0 && side != all) out.insert(side);
  }
  return out;
}

}  // namespace

TEST(WorkTrees, ReductionTellsExactlyTheDuplicationTrees) {
  for (int n = 3; n <= 7; ++n) {
    SCOPED_TRACE(n);
    HeldAlignment a(std::vector<std::string>(static_cast<std::size_t>(n), "A"));
    a.exact.mode = brenvik::ExactMode::Enumerate;
    std::set<std::string> duplication;
    for (const ExactTree &t : brenvik::exactSearch(a.exact).trees) duplication.insert(t.form);
    std::set<std::string> accepted;
    std::size_t refused = 0;
    std::array<Reduction, brenvik::kMaxExactRows> history{};
    for (const WorkTree &t : everyRootedTree(n)) {
      ASSERT_TRUE(validate(t));
      if (brenvik::heuristic::historyOf(t, history.data()) < 0) {
        ++refused;
        continue;
      }
      const ExactTree e = brenvik::heuristic::exactTreeOf(t);
      // The history makes t itself: the same splits from the same root.
      EXPECT_EQ(splitsOf(brenvik::heuristic::workTreeOf(e, n)), splitsOf(t));
      accepted.insert(e.form);
    }
    EXPECT_EQ(accepted, duplication);
    EXPECT_GT(refused, 0u);
  }
}

TEST(WorkTrees, RegraftsAndRerootingsKeepATree) {
  std::mt19937 gen(919);
  HeldAlignment a(simulatedAlignment(12, 90, 920));
  for (int trial = 0; trial < 40; ++trial) {
    WorkTree t = randomTree(12, gen);
    const int score = fitchScore(a, t);
    const auto splits = splitsOf(t);
    for (int v = 0; v < t.nodes(); ++v) {
      if (v == t.root) continue;
      WorkTree r = t;
      brenvik::heuristic::rerootAbove(r, v);
      ASSERT_TRUE(validate(r)) << trial << " above " << v;
      EXPECT_EQ(splitsOf(r), splits);
      EXPECT_EQ(fitchScore(a, r), score);
    }
    const int x = static_cast<int>(gen() % static_cast<unsigned>(t.nodes()));
    const int y = static_cast<int>(gen() % static_cast<unsigned>(t.nodes()));
    if (x == t.root || y == t.parent[static_cast<std::size_t>(x)] ||
        brenvik::heuristic::inSubtree(t, y, x)) {
      continue;
    }
    brenvik::heuristic::regraft(t, x, y);
    ASSERT_TRUE(validate(t)) << trial;
    EXPECT_EQ(t.sibling(x), y);
  }
}

TEST(RegraftScorer, ScoresEveryRegraftAsAWholeScoreDoes) {
  // Informative columns at the edges of words and blocks, both kernels.
  std::mt19937 gen(3131);
  for (const int cols : {1, 63, 64, 65, 257, 700}) {
    for (const int n : {4, 9, 13}) {
      for (const FitchPath path : {FitchPath::Portable, FitchPath::Avx2, FitchPath::Avx512}) {
        SCOPED_TRACE(std::to_string(n) + " rows x " + std::to_string(cols) + " columns");
        HeldAlignment a(lowVariationAlignment(n, cols, 5, static_cast<unsigned>(gen())));
        const PackedAlignment packed(a.heuristic.rows, n, cols, path);
        brenvik::heuristic::RegraftScorer scorer(n, packed.nodeWords);
        const WorkTree t = randomTree(n, gen);
        ASSERT_EQ(scorer.score(t, brenvik::heuristic::columnsOf(packed)) + packed.constant,
                  fitchScore(a, t));
        std::vector<brenvik::heuristic::Regraft> out(static_cast<std::size_t>(2 * n));
        for (int x = 0; x < t.nodes(); ++x) {
          if (x == t.root) continue;
          const int count = scorer.regrafts(t, x, INT_MAX, out.data());
          // Every edge outside x's subtree but x's own place (its parent's
          // two edges become one).
          int outside = 0;
          for (int y = 0; y < t.nodes(); ++y)
            outside += brenvik::heuristic::inSubtree(t, y, x) ? 0 : 1;
          EXPECT_EQ(count, outside - 2);
          for (int i = 0; i < count; ++i) {
            WorkTree moved = t;
            brenvik::heuristic::regraft(moved, x, out[static_cast<std::size_t>(i)].above);
            EXPECT_EQ(out[static_cast<std::size_t>(i)].score + packed.constant,
                      fitchScore(a, moved))
                << x << " above " << out[static_cast<std::size_t>(i)].above;
          }
          // A limit keeps exactly the regrafts at or below it.
          const int limit = count > 0 ? out[0].score : 0;
          const int kept = scorer.regrafts(t, x, limit, out.data());
          for (int i = 0; i < kept; ++i) EXPECT_LE(out[static_cast<std::size_t>(i)].score, limit);
        }
      }
    }
  }
}

TEST(Reweighted, CountsTheColumnsDrawnTwice) {
  // Every informative column alike: whichever are drawn, a tree's score
  // over the copy is its score over the columns times (K + drawn) / K.
  std::mt19937 gen(808);
  brenvik::Xoshiro256StarStar random = brenvik::streamGenerator(809, 0);
  for (const int width : {4, 100, 300}) {
    SCOPED_TRACE(width);
    const std::vector<std::string> pattern = {"A", "A", "C", "C", "G", "T", "T"};
    std::vector<std::string> rows;
    for (const std::string &base : pattern) rows.push_back(std::string(width, base[0]) + "A");
    HeldAlignment a(rows);
    const brenvik::heuristic::Problem problem(a.heuristic);
    ASSERT_EQ(static_cast<int>(problem.packed.kept.columns.size()), width);
    const brenvik::heuristic::Reweighted copy(problem, random);
    brenvik::heuristic::RegraftScorer scorer(7, problem.maxNodeWords);
    for (int trial = 0; trial < 10; ++trial) {
      const WorkTree t = randomTree(7, gen);
      const int once = scorer.score(t, problem.columns);
      EXPECT_EQ(scorer.score(t, copy.columns()) * width, once * (width + problem.extraColumns));
    }
  }
}

TEST(Builder, BuildsDuplicationTreesAndFollowsItsGuide) {
  std::mt19937 gen(5150);
  brenvik::Xoshiro256StarStar random = brenvik::streamGenerator(5151, 0);
  for (int trial = 0; trial < 12; ++trial) {
    const int n = 4 + trial % 9;
    HeldAlignment a(simulatedAlignment(n, 150, static_cast<unsigned>(gen())));
    const PackedAlignment packed(a.heuristic.rows, n, a.heuristic.ncols, FitchPath::Automatic);
    const brenvik::heuristic::Columns columns = brenvik::heuristic::columnsOf(packed);
    brenvik::heuristic::Builder builder(n, packed.nodeWords);
    std::array<NodeId, brenvik::kMaxExactRows> left{};
    std::array<Reduction, brenvik::kMaxExactRows> history{};
    auto build = [&](const brenvik::heuristic::BuildChoices &how, WorkTree &t) {
      const int m = brenvik::heuristic::replayHistory(n, history.data(), 0, t, left.data());
      return builder.complete(columns, t, left.data(), m, random, how);
    };
    SCOPED_TRACE(trial);
    // Greedy, then randomised: duplication trees of the score told.
    WorkTree greedy, detoured;
    const int score = build({nullptr, 0.0}, greedy);
    ASSERT_GE(brenvik::heuristic::historyOf(greedy, history.data()), 0);
    EXPECT_EQ(score + packed.constant, fitchScore(a, greedy));
    ASSERT_GE(build({nullptr, 0.9}, detoured), 0);
    EXPECT_GE(brenvik::heuristic::historyOf(detoured, history.data()), 0);
    // A duplication tree as the guide is built again exactly; any tree as
    // the guide gives a duplication tree.
    brenvik::heuristic::Guide guide;
    guide.follow(detoured);
    WorkTree followed;
    ASSERT_GE(build({&guide, 0.0}, followed), 0);
    EXPECT_EQ(brenvik::heuristic::exactTreeOf(followed).form,
              brenvik::heuristic::exactTreeOf(detoured).form);
    guide.follow(randomTree(n, gen));
    WorkTree converted;
    ASSERT_GE(build({&guide, 0.0}, converted), 0);
    EXPECT_GE(brenvik::heuristic::historyOf(converted, history.data()), 0);
    // Past its limit it gives up.
    WorkTree cut;
    EXPECT_EQ(build({nullptr, 0.0, score - 1}, cut), -1);
  }
}

TEST(KeptTrees, HoldTheSameTreesWhateverTheOrder) {
  // Duplication trees of 7 copies with scores from few values, offered in
  // three orders, in one set or spread over three and merged.
  HeldAlignment a(std::vector<std::string>(7, "A"));
  a.exact.mode = brenvik::ExactMode::Enumerate;
  std::vector<std::pair<int, WorkTree>> offers;
  std::mt19937 gen(77);
  for (const ExactTree &e : brenvik::exactSearch(a.exact).trees) {
    offers.emplace_back(static_cast<int>(gen() % 3), brenvik::heuristic::workTreeOf(e, 7));
  }
  for (const int cap : {5, 1000}) {
    SCOPED_TRACE(cap);
    std::vector<std::string> first;
    for (int order = 0; order < 3; ++order) {
      std::shuffle(offers.begin(), offers.end(), gen);
      std::vector<brenvik::heuristic::KeptTrees> parts(3, brenvik::heuristic::KeptTrees(cap));
      for (std::size_t i = 0; i < offers.size(); ++i) {
        parts[order == 0 ? 0 : i % 3].offer(offers[i].first, offers[i].second);
      }
      for (std::size_t p = 1; p < parts.size(); ++p) parts[0].merge(std::move(parts[p]));
      EXPECT_EQ(parts[0].best(), 0);
      std::vector<std::string> forms;
      for (const ExactTree &t : parts[0].trees(0)) forms.push_back(t.form);
      if (order == 0) first = forms;
      EXPECT_EQ(forms, first);
    }
    // The smallest forms of the trees of score 0.
    std::set<std::string> zero;
    for (const auto &[score, t] : offers) {
      if (score == 0) zero.insert(brenvik::heuristic::exactTreeOf(t).form);
    }
    const std::vector<std::string> smallest(
        zero.begin(), std::next(zero.begin(), std::min<long>(cap, static_cast<long>(zero.size()))));
    EXPECT_EQ(first, smallest);
  }
}
