// The rules of reductions (rules/reduction.h): the acceptance rule as stated
// makes every duplication tree exactly once, its fast form agrees with it,
// the fit of a history, and the bytes of a reduction.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "engines/exact/exact.h"
#include "rules/reduction.h"

namespace {

using brenvik::Reduction;

// Every accepted history from a state, by the plain rule only: the forms of
// the trees they make are added to `forms`, and each history counted.
void enumerateAccepted(int n, std::vector<int> made, std::vector<Reduction> &history,
                       std::multiset<std::string> &forms) {
  const int m = static_cast<int>(made.size());
  if (m == 1) {
    forms.insert(brenvik::treeOfHistory(n, history).form);
    return;
  }
  const int step = static_cast<int>(history.size()) + 1;
  for (int p = 0; p + 2 <= m; ++p) {
    for (int k = 1; p + 2 * k <= m; ++k) {
      const Reduction r{static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(k)};
      ASSERT_TRUE(brenvik::reductionFits(r, m));
      if (!brenvik::reductionAccepted(made, r)) continue;
      std::vector<int> next(made.begin(), made.begin() + p);
      next.insert(next.end(), static_cast<std::size_t>(k), step);
      next.insert(next.end(), made.begin() + p + 2 * k, made.end());
      history.push_back(r);
      enumerateAccepted(n, next, history, forms);
      history.pop_back();
    }
  }
}

TEST(ReductionRules, AcceptedHistoriesMakeEveryTreeExactlyOnce) {
  // The numbers of rooted duplication trees of 1 to 9 copies.
  const std::size_t counts[] = {1, 1, 2, 6, 22, 92, 420, 2042, 10404};
  for (int n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    std::multiset<std::string> forms;
    std::vector<Reduction> history;
    enumerateAccepted(n, std::vector<int>(static_cast<std::size_t>(n), 0), history, forms);
    EXPECT_EQ(forms.size(), counts[n - 1]);
    EXPECT_EQ(std::set<std::string>(forms.begin(), forms.end()).size(), forms.size());
  }
}

// The fast form against the plain rule, on random made-steps (few distinct
// steps, so that ties are common) of states of 2 to 64 nodes.
TEST(ReductionRules, FirstLatestFormAgreesWithThePlainRule) {
  const unsigned seed = 6421;
  std::mt19937 gen(seed);
  int accepted = 0, refused = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int m = 2 + static_cast<int>(gen() % 63);
    const int steps = 1 + static_cast<int>(gen() % 6);
    std::vector<int> made(static_cast<std::size_t>(m));
    for (int &s : made) s = static_cast<int>(gen() % static_cast<unsigned>(steps));
    std::vector<int> firstLatest(static_cast<std::size_t>(m));
    brenvik::firstLatestPositions(made, firstLatest.data());
    for (int p = 0; p + 2 <= m; ++p) {
      for (int k = 1; p + 2 * k <= m; ++k) {
        const bool plain = brenvik::reductionAccepted(
            made, Reduction{static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(k)});
        ASSERT_EQ(brenvik::acceptedByFirstLatest(firstLatest.data(), p, k), plain)
            << "seed " << seed << " trial " << trial << ": block (" << p << ", " << k << ") of "
            << m << " nodes";
        ++(plain ? accepted : refused);
      }
    }
  }
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}

TEST(ReductionRules, HistoriesFitUntilABlockLeavesTheNodes) {
  struct Case {
    int nodes;
    std::vector<Reduction> history;
    std::size_t fitting;
    int nodesLeft;
  };
  const Case cases[] = {
      {1, {}, 0, 1},
      {4, {{0, 2}, {0, 1}}, 2, 1},          // a complete history
      {5, {{1, 2}}, 1, 3},                  // the block reaches the last node
      {5, {{2, 2}}, 0, 5},                  // one past it
      {4, {{0, 0}}, 0, 4},                  // no block
      {6, {{0, 1}, {3, 1}, {3, 1}}, 2, 4},  // the third lies outside the 4 nodes left
      {64, {{0, 32}, {0, 16}, {16, 8}}, 2, 16},
  };
  for (const Case &c : cases) {
    const brenvik::HistoryFit fit = brenvik::fitOfHistory(c.history, c.nodes);
    EXPECT_EQ(fit.fitting, c.fitting) << c.nodes << " nodes, " << c.history.size();
    EXPECT_EQ(fit.nodes, c.nodesLeft) << c.nodes << " nodes, " << c.history.size();
  }
}

TEST(ReductionRules, AReductionIsItsPositionThenItsHalf) {
  const std::vector<Reduction> history = {{3, 2}, {0, 1}, {255, 32}};
  std::vector<std::uint8_t> bytes = {7};  // what was there stays
  brenvik::appendReductionBytes(history, bytes);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{7, 3, 2, 0, 1, 255, 32}));
  EXPECT_EQ(brenvik::readReductionBytes(bytes.data() + 1, history.size()), history);
  EXPECT_EQ(brenvik::serializeUnit(brenvik::ExactUnit{history}),
            (std::vector<std::uint8_t>{3, 3, 2, 0, 1, 255, 32}));
}

}  // namespace
