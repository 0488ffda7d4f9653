// The parts of the exact search's candidate bounds, against what they stand
// for: the runs of a state's nodes taken from its parent's against those made
// afresh, and a candidate's bound, with its early stop, against the bound of
// the state the reduction makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/exact_alignment.h"
#include "common/simulated_alignment.h"
#include "engines/exact/problem.h"
#include "engines/exact/run_tables.h"
#include "engines/exact/state_table.h"
#include "engines/planes/kernels.h"

namespace {

using brenvik::FitchPath;
using brenvik::Reduction;
using brenvik::exact::Problem;
using brenvik::exact::RunTables;
using brenvik::exact::StateTable;
using brenvik::planes::AlignedWords;
using brenvik::planes::kHitWords;
using brenvik::planes::kSeenWords;

// The states of a random history of the problem's rows, as the search holds
// them: each depth's node sets, the reduction that made it.
class RandomHistory {
 public:
  RandomHistory(const Problem &problem, unsigned seed) : pr_(problem), gen_(seed) {
    std::vector<const std::uint64_t *> leaves;
    for (int r = 0; r < pr_.n; ++r) leaves.push_back(pr_.leaf(r));
    depths_.push_back(std::move(leaves));
  }

  int depth() const { return static_cast<int>(depths_.size()) - 1; }
  int nodes() const { return static_cast<int>(depths_.back().size()); }
  const std::uint64_t *const *sets() const { return depths_.back().data(); }
  const Reduction &made() const { return made_.back(); }

  // A random reduction of the deepest state, applied.
  void reduce() {
    const int m = nodes();
    const int k = 1 + static_cast<int>(gen_() % static_cast<unsigned>(m / 2));
    const int p = static_cast<int>(gen_() % static_cast<unsigned>(m - 2 * k + 1));
    std::vector<const std::uint64_t *> next(depths_.back().begin(), depths_.back().begin() + p);
    for (int i = 0; i < k; ++i) {
      owned_.emplace_back(static_cast<std::size_t>(pr_.nodeWords));
      pr_.kernels->join(depths_.back()[static_cast<std::size_t>(p + i)],
                        depths_.back()[static_cast<std::size_t>(p + k + i)], owned_.back().data(),
                        pr_.blocks);
      next.push_back(owned_.back().data());
    }
    next.insert(next.end(), depths_.back().begin() + p + 2 * k, depths_.back().end());
    depths_.push_back(std::move(next));
    made_.push_back(Reduction{static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(k)});
  }
  // Back to the state above the deepest.
  void undo() {
    depths_.pop_back();
    made_.pop_back();
  }

 private:
  const Problem &pr_;
  std::mt19937 gen_;
  std::vector<std::vector<const std::uint64_t *>> depths_;
  std::vector<Reduction> made_;
  std::vector<AlignedWords> owned_;  // the joins' sets (AlignedWords keep their address)
};

// Rows of many pair conflicts over several blocks of columns: copies
// simulated along a history, and columns of few bases.
std::vector<std::string> rowsOf(int trial) {
  if (trial % 2 == 0) {
    return brenvik::simulate::simulatedAlignment(12, 700, 100u + static_cast<unsigned>(trial),
                                                 {0.1, 0.2});
  }
  return brenvik::simulate::lowVariationAlignment(11, 600, 2 + trial % 3,
                                                  200u + static_cast<unsigned>(trial));
}

// Each kernel in turn: AVX-512 and AVX2 where the processor has them (else
// the widest below), portable everywhere.
FitchPath kernelOf(int trial) {
  const FitchPath paths[] = {FitchPath::Avx512, FitchPath::Avx2, FitchPath::Portable};
  return paths[trial % 3];
}

bool sameWords(const std::uint64_t *a, const std::uint64_t *b, std::size_t words) {
  return std::equal(a, a + words, b);
}

}  // namespace

