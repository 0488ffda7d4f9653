// The duplication history recovered from a tree: the leftmost-block history
// on hand-worked trees, every duplication tree of up to 7 copies rebuilt by
// replaying its history, and every other tree refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/trees/history.h"
#include "driver/trees/tree_records.h"
#include "history_fixtures.h"

namespace {

using brenvik::driver::DuplicationEvent;
using brenvik::driver::DuplicationHistory;
using brenvik::driver::historyProblem;
using brenvik::driver::isDuplicationTree;
using brenvik::driver::NotADuplicationTree;
using brenvik::driver::recoverHistory;
using brenvik::driver::TreeArrays;
using brenvik::driver::TreePtr;
using history_fixtures::allBinaryTrees;
using history_fixtures::allDuplicationTrees;
using history_fixtures::labelVector;
using history_fixtures::treeOfRuns;

// The leaf sets (bit p: leaf position p) of the internal nodes, sorted: the
// same for two arrays exactly when they hold the same tree.
std::vector<std::uint32_t> clusters(const TreeArrays &a, int n) {
  // One mask per slot: slots 0 to n-2 are the internal nodes, slots n-1 to 2n-2 the leaves in
  // position order. A mask has 32 bits, so n must not pass 32.
  std::vector<std::uint32_t> below(static_cast<std::size_t>(2 * n - 1), 0);
  const std::function<std::uint32_t(int)> walk = [&](int v) -> std::uint32_t {
    const int c0 = a.children[2 * static_cast<std::size_t>(v)];
    // A first child of -1 marks a leaf. With n = 4 the leaves start at slot 3, so slot 5 is
    // position 2 and gets mask 4.
    if (c0 == -1) return below[static_cast<std::size_t>(v)] = 1u << (v - (n - 1));
    return below[static_cast<std::size_t>(v)] =
               walk(c0) | walk(a.children[2 * static_cast<std::size_t>(v) + 1]);
  };
  walk(0);
  // The leaf masks are the same for every tree of n copies, so they are left out. Sorting then
  // removes the numbering of the internal nodes, which may differ between two arrays of one tree.
  std::vector<std::uint32_t> out(below.begin(), below.begin() + (n - 1));
  std::sort(out.begin(), out.end());
  return out;
}

// Replays the history from the root tree with the tree module's event.
TreePtr replay(const DuplicationHistory &h) {
  TreePtr t(allocTree(h.copies));
  initTree(t.get(), h.copies);  // the first event: one copy becomes two
  // Event 0 is already in the tree that initTree makes; replaying it here would add a copy too
  // many.
  for (std::size_t s = 1; s < h.events.size(); ++s) {
    const DuplicationEvent &e = h.events[s];
    // An event holds its first copy and its length, while the call takes the last copy inclusive:
    // {4, 2} becomes 4 to 5.
    duplicateByUneqRecomb(t.get(), e.first, e.first + e.length - 1);
  }
  return t;
}

// ---------------------------------------------------------------------------
// The leftmost-block history on trees worked by hand
// ---------------------------------------------------------------------------

struct HandCase {
  // Used as the suffix of the test name, so it must be unique and hold only letters, digits and
  // underscores.
  const char *name;
  int copies;
  // Pairs of first and last copy, inclusive, without the event that makes two copies of one. The
  // history below holds first and length and does include that event, so the run (0, 2)
  // corresponds to an event {0, 3}.
  std::vector<std::pair<int, int>> runs;  // the events that grow the tree
  std::vector<DuplicationEvent> history;  // the history recovered
};

// gtest finds this by the argument type and names the case with it; otherwise a failure would show
// the raw bytes of the struct.
void PrintTo(const HandCase &c, std::ostream *os) { *os << c.name; }

class HandWorked : public testing::TestWithParam<HandCase> {};

TEST_P(HandWorked, RecoversTheLeftmostBlockHistory) {
  const HandCase &c = GetParam();
  const TreeArrays tree = treeOfRuns(c.copies, c.runs);
  const DuplicationHistory h = recoverHistory(tree, c.copies);
  EXPECT_EQ(h.events, c.history);
  EXPECT_EQ(historyProblem(h, tree, c.copies), "");
}

// The lengths in a history add up to copies - 1: for fourteen_blocks 1+1+3+1+4+3 = 13. The two
// growing orders of four_two_pairs expect one history, because it is recovered from the tree
// alone.
INSTANTIATE_TEST_SUITE_P(
    Trees, HandWorked,
    testing::Values(
        HandCase{"two", 2, {}, {{0, 1}}},
        // The trees of 3 copies: ((0,1),2) and (0,(1,2)).
        HandCase{"three_left_pair", 3, {{0, 0}}, {{0, 1}, {0, 1}}},
        HandCase{"three_right_pair", 3, {{1, 1}}, {{0, 1}, {1, 1}}},
        // The six trees of 4 copies.
        HandCase{"four_comb_left", 4, {{0, 0}, {0, 0}}, {{0, 1}, {0, 1}, {0, 1}}},
        HandCase{"four_inner_pair_left", 4, {{0, 0}, {1, 1}}, {{0, 1}, {0, 1}, {1, 1}}},
        // Two independent pairs: undoing the left pair first, the history
        // makes the right pair first.
        HandCase{"four_two_pairs", 4, {{0, 0}, {2, 2}}, {{0, 1}, {1, 1}, {0, 1}}},
        HandCase{"four_two_pairs_other_order", 4, {{1, 1}, {0, 0}}, {{0, 1}, {1, 1}, {0, 1}}},
        HandCase{"four_inner_pair_right", 4, {{1, 1}, {1, 1}}, {{0, 1}, {1, 1}, {1, 1}}},
        HandCase{"four_comb_right", 4, {{1, 1}, {2, 2}}, {{0, 1}, {1, 1}, {2, 1}}},
        HandCase{"four_block_of_two", 4, {{0, 1}}, {{0, 1}, {0, 2}}},
        // Single-copy events only: ((0,(1,2)),(3,(4,5))).
        HandCase{"six_single_copy_events",
                 6,
                 {{0, 0}, {2, 2}, {1, 1}, {4, 4}},
                 {{0, 1}, {1, 1}, {2, 1}, {0, 1}, {1, 1}}},
        // One event of three copies: pairs (0,3), (1,4), (2,5), then copy 6.
        HandCase{"seven_one_block_of_three",
                 7,
                 {{0, 0}, {1, 1}, {0, 2}},
                 {{0, 1}, {0, 1}, {1, 1}, {0, 3}}},
        // tandem9, (((g1,g2),(g4,(g6,g8))),((g3,g5),(g7,g9))): grown by
        // (0..1), (1..2), (0), (5..6); the pair (g1,g2) is undone first, so
        // drawn last.
        HandCase{"nine_tandem9",
                 9,
                 {{0, 1}, {1, 2}, {0, 0}, {5, 6}},
                 {{0, 1}, {0, 2}, {1, 2}, {4, 2}, {0, 1}}},
        // 14 copies, blocks of 3, 4 and 3 among single copies.
        HandCase{"fourteen_blocks",
                 14,
                 {{0, 0}, {0, 2}, {1, 4}, {9, 9}, {2, 4}},
                 {{0, 1}, {0, 1}, {0, 3}, {5, 1}, {1, 4}, {2, 3}}}),
    [](const testing::TestParamInfo<HandCase> &p) { return std::string(p.param.name); });

TEST(History, RowsNameTheNodesOfEachCopy) {
  // ((3,5),(4,6)) in capacity 4: node 1 pairs positions 0 and 2, node 2
  // positions 1 and 3.
  const TreeArrays tree = treeOfRuns(4, {{0, 1}});
  const DuplicationHistory h = recoverHistory(tree, 4);
  EXPECT_EQ(h.copies, 4);
  // Row k lists, from left to right, the nodes that stand for the copies after k events, so row 0
  // is the root alone and the last row is the leaves.
  EXPECT_EQ(h.rows, (std::vector<std::vector<int>>{{0}, {1, 2}, {3, 4, 5, 6}}));
  // Indexed by node: the number of the event that splits it. Event 0 splits the root, event 1
  // splits nodes 1 and 2 together, and leaves keep -1.
  EXPECT_EQ(h.duplicatedAt, (std::vector<int>{0, 1, 1, -1, -1, -1, -1}));
}

TEST(History, ARecordAndItsArraysGiveOneHistory) {
  TreePtr t(allocTree(9));
  initTree(t.get(), 9);
  for (const auto &[i, j] : std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {0, 0}, {5, 6}}) {
    duplicateByUneqRecomb(t.get(), i, j);
  }
  // This overload gets no count of copies and has to take it from the record.
  const DuplicationHistory fromRecord = recoverHistory(t.get());
  const DuplicationHistory fromArrays = recoverHistory(history_fixtures::tandem9Tree(), 9);
  EXPECT_EQ(fromRecord.rows, fromArrays.rows);
  EXPECT_EQ(fromRecord.events, fromArrays.events);
}

