/*
 * Turns support figures into rows of pattern, percentage and sequence names, and those rows into
 * tab-separated tables; a Newick text with support labels is made beside them. The row builders
 * hold no formatting of the table files, so the same rows can serve other output. In a pattern,
 * character r stands for sequence r in alignment order, and the sequences listed are those whose
 * character is not '.'.
 */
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
      // A row without a name is listed by its number, counted from 1.
      if (split.away[r])
        row.sequences.push_back(r < names.size() ? names[r] : std::to_string(r + 1));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {

// Bit r of the mask stands for sequence r: mask 6 over four names gives ".**." and lists the
// second and third. The 64-bit mask limits `names` to 64, as a wider shift is undefined.
CladeRow cladeRow(std::string kind, std::uint64_t mask, SupportPercent support,
                  const std::vector<std::string> &names) {
  // Event number 0 marks a row that is no event; the table prints a number only above 0.
  CladeRow row{std::move(kind), 0, {}, support, {}};
  for (std::size_t r = 0; r < names.size(); ++r) {
    const bool in = ((mask >> r) & 1) != 0;
    row.pattern += in ? '*' : '.';
    if (in) row.sequences.push_back(names[r]);
  }
  return row;
}

// The character of copy q (from 0) of an event: 1-9, then a-z, then A-Z
// (an event duplicates at most 32 copies).
char copyMark(std::size_t q) {
  // 61 marks, and no range check on q: index 8 is '9', index 9 is 'a', and a 32nd copy gets 'w'.
  static constexpr char kMarks[] = "123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return kMarks[q];
}

CladeRow eventRow(const EventSupport &e, const std::vector<std::string> &names) {
  CladeRow row{"event", e.number, {}, e.support, {}};
  for (std::size_t r = 0; r < names.size(); ++r) {
    char mark = '.';
    // Each copy has its own mask of descendants: masks 3 and 12 over five sequences give "1122.".
    // Should two masks share a sequence, the later copy's mark stays.
    for (std::size_t q = 0; q < e.copies.size(); ++q) {
      if (((e.copies[q] >> r) & 1) != 0) mark = copyMark(q);
    }
    row.pattern += mark;
    if (mark != '.') row.sequences.push_back(names[r]);
  }
  return row;
}

std::string membersText(const std::vector<std::string> &sequences) {
  std::string members;
  for (const std::string &name : sequences) {
    if (!members.empty()) members += ',';
    members += listedName(name);
  }
  return members;
}

}  // namespace

std::vector<CladeRow> cladeRowsOf(const CladeReport &report,
                                  const std::vector<std::string> &names) {
  // The root's row comes first and is there even when the report has no clades or events.
  std::vector<CladeRow> rows = {cladeRow("root", report.rootFirst, report.rootSupport, names)};
  for (const CladeSupport &c : report.clades) {
    rows.push_back(cladeRow(c.atRoot ? "root-child" : "clade", c.mask, c.support, names));
  }
  for (const EventSupport &e : report.events) rows.push_back(eventRow(e, names));
  return rows;
}

std::string cladeTableText(const CladeReport &report, const std::vector<std::string> &names) {
  std::string out =
      "# Support of the rooted clades of the reference tree (the first best tree) over " +
      std::to_string(report.replicates) + " replicates.\n";
  out +=
      "# root: the root's place, '*' on its first child's side; root-child: a clade at the "
      "root; clade: the copies below one node, '*' in alignment order; event N: the N-th "
      "event of the history from the root, when it duplicates two or more copies at once, "
      "each sequence marked with the copy it descends from (1-9, a-z, A-Z, left to "
      "right).\n";
  out += "kind\tpattern\tsupport\tsequences\n";
  for (const CladeRow &row : cladeRowsOf(report, names)) {
    // Tells events apart by their number, as in "event 2"; the other kinds stand alone.
    const std::string kind = row.event > 0 ? row.kind + " " + std::to_string(row.event) : row.kind;
    out += kind + "\t" + row.pattern + "\t" + row.support.fixed(1) + "\t" +
           membersText(row.sequences) + "\n";
  }
  return out;
}

std::string supportTableText(const SupportReport &report, const std::vector<std::string> &names) {
  std::string out = "# Support of the splits of the reference tree (the first best tree) over " +
                    std::to_string(report.replicates) + " replicates.\n";
  out +=
      "# pattern: one character per sequence in alignment order, '*' on the side away from the "
      "first sequence.\n";
  out += "pattern\tsupport\tsequences\n";
  for (const SupportRow &row : supportRowsOf(report, names)) {
    // Patterns hold no tab, and membersText joins the names with commas, so the list stays in the
    // third column.
    out += row.pattern + "\t" + row.support.fixed(1) + "\t" + membersText(row.sequences) + "\n";
  }
  return out;
}

std::string supportNewick(const tree *reference, const SupportReport &report,
                          const std::vector<std::string> &names,
                          const std::vector<int> &branchLengths) {
  // The labels come from the same report as the table, so both show support from one source; the
  // added line end completes the text as a file.
  return newickOfTree(reference, names, supportLabels(report), branchLengths) + "\n";
}

}  // namespace brenvik::driver
