// The search against the straightforward search (cost vectors, heap copies,
// dense tries) on random alignments: same progress lines, same best-tree list
// in the same order, same score, same store sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "common/tree_fixtures.h"
#include "straightforward_search.h"
#include "tree/tree.h"

namespace {

std::string renumbered(const std::string &out) {
  std::string result;
  const std::regex line("arbre ([0-9]+) ");
  std::smatch m;
  std::string rest = out;
  long first = -1;
  while (std::regex_search(rest, m, line)) {
    const long n = std::stol(m[1]);
    if (first < 0) first = n;
    result += m.prefix().str() + "arbre " + std::to_string(n - first + 1) + " ";
    rest = m.suffix().str();
  }
  return result + rest;
}

}  // namespace

TEST(SearchOracle, MatchesStraightforwardSearchOnRandomAlignments) {
  const unsigned seed = 7031;
  std::mt19937 gen(seed);
  for (int trial = 0; trial < 24; ++trial) {
    const int rows = 3 + trial % 6;                 // 3 to 8 rows
    const int cols = static_cast<int>(gen() % 40);  // 0 to 39 columns
    const int alphabetSize = 2 + trial % 4;         // few states: many ties
    std::vector<std::string> r(static_cast<std::size_t>(rows));
    for (auto &s : r) {
      for (int c = 0; c < cols; ++c) s += "AC-GT"[gen() % static_cast<unsigned>(alphabetSize)];
    }
    const auto expected = brenvik::oracle::straightforwardSearch(r);

    brenvik::test::GlobalAlignment a(r, cols);
    initTreeStores(rows);
    initDupliTree();
    reInitTreeStores(rows);
    testing::internal::CaptureStdout();
    buildChildren(dt_root, rows);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();

    SCOPED_TRACE("seed " + std::to_string(seed) + " trial " + std::to_string(trial));
    EXPECT_EQ(minpars, expected.minpars);
    EXPECT_EQ(brenvik::test::listForms(), expected.list);
    EXPECT_EQ(renumbered(out), expected.progress);
    for (int L = 1; L <= rows; ++L) {
      EXPECT_EQ(treestores[L]->numnodes, expected.storeSizes[static_cast<std::size_t>(L - 1)]) << L;
    }
  }
}
