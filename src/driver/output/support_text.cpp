#include "driver/output/support_text.h"

#include "driver/output/newick.h"

namespace brenvik::driver {

namespace {

// A name in the list of the `sequences` column: as it is, or between double
// quotes (its own doubled) when it holds the list's comma, a quote or a tab,
// so that the list reads back unambiguously.
std::string listedName(const std::string &name) {
  if (name.find_first_of(",\"\t") == std::string::npos) return name;
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::vector<SupportRow> supportRowsOf(const SupportReport &report,
                                      const std::vector<std::string> &names) {
  std::vector<SupportRow> rows;
  for (const SplitSupport &split : report.splits) {
    SupportRow row;
    row.support = split.support;
    for (std::size_t r = 0; r < split.away.size(); ++r) {
      row.pattern += split.away[r] ? '*' : '.';
      if (split.away[r])
        row.sequences.push_back(r < names.size() ? names[r] : std::to_string(r + 1));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string supportTableText(const SupportReport &report, const std::vector<std::string> &names) {
  std::string out = "# Support of the splits of the reference tree (the first best tree) over " +
                    std::to_string(report.replicates) + " replicates.\n";
  out +=
      "# pattern: one character per sequence in alignment order, '*' on the side away from the "
      "first sequence.\n";
  out += "pattern\tsupport\tsequences\n";
  for (const SupportRow &row : supportRowsOf(report, names)) {
    std::string members;
    for (const std::string &name : row.sequences) {
      if (!members.empty()) members += ',';
      members += listedName(name);
    }
    out += row.pattern + "\t" + row.support.fixed(1) + "\t" + members + "\n";
  }
  return out;
}

std::string supportNewick(const tree *reference, const SupportReport &report,
                          const std::vector<std::string> &names,
                          const std::vector<int> &branchLengths) {
  return newickOfTree(reference, names, supportLabels(report), branchLengths) + "\n";
}

}  // namespace brenvik::driver