TEST(History, ChildOrderPlaysNoPart) {
  // ((3,5),(4,6)) with every child pair swapped is the same tree.
  TreeArrays swapped = treeOfRuns(4, {{0, 1}});
  // With 4 copies only slots 0 to 2 have children; the leaves hold -1 twice, so there is nothing
  // to swap.
  for (std::size_t v = 0; v < 3; ++v)
    std::swap(swapped.children[2 * v], swapped.children[2 * v + 1]);
  const DuplicationHistory h = recoverHistory(swapped, 4);
  EXPECT_EQ(h.events, (std::vector<DuplicationEvent>{{0, 1}, {0, 2}}));
  // The root now stores its children as 2, 1, yet the row still reads 1, 2: rows follow the order
  // of the copies, not the stored order.
  EXPECT_EQ(h.rows, (std::vector<std::vector<int>>{{0}, {1, 2}, {3, 4, 5, 6}}));
  EXPECT_EQ(historyProblem(h, swapped, 4), "");
}

// ---------------------------------------------------------------------------
// Every tree of up to 7 copies
// ---------------------------------------------------------------------------

TEST(History, EveryDuplicationTreeReplaysToItself) {
  // Rooted duplication trees of n ordered copies: 1, 2, 6, 22, 92, 420.
  const std::map<int, std::size_t> count{{2, 1}, {3, 2}, {4, 6}, {5, 22}, {6, 92}, {7, 420}};
  for (int n = 2; n <= 7; ++n) {
    const std::vector<TreeArrays> trees = allDuplicationTrees(n);
    // Checking the count first keeps a generator that misses trees from making the loop below pass
    // on too few.
    EXPECT_EQ(trees.size(), count.at(n)) << n << " copies";
    for (const TreeArrays &tree : trees) {
      const TreePtr original = brenvik::driver::treeFromArrays(tree, n);
      const DuplicationHistory h = recoverHistory(tree, n);
      // Fatal, because replaying a history that does not fit the tree would only add misleading
      // failures.
      ASSERT_EQ(historyProblem(h, tree, n), "")
          << brenvik::driver::parenthesisedForm(original.get());
      // There is one row before the first event and one more after each event.
      ASSERT_EQ(h.events.size(), h.rows.size() - 1);
      EXPECT_EQ(h.events.front(), (DuplicationEvent{0, 1}));
      const TreePtr rebuilt = replay(h);
      EXPECT_EQ(labelVector(rebuilt.get()), labelVector(original.get()))
          << brenvik::driver::parenthesisedForm(original.get()) << " replayed as "
          << brenvik::driver::parenthesisedForm(rebuilt.get());
    }
  }
}

