// The HTML report of a run: one self-contained file (inline SVG and CSS, no
// scripts and nothing fetched from elsewhere) with the picture of the
// reference tree's duplication history and its legend of events, the same
// tree with branch lengths, the best trees, the support of the reference
// tree's splits and clades and the run's parameters. Each picture fits the
// page's width (scaled down in a narrow window) and has a toggle, plain HTML
// and CSS, that shows it at twice its size in a box that scrolls sideways.
#ifndef BRENVIK_DRIVER_OUTPUT_REPORT_H
#define BRENVIK_DRIVER_OUTPUT_REPORT_H

#include <string>
#include <utility>
#include <vector>

#include "driver/output/history_picture.h"
#include "driver/output/support_text.h"

namespace brenvik::driver {

// Pictures of best trees beyond the first that the report draws at most.
inline constexpr std::size_t kMaxReportPictures = 12;

// Everything the report shows.
struct ReportData {
  std::string title;  // what the run was on, e.g. the alignment's file name
  // Plain lines shown first, above the picture: what the reader must know
  // before anything else, a caution set apart (an answer not proven optimal,
  // a family that may not fit the model).
  struct Note {
    std::string text;
    bool caution = false;
  };
  std::vector<Note> notes;
  PictureInput picture;  // the reference tree, names, support and caption facts
  // The other best trees, in list order, as many as are drawn (at most
  // kMaxReportPictures - 1), and how many best trees there are in all.
  std::vector<PictureInput> otherPictures;
  std::size_t bestTreeCount = 0;
  std::string consensus;               // the replicates' majority-rule consensus (Newick), or empty
  std::string bestConsensus;           // the strict consensus of the best trees (Newick), or empty
  std::vector<std::string> bestTrees;  // each best tree in Newick with names, list order
  std::vector<SupportRow> support;     // the support table, in the order shown
  std::vector<CladeRow> clades;        // the rooted clades and the root's place, in order
  // The changes above each slot of the reference tree (branch_lengths.h), or
  // empty: drawn as a second picture, the tree with branch lengths.
  std::vector<int> branchLengths;
  std::vector<std::pair<std::string, std::string>> parameters;  // name and value, in order
};

// The report as one HTML document (UTF-8). Throws as drawHistory does when
// the reference tree cannot be drawn.
std::string reportHtml(const ReportData &data);

}  // namespace brenvik::driver

#endif
