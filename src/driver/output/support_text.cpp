#include "driver/output/support_text.h"

#include <cstdio>

#include "driver/output/newick.h"

namespace brenvik::driver {

namespace {

std::string percentText(double percent, const char *format) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, percent);
  return buf;
}

}  // namespace

std::string supportTableText(const SupportReport &report, const std::vector<std::string> &names) {
  std::string out = "# Support of the splits of the reference tree (the first best tree) over " +
                    std::to_string(report.replicates) + " replicates.\n";
  out +=
      "# pattern: one character per sequence in alignment order, '*' on the side away from the "
      "first sequence.\n";
  out += "pattern\tsupport\tsequences\n";
  for (const SplitSupport &s : report.splits) {
    std::string pattern;
    std::string members;
    for (std::size_t r = 0; r < s.away.size(); ++r) {
      pattern += s.away[r] ? '*' : '.';
      if (s.away[r]) {
        if (!members.empty()) members += ',';
        members += names.at(r);
      }
    }
    out += pattern + "\t" + percentText(s.percent, "%.1f") + "\t" + members + "\n";
  }
  return out;
}

std::string supportNewick(const tree *reference, const SupportReport &report,
                          const std::vector<std::string> &names,
                          const std::vector<int> &branchLengths) {
  return newickOfTree(reference, names, report.nodeLabels, branchLengths) + "\n";
}

}  // namespace brenvik::driver