TEST(History, RefusesExactlyTheTreesThatAreNoDuplicationTrees) {
  for (int n = 3; n <= 7; ++n) {
    std::set<std::vector<std::uint32_t>> duplication;
    // Cluster lists serve as the key, since the two generators may number the internal nodes of
    // one tree differently.
    for (const TreeArrays &t : allDuplicationTrees(n)) duplication.insert(clusters(t, n));
    const std::vector<TreeArrays> all = allBinaryTrees(n);
    std::size_t expectedAll = 1;
    // For 4 copies this gives 3 * 5 = 15 trees, of which 6 are duplication trees, so 9 must be
    // refused.
    for (int k = 3; k <= 2 * n - 3; k += 2) expectedAll *= static_cast<std::size_t>(k);
    ASSERT_EQ(all.size(), expectedAll) << n << " copies";  // (2n-3)!!
    std::size_t recovered = 0;
    for (const TreeArrays &t : all) {
      const bool isDuplication = duplication.count(clusters(t, n)) > 0;
      // The yes-or-no answer and the recovery below must both agree with the generated set; any
      // exception other than NotADuplicationTree ends the test as a failure.
      EXPECT_EQ(isDuplicationTree(t, n), isDuplication);
      try {
        const DuplicationHistory h = recoverHistory(t, n);
        EXPECT_TRUE(isDuplication) << "a history for a tree that is none";
        EXPECT_EQ(historyProblem(h, t, n), "");
        ++recovered;
      } catch (const NotADuplicationTree &) {
        EXPECT_FALSE(isDuplication) << "a duplication tree refused";
      }
    }
    // Also fails if a duplication tree never turned up among all the binary trees, which the
    // checks inside the loop could not notice.
    EXPECT_EQ(recovered, duplication.size()) << n << " copies";
  }
}

// ---------------------------------------------------------------------------
// Refusals
// ---------------------------------------------------------------------------

