// Given trees in Newick (--evaluate FILE): one or more rooted binary trees
// over the alignment's rows, each turned into the slot arrays that search
// results carry.
//
// What is read. A tree is a subtree followed by ';'. A subtree is a leaf
// name, or '(' subtrees separated by ',' ')' followed by an optional internal
// label; either may be followed by ':' and a branch length (a number).
// Internal labels and branch lengths are checked for form and otherwise
// ignored; so are bracketed comments ([...], anywhere between tokens; PHYLIP's
// tree weights are such comments). Blanks and line ends between tokens are
// free. A name is quoted ('...', a quote inside doubled: 'it''s') or
// unquoted: a run of characters other than blanks and ( ) [ ] ' : ; ,. An
// unquoted name matches the row of that name, or else, as Newick writes
// blanks as underscores, the row whose name has blanks where it has
// underscores.
//
// What is refused (InputError, one line naming the source):
//  - malformed text: "SOURCE:LINE:COLUMN: what was expected and found";
//  - a tree that does not fit the rows: "SOURCE:LINE: tree K: ..." (K counts
//    the trees from 1; LINE is where the fault lies, or where the tree
//    starts): an unknown name, a name given twice, a row with no leaf, a
//    leaf without a name, a node with one child, a node with three or more
//    (a root with three children is an unrooted tree: the message says to
//    root it);
//  - a text with no tree.
// Trees are kept rooted as written.
#ifndef BRENVIK_DRIVER_TREE_INPUT_NEWICK_READER_H
#define BRENVIK_DRIVER_TREE_INPUT_NEWICK_READER_H

#include <string>
#include <string_view>
#include <vector>

#include "tree/tree_arrays.h"

namespace brenvik::driver {

struct GivenTree {
  // 2n-1 slots: internal 0..n-2 numbered in pre-order as written (root 0,
  // children in the order written), leaf slot n-1+r is row r.
  TreeArrays tree;
  int line = 0;  // where the tree starts, from 1
};

// The trees of `text` over the rows named `names` (2 or more, distinct:
// std::invalid_argument otherwise); `source` names the text in messages.
std::vector<GivenTree> parseNewickTrees(std::string_view text, const std::string &source,
                                        const std::vector<std::string> &names);

// The trees of the file at `path` ("-": standard input; gzip data is
// uncompressed), as readSource reads alignments.
std::vector<GivenTree> readNewickTrees(const std::string &path,
                                       const std::vector<std::string> &names);

}  // namespace brenvik::driver

#endif
