// The HTML report of a run: one self-contained file (inline SVG and CSS, no
// scripts and nothing fetched from elsewhere) with the picture of the
// reference tree's duplication history, the best trees, the support of the
// reference tree's splits and the run's parameters.
#ifndef BRENVIK_DRIVER_OUTPUT_REPORT_H
#define BRENVIK_DRIVER_OUTPUT_REPORT_H

#include <string>
#include <utility>
#include <vector>

#include "driver/output/history_picture.h"
#include "driver/trees/split_support.h"

namespace brenvik::driver {

// One line of the support table.
struct SupportRow {
  std::string pattern;                 // one character per sequence, '*' on the side
                                       // away from the first sequence, '.' elsewhere
  double percent = 0;                  // support in percent of the replicates
  std::vector<std::string> sequences;  // names of the sequences marked '*'
};

// Everything the report shows.
struct ReportData {
  std::string title;                   // what the run was on, e.g. the alignment's file name
  PictureInput picture;                // the reference tree, names, support and caption facts
  std::vector<std::string> bestTrees;  // each best tree in Newick with names, list order
  std::vector<SupportRow> support;     // the support table, in the order shown
  std::vector<std::pair<std::string, std::string>> parameters;  // name and value, in order
};

// The report as one HTML document (UTF-8). Throws as drawHistory does when
// the reference tree cannot be drawn.
std::string reportHtml(const ReportData &data);

// The support table's rows from the run's support report.
std::vector<SupportRow> supportRowsOf(const SupportReport &report,
                                      const std::vector<std::string> &names);

}  // namespace brenvik::driver

#endif
