// Templeton's test: do two trees of one alignment differ in cost more than
// chance would make them? The Wilcoxon signed-rank test over the columns of
// the alignment, as parsimony programs compare user trees.
//
// Definition. For column c let d_c = changesA[c] - changesB[c] (the Fitch
// changes of the column in tree A and in tree B, branch_lengths.h). Columns
// with d_c = 0 are left out (Wilcoxon's rule); n is the number left. Their
// |d_c| are ranked 1..n from the smallest, tied values taking the average of
// the ranks they span. W+ is the sum of the ranks of the columns where A
// costs more (d_c > 0), W- of those where it costs less; W+ + W- = n(n+1)/2.
// Under the null hypothesis the two trees fit the data equally well: each
// column's difference is as likely to favour one tree as the other, so given
// the ranks every assignment of signs has probability 2^-n.
//
// One-sided. The question asked is "does tree A cost significantly more than
// tree B?", with A and B fixed by their roles before the data are looked at
// (A the best duplication tree or a user's tree, B the best unconstrained
// tree or the first best tree): the duplication model can only cost more
// than the unconstrained search, never less, so only large W+ is evidence
// against it, and a two-sided test would halve the power to see it. The
// p-value is P(W+ >= observed W+) under the null hypothesis.
//
//  - n = 0 (the trees cost the same in every column): p = 1.
//  - n <= exactUpTo (kExactSignedRankLimit by default): the exact null
//    distribution given the ranks, ties included: with doubled ranks (whole
//    numbers), the distribution of the sum of a random subset is counted by
//    dynamic programming over the columns, O(n^3) steps.
//  - beyond: the normal approximation, mean n(n+1)/4, variance
//    n(n+1)(2n+1)/24 - sum over tie groups of (t^3 - t)/48, with a
//    continuity correction of 1/2: p = 1 - Phi((W+ - mean - 1/2) / sd).
//
// Caveat for the reader of p: tree B is chosen as the best of many trees on
// the same data, which makes A look worse than it is (the test is liberal).
// p < 0.05 is a warning (the rows may be out of chromosome order, or the
// history not purely tandem), not a proof.
#ifndef BRENVIK_DRIVER_TREES_SIGNED_RANK_TEST_H
#define BRENVIK_DRIVER_TREES_SIGNED_RANK_TEST_H

#include <vector>

namespace brenvik::driver {

// Up to this many differing columns the p-value is exact.
inline constexpr int kExactSignedRankLimit = 50;

// The level below which a p-value says the trees differ.
inline constexpr double kSignificanceLevel = 0.05;

struct SignedRankTest {
  long long extraSteps = 0;  // sum of d_c: tree A's score minus tree B's
  int differing = 0;         // n: the columns where the trees differ
  double rankSumMore = 0;    // W+: ranks of the columns where A costs more
  double rankSumLess = 0;    // W-: ranks of the columns where A costs less
  double p = 1;              // one-sided: P(W+ >= observed) under the null hypothesis
  bool exact = true;         // false: the normal approximation
};

// The test of tree A's column changes against tree B's; exact up to
// `exactUpTo` differing columns (the count takes n(n+1) numbers and n^3
// steps: keep it to a few hundred). Throws std::invalid_argument when the
// changes are not of one length.
SignedRankTest templetonTest(const std::vector<int> &changesA, const std::vector<int> &changesB,
                             int exactUpTo = kExactSignedRankLimit);

}  // namespace brenvik::driver

#endif
