// What the tests of whole runs compare (the outputs that depend on the
// inputs alone), how far a run has got, and the small alignment files they
// write.
#ifndef BRENVIK_TESTS_COMMON_RUN_OUTPUTS_H
#define BRENVIK_TESTS_COMMON_RUN_OUTPUTS_H

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "common/files.h"

namespace brenvik::test {

// The outputs of the run in `dir` that depend on its inputs alone: every file
// but the run log, with what differs from one run of the same inputs to the
// next (dates, times, the command line, the running and the kernel, the output
// directory, the replicates found done by --resume, the histories explored,
// which depend on the threads) taken out of summary.json
// and report.html.
inline std::map<std::string, std::string> runOutputsOf(const std::string &dir) {
  std::map<std::string, std::string> files = filesOf(dir);
  files.erase("brenvik.log");
  static const std::regex ownLines(
      R"re((  "(seconds|explored|running|output_directory|replicates_resumed)": [^\n]*\n))re"
      R"re(|(<tr><th>(command line|started|time taken|running|scoring kernel)</th>)re"
      R"re(<td>[^\n]*</td></tr>\n))re");
  for (const char *name : {"summary.json", "report.html"}) {
    auto it = files.find(name);
    if (it != files.end()) it->second = std::regex_replace(it->second, ownLines, "");
  }
  return files;
}

// The whole replicate records in the text of a results file (a last line
// still being written is not one).
inline int wholeReplicateRecords(const std::string &text) {
  int n = 0;
  for (std::size_t at = 0; (at = text.find("\nreplicate ", at)) != std::string::npos; ++at) {
    if (text.find('\n', at + 1) != std::string::npos) ++n;
  }
  return n;
}

// The whole replicate records written so far to the results file `results`.
inline int recordedReplicates(const std::string &results) {
  return wholeReplicateRecords(slurp(results));
}

// A relaxed PHYLIP file of the given rows, named s1, s2, ...
inline std::string phylipText(const std::vector<std::string> &rows) {
  std::string text = std::to_string(rows.size()) + " " + std::to_string(rows[0].size()) + "\n";
  for (std::size_t k = 0; k < rows.size(); ++k)
    text += "s" + std::to_string(k + 1) + " " + rows[k] + "\n";
  return text;
}

// The rows of a ladder history, (s1,(s2,(s3,...))), with no homoplasy: for
// each of its splits with two rows or more on each side (rows k.. against
// the rest, k = 2 to rows-2), `copies` columns of C on that side and A on
// the other. The exact search answers at once at any row count, and
// bootstrap replicates that miss every copy of a split tie.
inline std::vector<std::string> ladderRows(int rows, int copies) {
  std::vector<std::string> out(static_cast<std::size_t>(rows));
  for (int k = 2; k <= rows - 2; ++k) {
    for (int c = 0; c < copies; ++c) {
      for (int r = 0; r < rows; ++r) out[static_cast<std::size_t>(r)] += r >= k ? 'C' : 'A';
    }
  }
  return out;
}

}  // namespace brenvik::test

#endif
