// trees.nex: a run's trees in a NEXUS TREES block, for tree viewers that
// read rooting and node annotations from it.
#ifndef BRENVIK_DRIVER_OUTPUT_NEXUS_TREES_H
#define BRENVIK_DRIVER_OUTPUT_NEXUS_TREES_H

#include <string>
#include <vector>

#include "driver/output/tree_newick.h"
#include "driver/trees/tree_records.h"

namespace brenvik::driver {

// A sequence name as a NEXUS word: unchanged when it holds only letters,
// digits and '.', else between single quotes with each quote doubled (an
// unquoted '_' would be read as a blank, and other punctuation ends a word).
std::string nexusName(const std::string &name);

// The NEXUS file: "#NEXUS", then one TREES block whose TRANSLATE maps 1 to n
// to the sequence names (rows in order) and whose trees name leaves by those
// numbers: best1, best2, ... the best trees in list order, rooted ([&R]),
// with their ACCTRAN branch lengths over `rows`; then "majority" and
// "strict", the consensus trees of `consensus` that were made, unrooted
// ([&U]), each group annotated with its support (supportAnnotation).
std::string nexusTrees(const TreeList &best, const std::vector<std::string> &names,
                       const std::vector<std::string> &rows, const ConsensusTrees &consensus);

}  // namespace brenvik::driver

#endif
