// Parsimony branch lengths under ACCTRAN: where the changes go, gaps that
// never change, and lengths that add up to the Fitch score of the search;
// the changes of each column.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "driver/trees/branch_lengths.h"
#include "driver/trees/tree_records.h"
#include "driver_fixtures.h"
#include "history_fixtures.h"
#include "tree/search/fitch.h"

namespace {

using namespace brenvik::driver;

TEST(BranchLengths, AcctranPutsChangesAsNearTheRootAsItCan) {
  // (A,(B,(C,D))): slot 0 the root, 1 = (B,(C,D)), 2 = (C,D); leaves 3 to 6.
  const TreePtr t = treeFromArrays(brenvik::test::ladderTree(), 4);
  struct Case {
    const char *column;  // the bases of A, B, C, D
    std::vector<int> lengths;
  };
  const Case cases[] = {
      // Root {A,C} takes A; (B,(C,D)) has {C}: one change above it, where the
      // delayed placement would put two parallel ones above B and D.
      {"ACAC", {0, 1, 0, 0, 0, 1, 0}},
      // Root takes A, A keeps C's change on its own branch.
      {"CACA", {0, 0, 0, 1, 0, 1, 0}},
      // Gaps match whatever their parent holds.
      {"-C-A", {0, 0, 0, 0, 1, 0, 0}},
      {"----", {0, 0, 0, 0, 0, 0, 0}},
      {"GGGG", {0, 0, 0, 0, 0, 0, 0}},
      // Four bases: three changes.
      {"TGCA", {0, 0, 0, 1, 1, 1, 0}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> rows;
    for (const char *p = c.column; *p != '\0'; ++p) rows.emplace_back(1, *p);
    EXPECT_EQ(acctranBranchLengths(t.get(), rows), c.lengths) << c.column;
  }
}

TEST(BranchLengths, AddUpToTheFitchScoreOfEveryTree) {
  // Every duplication tree of 7 copies, over columns at the word edges of the
  // bit-parallel scorer; random rows with gaps, the seed 1000 + columns.
  const std::vector<TreeArrays> trees = history_fixtures::allDuplicationTrees(7);
  ASSERT_GT(trees.size(), 400u);
  for (int ncols : {1, 63, 64, 65, 257}) {
    const std::vector<std::string> rows =
        brenvik::test::randomRows(7, ncols, static_cast<std::uint32_t>(1000 + ncols));
    std::vector<const char *> raw;
    for (const std::string &r : rows) raw.push_back(r.c_str());
    brenvik::FitchScorer scorer(raw.data(), 7, ncols, brenvik::FitchPath::Portable);
    for (const TreeArrays &arrays : trees) {
      const TreePtr t = treeFromArrays(arrays, 7);
      const std::vector<int> lengths = acctranBranchLengths(t.get(), rows);
      ASSERT_EQ(std::accumulate(lengths.begin(), lengths.end(), 0), scorer.score(t.get()))
          << ncols << " columns, tree " << parenthesisedForm(t.get());
      EXPECT_EQ(lengths[0], 0);
    }
  }
}

TEST(ColumnChanges, EachIsTheScoreOfItsColumnAlone) {
  // Every duplication tree of 6 copies over random rows with gaps (seed 77)
  // of 65 columns: column c's changes are the score of the alignment of
  // column c alone, and they add up to the whole score.
  const std::vector<TreeArrays> trees = history_fixtures::allDuplicationTrees(6);
  const std::vector<std::string> rows = brenvik::test::randomRows(6, 65, 77);
  std::vector<std::vector<std::string>> columns(65);
  std::vector<std::unique_ptr<brenvik::FitchScorer>> alone;
  for (std::size_t c = 0; c < 65; ++c) {
    for (const std::string &r : rows) columns[c].emplace_back(1, r[c]);
    std::vector<const char *> raw;
    for (const std::string &r : columns[c]) raw.push_back(r.c_str());
    alone.push_back(std::make_unique<brenvik::FitchScorer>(raw.data(), 6, 1));
  }
  for (const TreeArrays &arrays : trees) {
    const TreePtr t = treeFromArrays(arrays, 6);
    const std::vector<int> changes = columnChanges(t.get(), rows);
    ASSERT_EQ(changes.size(), 65u);
    for (std::size_t c = 0; c < 65; ++c) {
      ASSERT_EQ(changes[c], alone[c]->score(t.get()))
          << "column " << c << ", tree " << parenthesisedForm(t.get());
    }
  }
  const TreePtr t = treeFromArrays(brenvik::test::pairsTree(), 4);
  EXPECT_THROW(columnChanges(t.get(), {"A", "C", "G", "TT"}), std::invalid_argument);
}

TEST(BranchLengths, RefusesRowsThatDoNotFit) {
  const TreePtr t = treeFromArrays(brenvik::test::pairsTree(), 4);
  EXPECT_THROW(acctranBranchLengths(t.get(), {"A", "C", "G"}), std::invalid_argument);
  EXPECT_THROW(acctranBranchLengths(t.get(), {"A", "C", "G", "TT"}), std::invalid_argument);
  try {
    acctranBranchLengths(t.get(), {"AA", "CC", "GN", "TT"});
    ADD_FAILURE() << "N was taken";
  } catch (const std::invalid_argument &e) {
    EXPECT_STREQ(e.what(), "row 3, column 2: 'N' is none of A C G T -");
  }
}

}  // namespace
