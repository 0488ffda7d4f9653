// The support of the reference tree's splits as text: the support table
// and the reference tree in Newick with the supports as node labels.
#ifndef BRENVIK_DRIVER_OUTPUT_SUPPORT_TEXT_H
#define BRENVIK_DRIVER_OUTPUT_SUPPORT_TEXT_H

#include <string>
#include <vector>

#include "driver/trees/split_support.h"
#include "tree.h"

namespace brenvik::driver {

// The support table: comment lines, a heading, then one line per split:
// pattern ('*' for rows away from the first sequence, '.' for the others),
// support in percent with one decimal, and the names of the rows marked '*'
// joined by ',' (a name holding ',', '"' or a tab is written between double
// quotes, its quotes doubled). Columns are separated by tabs.
std::string supportTableText(const SupportReport &report, const std::vector<std::string> &names);

// The reference tree in Newick with the sequence names and the support of
// each internal node as its label.
std::string supportNewick(const tree *reference, const SupportReport &report,
                          const std::vector<std::string> &names);

}  // namespace brenvik::driver

#endif
