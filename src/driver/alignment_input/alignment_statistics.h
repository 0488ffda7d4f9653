// What an alignment holds for a parsimony search, at a glance: the report,
// summary.json and the run log show its figures, and its warnings name rows
// that no column can place.
#ifndef BRENVIK_DRIVER_ALIGNMENT_INPUT_ALIGNMENT_STATISTICS_H
#define BRENVIK_DRIVER_ALIGNMENT_INPUT_ALIGNMENT_STATISTICS_H

#include <cstddef>
#include <string>
#include <vector>

namespace brenvik::driver {

struct AlignmentStatistics {
  int columns = 0;
  // Columns where at least two different bases occur, gaps set aside.
  int variable = 0;
  // Parsimony-informative columns: at least two different bases each occur
  // in at least two rows, gaps set aside. Only these can make one tree score
  // better than another.
  int informative = 0;
  // The share of gaps among all the cells (unknown bases read as gaps count).
  double gapFraction = 0.0;
  std::vector<std::size_t> allGapRows;  // rows without a base, in row order
  // Rows equal to an earlier row, grouped: each group in row order, the
  // groups by their first row; all-gap rows are left to allGapRows.
  std::vector<std::vector<std::size_t>> identicalRows;
};

// The figures of rows of A C G T and '-', all of one length.
AlignmentStatistics alignmentStatistics(const std::vector<std::string> &rows);

// The figures in words: "60 columns, 41 variable, 30 parsimony-informative,
// 3.2% gaps".
std::string statisticsText(const AlignmentStatistics &statistics);

// One warning (a sentence) per all-gap row and per group of identical rows,
// naming them by `names` and row number.
std::vector<std::string> statisticsWarnings(const AlignmentStatistics &statistics,
                                            const std::vector<std::string> &names);

}  // namespace brenvik::driver

#endif