// Down a random history and back (siblings taking their parent's runs after
// another sibling was made), each state's prefixes and suffixes are those
// made from its own nodes alone, for both kinds of accumulator and both
// kernels.
TEST(RunTables, AStatesRunsTakenFromItsParentsAreThoseMadeAfresh) {
  int shared = 0;
  for (int trial = 0; trial < 6; ++trial) {
    brenvik::test::ExactAlignment a(rowsOf(trial));
    a.settings.path = kernelOf(trial);
    const Problem pr(a.settings);
    ASSERT_GT(pr.blocks, 1);
    ASSERT_GT(pr.pairBlocks, 0);
    struct Kind {
      RunTables searched, fresh;
      std::size_t words;
    };
    Kind kinds[] = {
        {RunTables::ofHits(pr.n, pr.blocks, *pr.kernels),
         RunTables::ofHits(pr.n, pr.blocks, *pr.kernels),
         static_cast<std::size_t>(pr.blocks) * kHitWords},
        {RunTables::ofSeen(pr.n, pr.pairBlocks, *pr.kernels),
         RunTables::ofSeen(pr.n, pr.pairBlocks, *pr.kernels),
         static_cast<std::size_t>(pr.pairBlocks) * kSeenWords},
    };
    RandomHistory history(pr, 7u + static_cast<unsigned>(trial));
    // Each state's tables hold the runs of a range, as the search makes them
    // (prefixes up to its last block, suffixes from its first end): its
    // child's block may lie outside them, and then the child makes its own.
    std::mt19937 ranges(3u + static_cast<unsigned>(trial));
    auto rangeOf = [&ranges](int m) {
      const int lastPrefix = static_cast<int>(ranges() % static_cast<unsigned>(m - 1));
      return std::pair{lastPrefix,
                       static_cast<int>(ranges() % static_cast<unsigned>(lastPrefix + 1))};
    };
    {
      const auto [lastPrefix, firstSuffix] = rangeOf(history.nodes());
      for (Kind &kind : kinds) {
        kind.searched.make(0, history.sets(), history.nodes(), nullptr, lastPrefix, firstSuffix);
      }
    }
    // Two children of each state down to three nodes: the second made after
    // the first's subtree.
    std::vector<int> childrenMade{0};
    while (!childrenMade.empty()) {
      if (childrenMade.back() == 2 || history.nodes() <= 3) {
        childrenMade.pop_back();
        if (!childrenMade.empty()) history.undo();
        continue;
      }
      ++childrenMade.back();
      history.reduce();
      childrenMade.push_back(0);
      const int d = history.depth(), m = history.nodes();
      const auto [lastPrefix, firstSuffix] = rangeOf(m);
      for (Kind &kind : kinds) {
        kind.searched.forgetFrom(d);
        kind.searched.make(d, history.sets(), m, &history.made(), lastPrefix, firstSuffix);
        kind.fresh.forgetFrom(0);
        kind.fresh.make(d, history.sets(), m, nullptr, m - 2, 0);
        for (int p = 0; p <= lastPrefix; ++p) {
          ASSERT_TRUE(sameWords(kind.searched.prefix(d, p), kind.fresh.prefix(d, p), kind.words))
              << "trial " << trial << " depth " << d << " prefix " << p;
        }
        for (int q = firstSuffix; q <= m; ++q) {
          ASSERT_TRUE(sameWords(kind.searched.suffix(d, q), kind.fresh.suffix(d, q), kind.words))
              << "trial " << trial << " depth " << d << " suffix " << q;
        }
        shared += kind.searched.suffix(d, m) != kind.fresh.suffix(d, m) ||
                  kind.searched.prefix(d, lastPrefix) != kind.fresh.prefix(d, lastPrefix);
      }
    }
  }
  EXPECT_GT(shared, 100);  // the parents' runs were taken, not made again
}

// For every block of random states and limits around its figure, the
// candidate's bound is the per-column bound of the state the reduction makes
// (its nodes joined and bounded), or, once it stops early, a value that puts
// the figure past the limit, as the whole bound does.
TEST(CandidateBound, IsTheBoundOfItsResultOrPassesTheLimitAsItDoes) {
  int stopped = 0, exact = 0;
  for (int trial = 0; trial < 6; ++trial) {
    brenvik::test::ExactAlignment a(rowsOf(trial));
    a.settings.path = kernelOf(trial);
    const Problem pr(a.settings);
    RunTables hits = RunTables::ofHits(pr.n, pr.blocks, *pr.kernels);
    RandomHistory history(pr, 31u + static_cast<unsigned>(trial));
    std::vector<int> floorsFrom(static_cast<std::size_t>(pr.blocks) + 1);
    AlignedWords joins(static_cast<std::size_t>(pr.n) * static_cast<std::size_t>(pr.nodeWords));
    while (history.nodes() > 3) {
      const int m = history.nodes();
      const std::uint64_t *const *sets = history.sets();
      hits.forgetFrom(0);
      hits.make(0, sets, m, nullptr, m - 2, 0);
      pr.kernels->hitFloors(hits.prefix(0, 0), hits.suffix(0, 0), pr.blocks, floorsFrom.data());
      for (int k = 1; 2 * k <= m; ++k) {
        for (int p = 0; p + 2 * k <= m; ++p) {
          std::vector<const std::uint64_t *> firsts, seconds, result(sets, sets + p);
          int cost = 0;
          for (int i = 0; i < k; ++i) {
            firsts.push_back(sets[p + i]);
            seconds.push_back(sets[p + k + i]);
            std::uint64_t *join = joins.data() + static_cast<std::size_t>(i) * pr.nodeWords;
            cost += pr.kernels->join(sets[p + i], sets[p + k + i], join, pr.blocks);
            result.push_back(join);
          }
          result.insert(result.end(), sets + p + 2 * k, sets + m);
          const int bound =
              pr.kernels->bound(result.data(), static_cast<int>(result.size()), pr.blocks, INT_MAX);
          for (int limit = cost + bound - 40; limit <= cost + bound + 2; ++limit) {
            const int got = pr.kernels->childBound(hits.prefix(0, p), hits.suffix(0, p + 2 * k),
                                                   firsts.data(), seconds.data(), k, pr.blocks,
                                                   cost, floorsFrom.data(), limit);
            if (cost + bound <= limit) {
              ASSERT_EQ(got, bound) << "trial " << trial << " block (" << p << ", " << k << ")";
              ++exact;
            } else {
              ASSERT_GT(cost + got, limit)
                  << "trial " << trial << " block (" << p << ", " << k << ") limit " << limit;
              stopped += got != bound;
            }
          }
        }
      }
      history.reduce();
    }
  }
  EXPECT_GT(exact, 0);
  EXPECT_GT(stopped, 0);  // the early stop was taken
}

