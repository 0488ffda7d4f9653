// Parsimony branch lengths and the changes of each column.
//
// Branch lengths: the number of base changes on each branch of a
// tree under one most-parsimonious reconstruction of its ancestral bases,
// ACCTRAN (changes placed as close to the root as the score allows).
//
// Per column, as the search scores it (a gap matches every base):
//   1. Fitch's pass up from the leaves: a leaf's set is its base, or all four
//      bases for a gap; a node's set is the intersection of its children's
//      sets when that is not empty, else their union (one change).
//   2. The pass down from the root: the root takes the first base of its set
//      in the order A, C, G, T; every other node keeps its parent's base when
//      its own set holds it, else takes the first base of its set.
//   A branch's length is the number of columns whose base differs across it.
// Taking the parent's base whenever the node's set from the first pass holds
// it is what moves changes rootwards (ACCTRAN); a node whose set lacks the
// parent's base needs one change there, and a leaf whose set is a gap's
// always holds it. The changes in a column are exactly the unions of the
// first pass, so a tree's lengths add up to its Fitch score.
#ifndef BRENVIK_DRIVER_TREES_BRANCH_LENGTHS_H
#define BRENVIK_DRIVER_TREES_BRANCH_LENGTHS_H

#include <string>
#include <vector>

#include "tree/tree.h"

namespace brenvik::driver {

// The name of the reconstruction, as the outputs and the help text give it.
inline constexpr const char *kBranchLengthMethod = "ACCTRAN";

// lengths[v]: the changes on the branch above slot v of complete tree t (0 for
// the root). rows: t's leaf count of equal-length rows of A C G T -, the leaf
// at position p being rows[p]. Throws std::invalid_argument when the rows do
// not fit the tree or hold another character.
std::vector<int> acctranBranchLengths(const tree *t, const std::vector<std::string> &rows);

// changes[c]: the Fitch changes of column c in complete tree t (step 1 above:
// the unions of the pass up), so they add up to t's parsimony score. Rows and
// throws as acctranBranchLengths. What a paired test of two trees compares
// column by column (signed_rank_test.h).
std::vector<int> columnChanges(const tree *t, const std::vector<std::string> &rows);

}  // namespace brenvik::driver

#endif