TEST(History, RefusesANonDuplicationTreeWithAClearMessage) {
  // (((3,5),4),6): copies 0 and 2 are siblings, but copy 1 is not the sibling
  // of copy 3.
  const TreeArrays t{{-1, 0, 1, 2, 1, 2, 0}, {1, 6, 2, 4, 3, 5, -1, -1, -1, -1, -1, -1, -1, -1}};
  try {
    recoverHistory(t, 4);
    FAIL() << "no refusal";
  } catch (const NotADuplicationTree &e) {
    // Nothing has been undone yet, so the slots named are the four leaves, 3 to 6.
    EXPECT_STREQ(
        e.what(),
        "not a duplication tree: after undoing 0 duplication event(s), no run of adjacent copies "
        "among the 4 left (slots 3 4 5 6) is the product of one tandem duplication");
  }
}

TEST(History, RefusalNamesHowFarTheUndoingGot) {
  // (((4,5),(6,8)),7): the pair (0,1) is undone, then 2 and 4 are siblings
  // with 3 between them but nothing after 4 to pair with 3.
  const TreeArrays t{{-1, 0, 1, 1, 2, 2, 3, 0, 3},
                     {1, 7, 2, 3, 4, 5, 6, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};
  // The inner handler checks the message and throws again, so that the outer check still sees the
  // type, and fails if nothing was thrown at all.
  EXPECT_THROW(
      {
        try {
          recoverHistory(t, 5);
        } catch (const NotADuplicationTree &e) {
          EXPECT_NE(std::string(e.what()).find("after undoing 1 duplication event(s)"),
                    std::string::npos)
              << e.what();
          // Leaves 4 and 5 have been merged into their parent, node 2, which now stands first in
          // the list in their place.
          EXPECT_NE(std::string(e.what()).find("among the 4 left (slots 2 6 7 8)"),
                    std::string::npos)
              << e.what();
          throw;
        }
      },
      NotADuplicationTree);
}

TEST(History, RefusesMalformedArraysAsSuch) {
  struct Bad {
    const char *what;
    TreeArrays arrays;
    int nrows;
    const char *message;
  };
  const TreeArrays good = treeOfRuns(3, {{0, 0}});
  TreeArrays cycle = good;  // slot 1 made its own parent and child
  // The children of slot v are at 2v and 2v + 1, so index 2 is the first child of slot 1.
  cycle.children[2] = 1;
  const std::vector<Bad> cases{
      {"too few slots", {{-1, 0, 0}, {1, 2, -1, -1, -1, -1}}, 3, "expected 5 parent entries"},
      {"one leaf", {{-1}, {-1, -1}}, 1, "at least 2 leaves"},
      {"a cycle", cycle, 3, "not a complete tree of 3 leaves"},
  };
  for (const Bad &b : cases) {
    // Malformed arrays have to throw here too; an answer of false would pass them off as a proper
    // tree of the wrong kind.
    EXPECT_THROW(isDuplicationTree(b.arrays, b.nrows), std::invalid_argument) << b.what;
    try {
      recoverHistory(b.arrays, b.nrows);
      ADD_FAILURE() << b.what << ": no refusal";
    } catch (const NotADuplicationTree &e) {
      // This handler comes before the one for invalid_argument so that a refusal of the wrong kind
      // is reported even if its type derives from that one.
      ADD_FAILURE() << b.what << ": refused as no duplication tree: " << e.what();
    } catch (const std::invalid_argument &e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos)
          << b.what << ": " << e.what();
    }
  }
}

// The record has room for 5 copies but holds 3: two from initTree and one from the event.
TEST(History, RefusesARecordThatIsNotComplete) {
  TreePtr t(allocTree(5));
  initTree(t.get(), 5);
  duplicateByUneqRecomb(t.get(), 0, 0);
  EXPECT_THROW(recoverHistory(t.get()), std::invalid_argument);
}

TEST(History, ProblemsOfABrokenHistoryAreNamed) {
  const TreeArrays tree = history_fixtures::tandem9Tree();
  const DuplicationHistory good = recoverHistory(tree, 9);
  DuplicationHistory swappedEvents = good;
  // Events 1 and 2 are {0, 2} and {1, 2}, so the swap changes which copies are duplicated while
  // the lengths stay the same.
  std::swap(swappedEvents.events[1], swappedEvents.events[2]);
  DuplicationHistory wrongRow = good;
  std::swap(wrongRow.rows[2][0], wrongRow.rows[2][1]);
  DuplicationHistory wrongMark = good;
  // The root is split by event 0, so any other number is wrong. Events and rows are left intact,
  // which is why the exact message can be expected below.
  wrongMark.duplicatedAt[0] = 3;
  EXPECT_NE(historyProblem(swappedEvents, tree, 9), "");
  EXPECT_NE(historyProblem(wrongRow, tree, 9), "");
  EXPECT_EQ(historyProblem(wrongMark, tree, 9), "duplicatedAt does not match the events");
}

}  // namespace