// The table of states met drops a state only when one met before holds the
// very same other nodes and scores less by more than the margin plus the
// columns where the newest node's set holds bases the other's lacks; ties
// and states of other nodes are kept; of two states of the same nodes the
// lower scoring one is the one kept.
TEST(StateTable, DropsAStateOnlyWhenOneMetBeforeMakesItNeedless) {
  brenvik::test::ExactAlignment a(rowsOf(0));
  const Problem pr(a.settings);
  const std::uint64_t *narrow = pr.leaf(0), *wide = pr.leaf(1);
  // Columns where each holds a base the other lacks.
  const int narrowOverWide = pr.kernels->notWithin(narrow, wide, pr.blocks, INT_MAX);
  const int wideOverNarrow = pr.kernels->notWithin(wide, narrow, pr.blocks, INT_MAX);
  ASSERT_GT(narrowOverWide, 0);
  ASSERT_GT(wideOverNarrow, 0);
  const std::uint64_t nodes[] = {0, 20, 21, 3, 22};
  const std::uint64_t otherNodes[] = {0, 20, 21, 4, 22};
  const int newest = 2;
  struct Case {
    const char *name;
    int keptScore;
    int score;
    int margin;
    const std::uint64_t *keptSet;
    const std::uint64_t *set;
    const std::uint64_t *identities;
    bool dropped;
  };
  const Case cases[] = {
      {"the same set, one change dearer", 100, 101, 0, narrow, narrow, nodes, true},
      {"the same set and score: a tie", 100, 100, 0, narrow, narrow, nodes, false},
      {"one change dearer, within the margin", 100, 101, 1, narrow, narrow, nodes, false},
      {"dearer by just the columns it adds", 100, 100 + wideOverNarrow, 0, narrow, wide, nodes,
       false},
      {"dearer by more than the columns it adds", 100, 101 + wideOverNarrow, 0, narrow, wide, nodes,
       true},
      {"another node elsewhere", 100, 200, 0, narrow, narrow, otherNodes, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StateTable table(pr.n, pr.nodeWords, 1 << 16);
    EXPECT_FALSE(table.dominated(nodes, 5, newest, c.keptSet, c.keptScore, c.margin, *pr.kernels,
                                 pr.blocks));
    EXPECT_EQ(
        table.dominated(c.identities, 5, newest, c.set, c.score, c.margin, *pr.kernels, pr.blocks),
        c.dropped);
  }
  // The newest node's own identity is not compared: the states differ there.
  StateTable table(pr.n, pr.nodeWords, 1 << 16);
  const std::uint64_t newer[] = {0, 20, 99, 3, 22};
  EXPECT_FALSE(table.dominated(nodes, 5, newest, narrow, 100, 0, *pr.kernels, pr.blocks));
  EXPECT_TRUE(table.dominated(newer, 5, newest, narrow, 101, 0, *pr.kernels, pr.blocks));
  // A lower score for the same nodes takes the place of the higher one.
  StateTable lower(pr.n, pr.nodeWords, 1 << 16);
  EXPECT_FALSE(lower.dominated(nodes, 5, newest, narrow, 100, 0, *pr.kernels, pr.blocks));
  EXPECT_FALSE(lower.dominated(nodes, 5, newest, narrow, 90, 0, *pr.kernels, pr.blocks));
  EXPECT_TRUE(lower.dominated(nodes, 5, newest, narrow, 95, 0, *pr.kernels, pr.blocks));
}
