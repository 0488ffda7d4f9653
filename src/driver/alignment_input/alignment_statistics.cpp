/*
 * Counts bases column by column and gaps row by row, then words the result as one line of figures
 * and a list of warnings. alignmentStatistics fills the struct once; statisticsText and
 * statisticsWarnings only read it. The length of the first row is used to index every row, so the
 * rows must already have one length. Row indices stay 0-based in the struct and become 1-based
 * only in namedRows.
 */
#include "driver/alignment_input/alignment_statistics.h"

#include <array>
#include <cstdio>

#include "driver/alignment_input/text_lines.h"
#include "rules/alphabet.h"

namespace brenvik::driver {

using input::listed;
using input::quoted;

namespace {

// How many rows hold each base in column c, by the base's bit (alphabet.h).
std::array<int, 4> baseCounts(const std::vector<std::string> &rows, std::size_t c) {
  std::array<int, 4> counts{};
  for (const std::string &row : rows) {
    const unsigned mask = baseMask(row[c]);
    // Skipped before the bits are counted, or a gap would add to the count of every base whose bit
    // its mask holds.
    if (mask == kAnyBase) continue;  // a gap
    for (int b = 0; b < 4; ++b) counts[b] += (mask >> b) & 1u;
  }
  return counts;
}

// Also true for an empty row, where the search finds nothing either.
bool allGaps(const std::string &row) { return row.find_first_not_of('-') == std::string::npos; }

std::vector<std::vector<std::size_t>> identicalGroups(const std::vector<std::string> &rows) {
  std::vector<std::vector<std::size_t>> groups;
  std::vector<bool> grouped(rows.size(), false);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // A row marked here already belongs to an earlier row's group. With rows AC, GT, AC, AC, row 0
    // gathers {0, 2, 3}, and rows 2 and 3 then start no group of their own.
    if (grouped[r] || allGaps(rows[r])) continue;
    std::vector<std::size_t> group{r};
    for (std::size_t q = r + 1; q < rows.size(); ++q) {
      if (!grouped[q] && rows[q] == rows[r]) {
        grouped[q] = true;
        group.push_back(q);
      }
    }
    if (group.size() > 1) groups.push_back(std::move(group));
  }
  return groups;
}

// "sequence "a" (row 2)", "sequences "a" and "b" (rows 2 and 5)".
std::string namedRows(const std::vector<std::size_t> &rows, const std::vector<std::string> &names) {
  std::vector<std::string> quotedNames, numbers;
  for (std::size_t r : rows) {
    quotedNames.push_back(quoted(names[r]));
    numbers.push_back(std::to_string(r + 1));
  }
  const bool one = rows.size() == 1;
  return std::string(one ? "sequence " : "sequences ") + listed(quotedNames) +
         (one ? " (row " : " (rows ") + listed(numbers) + ")";
}

}  // namespace

AlignmentStatistics alignmentStatistics(const std::vector<std::string> &rows) {
  AlignmentStatistics s;
  // Without rows the figures keep their zeros; front() and the division below need at least one
  // row.
  if (rows.empty()) return s;
  const std::size_t ncols = rows.front().size();
  s.columns = static_cast<int>(ncols);
  for (std::size_t c = 0; c < ncols; ++c) {
    int present = 0, inTwoRows = 0;
    // Bases held by 2 and 2 rows make a column both variable and informative; 3 and 1 make it
    // variable only, since just one base occurs twice.
    for (int count : baseCounts(rows, c)) {
      present += count > 0 ? 1 : 0;
      inTwoRows += count > 1 ? 1 : 0;
    }
    s.variable += present > 1 ? 1 : 0;
    s.informative += inTwoRows > 1 ? 1 : 0;
  }
  long long gaps = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (char c : rows[r]) gaps += c == '-' ? 1 : 0;
    if (allGaps(rows[r])) s.allGapRows.push_back(r);
  }
  // Both sides are cast first, because an integer division would drop the fraction.
  s.gapFraction = static_cast<double>(gaps) / static_cast<double>(rows.size() * ncols);
  s.identicalRows = identicalGroups(rows);
  return s;
}

std::string statisticsText(const AlignmentStatistics &s) {
  char gaps[32];
  std::snprintf(gaps, sizeof gaps, "%.1f%%", 100.0 * s.gapFraction);
  return std::to_string(s.columns) + " columns, " + std::to_string(s.variable) + " variable, " +
         std::to_string(s.informative) + " parsimony-informative, " + gaps + " gaps";
}

std::vector<std::string> statisticsWarnings(const AlignmentStatistics &s,
                                            const std::vector<std::string> &names) {
  std::vector<std::string> warnings;
  for (std::size_t r : s.allGapRows) {
    warnings.push_back(namedRows({r}, names) +
                       " is all gaps: no column places it, so it sits anywhere in the best "
                       "trees at no cost");
  }
  for (const std::vector<std::size_t> &group : s.identicalRows) {
    warnings.push_back(namedRows(group, names) +
                       " are identical: no column tells them apart, so trees that differ only "
                       "in where they sit tie");
  }
  return warnings;
}

}  // namespace brenvik::driver
