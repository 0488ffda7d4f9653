// The support of the reference tree's splits as text: the support table
// and the reference tree in Newick with the supports as node labels.
#ifndef BRENVIK_DRIVER_OUTPUT_SUPPORT_TEXT_H
#define BRENVIK_DRIVER_OUTPUT_SUPPORT_TEXT_H

#include <string>
#include <vector>

#include "driver/trees/clade_support.h"
#include "driver/trees/split_support.h"
#include "tree/tree.h"

namespace brenvik::driver {

// One line of the support table.
struct SupportRow {
  std::string pattern;                 // one character per sequence, '*' on the side
                                       // away from the first sequence, '.' elsewhere
  SupportPercent support;              // in percent of the replicates
  std::vector<std::string> sequences;  // names of the sequences marked '*'
};

// One line of the clade table: the root's place, one clade, or one event.
struct CladeRow {
  std::string kind;                    // "root" (the root's place: its first child's rows
                                       // against the rest), "root-child" (a clade at the
                                       // root), "clade" or "event" (an event that
                                       // duplicates two or more copies at once)
  int event = 0;                       // an event's number in the history, from the root
  std::string pattern;                 // one character per sequence, '*' for the clade's;
                                       // for an event, the copy (1-9, then a-z, A-Z) the
                                       // sequence descends from
  SupportPercent support;              // in percent of the replicates
  std::vector<std::string> sequences;  // names of the sequences marked '*'
};

// The clade table's rows: the root first, then each clade in pre-order,
// then each multi-copy event from the root down.
std::vector<CladeRow> cladeRowsOf(const CladeReport &report, const std::vector<std::string> &names);

// clades.tsv: the rooted clades of the reference tree and the root's place
// with their support, one decimal.
std::string cladeTableText(const CladeReport &report, const std::vector<std::string> &names);

// The support table's rows from the run's support report.
std::vector<SupportRow> supportRowsOf(const SupportReport &report,
                                      const std::vector<std::string> &names);

// The support table: comment lines, a heading, then one line per split:
// pattern ('*' for rows away from the first sequence, '.' for the others),
// support in percent with one decimal (rounded half up), and the names of the rows marked '*'
// joined by ',' (a name holding ',', '"' or a tab is written between double
// quotes, its quotes doubled). Columns are separated by tabs.
std::string supportTableText(const SupportReport &report, const std::vector<std::string> &names);

// The reference tree in Newick with the sequence names, the support of each
// internal node as its label (supportLabel), and the branch lengths when
// given (one per slot).
std::string supportNewick(const tree *reference, const SupportReport &report,
                          const std::vector<std::string> &names,
                          const std::vector<int> &branchLengths = {});

}  // namespace brenvik::driver

#endif
