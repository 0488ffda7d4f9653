// Split masks and the share count keyed by them: the masks agree with the
// module's split codes wherever those serve, reach 64 leaves, and a tree
// votes once for each split it has, where the specified table counts the
// split of a root with two internal children twice.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "common/best_list.h"
#include "tree/model/failure.h"
#include "tree/support/split_shares.h"
#include "tree/support/splits.h"
#include "tree/tree.h"

namespace {

using brenvik::test::caterpillar;
using brenvik::test::grownTree;
using brenvik::test::OwnedTree;

std::vector<std::uint64_t> masksOf(const tree *t) {
  std::vector<std::uint64_t> masks(static_cast<std::size_t>(t->numintnodes), 99);
  brenvik::splitMasks(t, masks.data());
  return masks;
}

// A duplication tree of n leaves grown by random tandem duplications.
OwnedTree randomTree(int n, std::mt19937 &random) {
  OwnedTree t(allocTree(n));
  initTree(t.get(), n);
  while (t->numleaves < n) {
    const int first = static_cast<int>(random() % static_cast<unsigned>(t->numleaves));
    const int room = std::min(t->numleaves - first, n - t->numleaves);
    const int last = first + static_cast<int>(random() % static_cast<unsigned>(room));
    duplicateByUneqRecomb(t.get(), first, last);
  }
  return t;
}

TEST(SplitMasks, AgreeWithTheSplitCodes) {
  std::mt19937 random(20240611);  // fixed: a failure replays
  for (int n : {2, 3, 5, 9, 17, 30}) {
    for (int k = 0; k < 20; ++k) {
      OwnedTree t = randomTree(n, random);
      std::vector<int> codes(static_cast<std::size_t>(n - 1));
      brenvik::splitCodes(t.get(), codes.data());
      const std::vector<std::uint64_t> masks = masksOf(t.get());
      for (int v = 0; v < n - 1; ++v) {
        // Code bit n-1-p and mask bit p both stand for the leaf at position p.
        std::uint64_t fromCode = 0;
        for (int p = 0; p < n; ++p) {
          if ((codes[static_cast<std::size_t>(v)] >> (n - 1 - p)) & 1)
            fromCode |= std::uint64_t{1} << p;
        }
        EXPECT_EQ(masks[static_cast<std::size_t>(v)], fromCode) << "n " << n << " node " << v;
      }
    }
  }
}

TEST(SplitMasks, ServeUpTo64Leaves) {
  for (int n : {31, 63, 64}) {
    OwnedTree t = caterpillar(n);  // internal node i holds positions i..n-1
    const std::vector<std::uint64_t> masks = masksOf(t.get());
    EXPECT_EQ(masks[0], 0u) << n;
    for (int i = 1; i < n - 1; ++i) {
      const std::uint64_t fromI = ~std::uint64_t{0} << i;
      const std::uint64_t all = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
      EXPECT_EQ(masks[static_cast<std::size_t>(i)], fromI & all) << n << " " << i;
    }
  }
}

TEST(SplitMasks, RefuseWhatIsNoCompleteTree) {
  const brenvik::FailureHandler before = brenvik::setFailureHandler(brenvik::throwFailure);
  OwnedTree partial(allocTree(4));
  initTree(partial.get(), 4);  // 2 of its 4 leaves
  std::vector<std::uint64_t> masks(3);
  EXPECT_THROW(brenvik::splitMasks(partial.get(), masks.data()), brenvik::FailureRaised);
  OwnedTree cycle = caterpillar(4);
  cycle->children[2][1] = 1;  // node 1 below itself
  EXPECT_THROW(brenvik::splitMasks(cycle.get(), masks.data()), brenvik::FailureRaised);
  brenvik::setFailureHandler(before);
}

TEST(SplitShares, EachTreeVotesOnceForEachOfItsSplits) {
  // ((3,4),(5,6)): both children of the root make the split {3,4}|{5,6}.
  OwnedTree pairs = grownTree(4, {{0, 0}, {2, 2}});
  OwnedTree ladder = caterpillar(4);      // (3,(4,(5,6))): nodes {5,6} and {4,5,6}
  const std::uint64_t awayOf34 = 0b1100;  // rows 2 and 3 lie away from row 0
  std::vector<tree *> both{pairs.get(), ladder.get()};

  std::vector<float> table(static_cast<std::size_t>(brenvik::supportTableSize(4)), 0.0f);
  brenvik::addTreeShares(table.data(), both.data(), 2);
  EXPECT_FLOAT_EQ(table[0b0011], 1.0f + 0.5f);  // the table: 2 * 1/2 from pairs, 1/2 from ladder

  brenvik::SplitShares shares;
  shares.addReplicate(both.data(), 2);
  EXPECT_DOUBLE_EQ(shares.votes(awayOf34), 1.0);  // 1/2 from each tree
  EXPECT_DOUBLE_EQ(shares.votes(0b1110), 0.5);    // ladder's {4,5,6}: row 0 against the rest
  EXPECT_DOUBLE_EQ(shares.votes(0), 0.0);         // the root's empty split is no vote
  std::vector<tree *> one{pairs.get()};
  shares.addReplicate(one.data(), 1);
  EXPECT_DOUBLE_EQ(shares.votes(awayOf34), 2.0);
  EXPECT_DOUBLE_EQ(shares.votes(0b0101), 0.0);  // never met
}

}  // namespace
