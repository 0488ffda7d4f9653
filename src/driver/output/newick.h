// Newick text of trees with the sequence names: the module's tree records
// and consensus trees.
#ifndef BRENVIK_DRIVER_OUTPUT_NEWICK_H
#define BRENVIK_DRIVER_OUTPUT_NEWICK_H

#include <string>
#include <vector>

#include "driver/trees/consensus.h"
#include "driver/trees/tree_records.h"
#include "tree/tree.h"

namespace brenvik::driver {

// A sequence name as a Newick label: unchanged when it holds none of the
// characters that Newick reserves (blanks, ( ) [ ] ' : ; ,), else between
// single quotes with each quote doubled. An empty name is written ''.
std::string newickName(const std::string &name);

// Newick text of complete tree t, ending with ';': the leaf in slot
// nrows-1+r is named names[r]; internal slot v, the root excepted, carries
// nodeLabels[v] after its closing parenthesis when that is given and not
// empty; slot v, the root excepted, carries ":" and branchLengths[v] when
// that is given. The first child is written first.
std::string newickOfTree(const tree *t, const std::vector<std::string> &names,
                         const std::vector<std::string> &nodeLabels = {},
                         const std::vector<int> &branchLengths = {});

// One Newick line per tree of the list, in list order.
std::string newickOfList(const TreeList &list, const std::vector<std::string> &names);

// What a consensus group carries after its closing parenthesis: the text of
// its support (supportLabel, supportAnnotation), or nothing when null.
using SupportText = std::string (*)(SupportPercent);

// A support as a node annotation that tree viewers show: "[&support=99.5]",
// the percent with one decimal, rounded half up (as in support.tsv).
std::string supportAnnotation(SupportPercent support);

// A consensus tree in Newick, ';' and a line end included: an unrooted tree
// written from row 0's side (its top node holds row 0), leaves named
// names[r], the members of each node ordered by their first sequence. Each
// group carries supportText(its support) when that is given.
// std::invalid_argument when the names are not one per sequence.
std::string consensusNewick(const Consensus &consensus, const std::vector<std::string> &names,
                            SupportText supportText);

// The same with supportLabel as the groups' labels, or with none.
inline std::string consensusNewick(const Consensus &consensus,
                                   const std::vector<std::string> &names, bool supportLabels) {
  return consensusNewick(consensus, names, supportLabels ? &supportLabel : nullptr);
}

}  // namespace brenvik::driver

#endif
