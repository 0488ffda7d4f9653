/*
 * Turns a run's parameters and search results into the text of a results file and back, and writes
 * that text to disk. formatHeader and formatRecord fix the order of lines and fields; parseResults
 * and parseRecord expect that same order, so a change on one side needs its match on the other.
 * The parsing helpers walk a record's fields by index, pass on where the next part begins, and
 * throw LineError without a position; parseResults tracks the line and rethrows as
 * ResultsFileError. A ResultsWriter comes from create or reopen and takes records until close;
 * writeSortedResults then replaces the file as a whole.
 */
#include "driver/results/results_file.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <map>

#include "driver/alignment_input/text_lines.h"
#include "driver/results/record_text.h"
#include "driver/trees/tree_records.h"

namespace brenvik::driver {

using input::listed;

namespace {

using record_text::fields;
using record_text::HeaderReader;
using record_text::isDigest;
using record_text::LineError;
using record_text::parseInt;
using record_text::systemError;

// Compared with the whole first line, so changing this text makes parseResults refuse the files
// already written.
constexpr const char kMagic[] = "brenvik results 1";

// Reads a comma-separated list, the inverse of appendInts: "-1,0,0" gives {-1, 0, 0}. On false,
// `out` still holds the items read before the bad one, so callers must not use it.
bool parseInts(const std::string &text, std::vector<int> &out) {
  out.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    long long v = 0;
    // -1 is let through because tree arrays use it where there is no parent or child. The upper
    // bound, 1048576, keeps the cast to int exact.
    if (!parseInt(item, -1, 1 << 20, v)) return false;
    out.push_back(static_cast<int>(v));
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

void appendInts(std::string &out, const std::vector<int> &values) {
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k > 0) out += ',';
    out += std::to_string(values[k]);
  }
}

// Splits at the first '/', so "-1,0,0/1,2,-1,-1,-1,-1" gives three parents and three child pairs,
// a tree of two rows. `number` counts from 1 and serves the messages only.
TreeArrays parseTree(const std::string &text, long long number, int rows) {
  const std::size_t slash = text.find('/');
  TreeArrays a;
  // The npos test has to come first: npos + 1 wraps to 0, and the second substr would then take
  // the whole text as the children.
  if (slash == std::string::npos || !parseInts(text.substr(0, slash), a.nodes) ||
      !parseInts(text.substr(slash + 1), a.children)) {
    throw LineError("tree " + std::to_string(number) + " is not written as parents/children");
  }
  // Well-formed numbers can still describe no tree, so the arrays are checked against the row
  // count before a caller gets them.
  const std::string problem = treeArraysProblem(a, rows);
  if (!problem.empty()) {
    throw LineError("tree " + std::to_string(number) + " is not a tree of " + std::to_string(rows) +
                    " leaves: " + problem);
  }
  return a;
}

// "<m> <score> <tree> ..." from f[at] on: m trees, each above the best
// score; returns where the fields after them begin.
std::size_t parseNearTail(const std::vector<std::string> &f, std::size_t at, ReplicateResult &r) {
  long long m = 0;
  if (at >= f.size() || !parseInt(f[at], 1, INT_MAX, m)) {
    throw LineError("'near' needs a positive count of trees");
  }
  // Comparing pairs by division avoids multiplying an unchecked m. The subtraction cannot wrap,
  // since at < f.size() was tested above. Fields beyond the m pairs are no error here: they belong
  // to the next tail.
  if ((f.size() - (at + 1)) / 2 < static_cast<std::size_t>(m)) {
    throw LineError("'near' announces " + std::to_string(m) + " scored trees and holds " +
                    std::to_string((f.size() - (at + 1)) / 2));
  }
  // With at = 5 and m = 2 the pairs are fields 6-7 and 8-9, and end is 10.
  const std::size_t end = at + 1 + 2 * static_cast<std::size_t>(m);
  // A binary tree of n leaves has 2n - 1 nodes, so 3 nodes give 2 rows. front() exists because
  // parseRecord refuses a tree count below 1 and reads the best trees before the tails.
  const int rows = static_cast<int>((r.trees.front().nodes.size() + 1) / 2);
  for (std::size_t t = at + 1; t < end; t += 2) {
    long long score = 0;
    const long long number = static_cast<long long>((t - at + 1) / 2);
    // 1LL widens the sum, so a best score of INT_MAX does not overflow int.
    if (!parseInt(f[t], r.score + 1LL, INT_MAX, score)) {
      throw LineError("near tree " + std::to_string(number) + " needs a score above the best, " +
                      std::to_string(r.score));
    }
    r.near.push_back({static_cast<int>(score), parseTree(f[t + 1], number, rows)});
  }
  return end;
}

// "<m> <mask>:<count> ..." from f[at] on, into `counts`; each count from 1
// to `most`. Returns where the fields after them begin.
std::size_t parseMaskCounts(const std::vector<std::string> &f, std::size_t at, long long most,
                            const std::string &what, std::map<std::uint64_t, long long> &counts) {
  long long m = 0;
  // Zero masks are allowed. The announced number is held against the fields left before the loop
  // indexes them; further fields are left to the caller.
  if (at >= f.size() || !parseInt(f[at], 0, INT_MAX, m) ||
      f.size() - (at + 1) < static_cast<std::size_t>(m)) {
    throw LineError("'" + what + "' needs a count of masks, then each mask with its trees");
  }
  for (std::size_t k = at + 1; k <= at + static_cast<std::size_t>(m); ++k) {
    const std::size_t colon = f[k].find(':');
    unsigned long long mask = 0;
    long long count = 0;
    // Without a colon this takes the whole field, which the npos test below then refuses.
    const std::string maskText = f[k].substr(0, colon);
    // The mask is read with from_chars because it may use all 64 bits, more than the long long of
    // parseInt can hold. For an unsigned type from_chars takes no minus sign.
    const auto [ptr, ec] =
        std::from_chars(maskText.data(), maskText.data() + maskText.size(), mask);
    // The order of the tests matters: npos is ruled out before colon + 1 is used, and emplace
    // comes last, so a mask is stored only once its field has passed, and a repeated one is
    // refused. "5:12" stores 12 under mask 5; "5x:12" fails because ptr stops at the x.
    if (colon == std::string::npos || maskText.empty() || ec != std::errc() ||
        ptr != maskText.data() + maskText.size() ||
        !parseInt(f[k].substr(colon + 1), 1, most, count) || !counts.emplace(mask, count).second) {
      throw LineError("'" + what + "' entry " + std::to_string(k - at) +
                      " is not a new mask and a count of trees from 1 to " + std::to_string(most));
    }
  }
  return at + 1 + static_cast<std::size_t>(m);
}

// "<total> clades <m> <mask>:<count> ... roots <m> ..." from f[at] on: the
// count of every best tree of a cut list, and the clades they hold.
std::size_t parseCountedTail(const std::vector<std::string> &f, std::size_t at,
                             ReplicateResult &r) {
  // Filled apart and moved into the result at the end, so r.counted is set only when the whole
  // tail was read.
  CountedTrees c;
  // The tail stands for a cut list, so the total must exceed the trees kept: with 3 kept, the
  // least is 4.
  if (at >= f.size() ||
      !parseInt(f[at], static_cast<long long>(r.trees.size()) + 1, LLONG_MAX, c.trees)) {
    throw LineError("'counted' needs the count of every best tree, more than the " +
                    std::to_string(r.trees.size()) + " kept");
  }
  if (at + 1 >= f.size() || f[at + 1] != "clades") throw LineError("'counted' needs its 'clades'");
  // The total read above caps each count, since a clade cannot be in more trees than there are; it
  // must therefore be read before the masks.
  std::size_t next = parseMaskCounts(f, at + 2, c.trees, "clades", c.clades);
  if (next >= f.size() || f[next] != "roots") throw LineError("'counted' needs its 'roots'");
  next = parseMaskCounts(f, next + 1, c.trees, "roots", c.roots);
  r.counted = std::move(c);
  return next;
}

// "<name> <n>" from f[at] on: one count of at least `least`.
std::size_t parseCount(const std::vector<std::string> &f, std::size_t at, long long least,
                       long long &value) {
  // Here `at` is the field of the name itself, which the message quotes, not the field after it as
  // in the near and counted parsers.
  if (at + 1 >= f.size() || !parseInt(f[at + 1], least, LLONG_MAX, value)) {
    throw LineError("'" + f[at] + "' needs a count from " + std::to_string(least));
  }
  return at + 2;
}

// "unproven <lower bound>" from f[at] on, the last two fields.
void parseUnprovenTail(const std::vector<std::string> &f, std::size_t at, ReplicateResult &r) {
  long long bound = 0;
  // Asking for exactly at + 2 fields makes this the end of the record. The bound is at most the
  // score, an int, so the cast below keeps its value.
  if (f.size() != at + 2 || !parseInt(f[at + 1], 0, r.score, bound)) {
    throw LineError("'unproven' needs one lower bound from 0 to the score, " +
                    std::to_string(r.score) + ", at the end of the record");
  }
  r.proven = false;
  r.lowerBound = static_cast<int>(bound);
}

// The rows' order as the results file and messages write it: row numbers
// from 1, comma-separated.
std::string orderText(const std::vector<int> &order) {
  // The order {2, 0, 1} is written "3,1,2"; parseOrder takes the 1 off again.
  std::string out;
  for (std::size_t k = 0; k < order.size(); ++k) {
    out += (k > 0 ? "," : "") + std::to_string(order[k] + 1);
  }
  return out;
}

// An empty order and one that lists the rows as read give different words, so parameterMismatch
// treats them as different.
std::string orderWords(const std::vector<int> &order) {
  return order.empty() ? "the alignment's order" : "the order " + orderText(order) + " (--order)";
}

// The value of an 'order' line: each row from 1 to `rows` once; returned
// from 0.
std::vector<int> parseOrder(const std::string &text, int rows) {
  std::vector<int> order;
  std::vector<bool> seen(static_cast<std::size_t>(rows), false);
  // As many items as rows, each in range and none met twice, can only be a permutation. With 3
  // rows, "1,3,2" gives {0, 2, 1}.
  bool valid = parseInts(text, order) && order.size() == seen.size();
  for (std::size_t k = 0; valid && k < order.size(); ++k) {
    const int r = order[k] - 1;
    // parseInts lets 0 and -1 through; they become -1 and -2 here, and r >= 0 refuses them before
    // `seen` is indexed.
    valid = r >= 0 && r < rows && !seen[static_cast<std::size_t>(r)];
    if (valid) seen[static_cast<std::size_t>(r)] = true;
    order[k] = r;
  }
  if (!valid) throw LineError("'order' needs each row from 1 to " + std::to_string(rows) + " once");
  return order;
}

// Reads one record from left to right, with `at` on the score field. In "replicate 4 12 2 T T", at
// is 2, the score 12, the tree count 2, the trees are fields 4 and 5, and end is 6, where the
// tails would begin.
ReplicateResult parseRecord(const std::string &line, const RunParameters &p) {
  const std::vector<std::string> f = fields(line);
  ReplicateResult r;
  std::size_t at = 0;
  long long v = 0;
  if (f[0] == "alignment") {
    r.index = kAlignmentIndex;
    at = 1;
  } else if (f[0] == "replicate") {
    // The run's own replicate count bounds the index, which is why the header must be parsed
    // first.
    if (f.size() < 2 || !parseInt(f[1], 0, p.replicates - 1LL, v)) {
      throw LineError("a replicate index from 0 to " + std::to_string(p.replicates - 1) +
                      " should follow 'replicate'");
    }
    r.index = static_cast<int>(v);
    at = 2;
  } else {
    throw LineError("expected a record beginning with 'alignment' or 'replicate'");
  }
  if (f.size() < at + 2) throw LineError("the record lacks its score and tree count");
  if (!parseInt(f[at], 0, INT_MAX, v)) throw LineError("the score is not a number");
  r.score = static_cast<int>(v);
  long long k = 0;
  if (!parseInt(f[at + 1], 1, INT_MAX, k))
    throw LineError("the tree count is not a positive number");
  const std::size_t end = at + 2 + static_cast<std::size_t>(k);
  // Shared by the throws below. The number it reports as held counts all fields after the tree
  // count, tails included.
  auto holdsTrees = [&] {
    return LineError("the record announces " + std::to_string(k) + " trees and holds " +
                     std::to_string(f.size() - (at + 2)));
  };
  // The tails, each at most once and in this order.
  static const std::vector<std::string> tails{"counted", "near", "near-counted", "unproven"};
  // Whatever follows the announced trees must start with a tail's name; otherwise the tree count
  // and the trees disagree. f[end] is read only when that field exists.
  if (end > f.size() ||
      (f.size() > end && std::find(tails.begin(), tails.end(), f[end]) == tails.end())) {
    throw holdsTrees();
  }
  for (std::size_t t = at + 2; t < end; ++t) {
    r.trees.push_back(parseTree(f[t], static_cast<long long>(t - at - 1), p.rows));
  }
  std::size_t next = end;
  std::size_t tail = 0;
  while (next < f.size()) {
    while (tail < tails.size() && tails[tail] != f[next]) ++tail;
    // `tail` only moves forward, so a repeated or misplaced name runs off the list: after "near",
    // the search for "counted" starts at index 2 and ends at 4. Near trees are accepted for the
    // alignment's record alone.
    if (tail == tails.size() || (tails[tail] == "near" && r.index != kAlignmentIndex)) {
      throw holdsTrees();
    }
    const std::string &name = tails[tail++];
    if (name == "counted") {
      next = parseCountedTail(f, next + 1, r);
    } else if (name == "near") {
      next = parseNearTail(f, next + 1, r);
    } else if (name == "near-counted") {
      // The near list comes earlier in `tails`, so r.near is already filled and the count must
      // exceed it, the same condition under which formatRecord writes this tail.
      next = parseCount(f, next, static_cast<long long>(r.near.size()) + 1, r.nearCount);
    } else {
      parseUnprovenTail(f, next, r);
      next = f.size();
    }
  }
  return r;
}

}  // namespace

// The digests are stored in results files and compared on a later run, so a change to the mixing
// would make unchanged inputs look changed.
std::string digestText(const std::vector<std::string> &parts) {
  std::uint64_t h = 14695981039346656037ULL;
  auto mix = [&h](unsigned char c) {
    h ^= c;
    h *= 1099511628211ULL;
  };
  for (const std::string &s : parts) {
    // The length goes in first, low byte first, so {"ab", "c"} and {"a", "bc"} feed different
    // bytes although their joined text is the same.
    for (int b = 0; b < 8; ++b) mix(static_cast<unsigned char>(s.size() >> (8 * b)));
    for (char c : s) mix(static_cast<unsigned char>(c));
  }
  // Sixteen digits and the closing null.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

std::string parameterMismatch(const RunParameters &r, const RunParameters &a) {
  std::vector<std::string> sentences;
  // The alignment and the replicate file are known by their content: the
  // same content at another path is the same run (see pathNotes).
  if (r.inputDigest != a.inputDigest) {
    sentences.push_back("the alignment " + a.input + " has changed since the run was made (from " +
                        r.input + "): its content differs");
  }
  const bool resampled = r.source == "bootstrap";
  // Digests are compared only when both runs resample or both read a file. A switch from one kind
  // to the other is reported below as "replicates from".
  if (resampled == (a.source == "bootstrap") && r.sourceDigest != a.sourceDigest) {
    sentences.push_back("the replicate file " + a.source +
                        " has changed since the run was made (from " + r.source +
                        "): its content differs");
  }
  // Each option that differs: what the run was made with, what is asked.
  std::vector<std::string> was, now;
  // `was` and `now` grow together, so the two lists in the sentence name the same options in the
  // same order.
  auto compare = [&](const std::string &what, const std::string &recorded,
                     const std::string &asked) {
    if (recorded == asked) return;
    was.push_back(what + " " + recorded);
    now.push_back(what + " " + asked);
  };
  auto yesNo = [](bool b) { return std::string(b ? "yes" : "no"); };
  compare("--format", r.format, a.format);
  compare("--unknown-as-gap", yesNo(r.unknownAsGap), yesNo(a.unknownAsGap));
  if (resampled != (a.source == "bootstrap")) compare("replicates from", r.source, a.source);
  compare("seed", std::to_string(r.seed), std::to_string(a.seed));
  compare("replicate count", std::to_string(r.replicates), std::to_string(a.replicates));
  compare("--keep-within", std::to_string(r.keepWithin), std::to_string(a.keepWithin));
  compare("rows in", orderWords(r.order), orderWords(a.order));
  compare("an alignment of", std::to_string(r.rows) + "x" + std::to_string(r.columns),
          std::to_string(a.rows) + "x" + std::to_string(a.columns));
  if (!was.empty()) {
    sentences.push_back("the run was made with " + listed(was) + "; this command asks for " +
                        listed(now));
  }
  std::string text;
  for (const std::string &sentence : sentences) text += (text.empty() ? "" : "; ") + sentence;
  return text;
}

// Call this only after parameterMismatch returned an empty text: the notes say the content is the
// same without comparing digests here.
std::vector<std::string> pathNotes(const RunParameters &r, const RunParameters &a) {
  std::vector<std::string> notes;
  if (r.input != a.input) {
    notes.push_back("the alignment is read from " + a.input + "; the run was made from " + r.input +
                    ", with the same content");
  }
  if (r.source != "bootstrap" && r.source != a.source) {
    notes.push_back("the replicates are read from " + a.source + "; the run was made from " +
                    r.source + ", with the same content");
  }
  return notes;
}

// parseResults asks for these keys one after another, so the order of lines is part of the format.
// Only "keep-within" and "order" may be absent on reading. Values are written unescaped, one to a
// line, which is why create() refuses names holding a line end.
std::string formatHeader(const RunParameters &p) {
  std::string out = std::string(kMagic) + "\n";
  out += "input " + p.input + "\n";
  out += "digest " + p.inputDigest + "\n";
  out += "format " + p.format + "\n";
  out += std::string("unknown-as-gap ") + (p.unknownAsGap ? "yes" : "no") + "\n";
  out += "source " + p.source + "\n";
  out += "source-digest " + p.sourceDigest + "\n";
  out += "seed " + std::to_string(p.seed) + "\n";
  out += "replicates " + std::to_string(p.replicates) + "\n";
  out += "rows " + std::to_string(p.rows) + "\n";
  out += "columns " + std::to_string(p.columns) + "\n";
  out += "keep-within " + std::to_string(p.keepWithin) + "\n";
  if (!p.order.empty()) out += "order " + orderText(p.order) + "\n";
  return out;
}

// Tails must be written in the order of the `tails` list in parseRecord, with single blanks
// between fields, or the record cannot be read back.
std::string formatRecord(const ReplicateResult &r) {
  std::string out = r.index == kAlignmentIndex ? std::string("alignment")
                                               : "replicate " + std::to_string(r.index);
  out += ' ' + std::to_string(r.score) + ' ' + std::to_string(r.trees.size());
  for (const TreeArrays &t : r.trees) {
    out += ' ';
    appendInts(out, t.nodes);
    out += '/';
    appendInts(out, t.children);
  }
  if (r.counted) {
    out += " counted " + std::to_string(r.counted->trees);
    for (const auto *counts : {&r.counted->clades, &r.counted->roots}) {
      // Both maps have the same type, so the address tells which keyword is due. The maps run in
      // ascending mask order, so equal counts give equal text.
      out += counts == &r.counted->clades ? " clades " : " roots ";
      out += std::to_string(counts->size());
      for (const auto &[mask, count] : *counts) {
        out += ' ' + std::to_string(mask) + ':' + std::to_string(count);
      }
    }
  }
  if (!r.near.empty()) out += " near " + std::to_string(r.near.size());
  for (const ScoredTree &s : r.near) {
    out += ' ' + std::to_string(s.score) + ' ';
    appendInts(out, s.tree.nodes);
    out += '/';
    appendInts(out, s.tree.children);
  }
  // Written only when more near trees were counted than are listed; for a full list the reader
  // leaves nearCount at its default.
  if (r.nearCount > static_cast<long long>(r.near.size())) {
    out += " near-counted " + std::to_string(r.nearCount);
  }
  if (!r.proven) out += " unproven " + std::to_string(r.lowerBound);
  out += '\n';
  return out;
}

ResultsContents parseResults(const std::string &text, const std::string &source) {
  // Cut the text into lines, each with its line end; a last piece without
  // one is a torn write.
  const record_text::Lines split = record_text::splitLines(text);
  const std::vector<std::string> &lines = split.lines;
  ResultsContents out;
  out.keptBytes = split.keptBytes;
  if (split.torn) out.tornLine = static_cast<int>(lines.size()) + 1;
  std::size_t lineNo = 0;  // 0-based line being read, for messages
  try {
    if (lines.empty() || lines[0] != kMagic) {
      throw LineError(std::string("expected '") + kMagic + "' (is this a results file?)");
    }
    HeaderReader h{lines};
    RunParameters &p = out.parameters;
    // lineNo is taken before each read, so that a check made after value() still reports the line
    // it is about.
    lineNo = h.next;
    p.input = h.value("input");
    lineNo = h.next;
    p.inputDigest = h.value("digest");
    if (!isDigest(p.inputDigest)) throw LineError("the digest needs 16 hexadecimal digits");
    lineNo = h.next;
    p.format = h.value("format");
    lineNo = h.next;
    const std::string gap = h.value("unknown-as-gap");
    if (gap != "yes" && gap != "no") throw LineError("'unknown-as-gap' needs yes or no");
    p.unknownAsGap = gap == "yes";
    lineNo = h.next;
    p.source = h.value("source");
    lineNo = h.next;
    p.sourceDigest = h.value("source-digest");
    if (p.sourceDigest != "-" && !isDigest(p.sourceDigest)) {
      throw LineError("the source digest needs 16 hexadecimal digits or -");
    }
    lineNo = h.next;
    const std::string seed = h.value("seed");
    {
      const char *first = seed.data();
      // The seed is a full unsigned 64-bit number, beyond the range of parseInt. The ptr test
      // refuses anything after the digits.
      auto [ptr, ec] = std::from_chars(first, first + seed.size(), p.seed);
      if (ec != std::errc() || ptr != first + seed.size()) throw LineError("'seed' needs a number");
    }
    lineNo = h.next;
    p.replicates = static_cast<int>(h.number("replicates", 0, 1 << 30));
    lineNo = h.next;
    // Needed before the order line and the records, since both are checked against the row count.
    p.rows = static_cast<int>(h.number("rows", 2, 1000));
    lineNo = h.next;
    p.columns = static_cast<int>(h.number("columns", 0, 1 << 30));
    // A line added later; files of earlier versions lack it.
    lineNo = h.next;
    if (h.has("keep-within")) p.keepWithin = static_cast<int>(h.number("keep-within", 0, INT_MAX));
    lineNo = h.next;
    if (h.has("order")) p.order = parseOrder(h.value("order"), p.rows);
    // A torn line where these optional lines go is the header cut short, not
    // a torn record (records begin with 'a' or 'r').
    if (out.tornLine != 0 && h.next == lines.size()) {
      const std::string torn = text.substr(out.keptBytes);
      for (const char *key : {"keep-within ", "order "}) {
        const std::string k = key;
        // Compares over the shorter of the two lengths, so both a piece of the key ("ord") and the
        // key with part of its value ("order 2,") count as a cut header line.
        if (k.compare(0, std::min(k.size(), torn.size()), torn, 0, k.size()) == 0) {
          // Points past the last complete line, which makes the handler below report an
          // interrupted start rather than a faulty line.
          lineNo = lines.size();
          throw LineError("the header is incomplete");
        }
      }
    }

    // Where each search's record went; an unproven one may be replaced by a
    // later record of the same search.
    std::map<int, std::size_t> seen;
    for (lineNo = h.next; lineNo < lines.size(); ++lineNo) {
      ReplicateResult r = parseRecord(lines[lineNo], p);
      const auto earlier = seen.find(r.index);
      if (r.index == kAlignmentIndex) {
        // seen has an entry only after out.alignment was set, so the dereference is valid here.
        if (earlier != seen.end() && out.alignment->proven) {
          throw LineError(replicateLabel(r.index) + " is recorded twice");
        }
        // Only marks the alignment as met; the 0 is not used as a position in out.replicates.
        seen[r.index] = 0;
        out.alignment = std::move(r);
      } else if (earlier != seen.end()) {
        if (out.replicates[earlier->second].proven) {
          throw LineError(replicateLabel(r.index) + " is recorded twice");
        }
        // The later record takes the earlier one's place, so the positions held in `seen` stay
        // right and each index appears once.
        out.replicates[earlier->second] = std::move(r);
      } else {
        seen[r.index] = out.replicates.size();
        out.replicates.push_back(std::move(r));
      }
    }
  } catch (const LineError &e) {
    // lineNo gets this far only while the header is read, because the record loop stops at
    // lines.size(). With a torn line, that means the run died while writing its header.
    if (lineNo >= lines.size() && out.tornLine != 0) {
      throw ResultsFileError(source +
                             ": the header is incomplete (the run was interrupted "
                             "as it began); start it again with --force");
    }
    throw ResultsFileError(source + ": line " + std::to_string(lineNo + 1) + ": " + e.what());
  }
  return out;
}

ResultsContents readResultsFile(const std::string &path) {
  std::string text;
  if (!record_text::readWholeFile(path, text)) throw ResultsFileError(systemError("read", path));
  return parseResults(text, path);
}

ResultsWriter ResultsWriter::create(const std::string &path, const RunParameters &parameters) {
  // Checked before fopen, whose "wb" empties an existing file, so a refused name leaves that file
  // as it was.
  for (const std::string *s : {&parameters.input, &parameters.source, &parameters.format}) {
    if (s->find('\n') != std::string::npos) {
      throw ResultsFileError("cannot record a name holding a line end: " + *s);
    }
  }
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw ResultsFileError(systemError("create", path));
  // From here the writer owns the stream, and its destructor closes it if the header cannot be
  // written.
  ResultsWriter w(path, f);
  const std::string header = formatHeader(parameters);
  if (std::fwrite(header.data(), 1, header.size(), f) != header.size() || std::fflush(f) != 0) {
    throw ResultsFileError(systemError("write", path));
  }
  return w;
}

ResultsWriter ResultsWriter::reopen(const std::string &path, std::size_t keptBytes) {
  // Cutting comes before the open, or the next record would be joined to the torn piece. keptBytes
  // must come from parsing this same file: truncate would lengthen a shorter one with zero bytes.
  if (::truncate(path.c_str(), static_cast<off_t>(keptBytes)) != 0) {
    throw ResultsFileError(systemError("cut the torn last line of", path));
  }
  std::FILE *f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) throw ResultsFileError(systemError("append to", path));
  return ResultsWriter(path, f);
}

ResultsWriter::ResultsWriter(ResultsWriter &&other) noexcept
    : path_(std::move(other.path_)), file_(other.file_) {
  // Leaves one owner, so the stream is closed once.
  other.file_ = nullptr;
}

ResultsWriter::~ResultsWriter() {
  // A destructor must not throw, so a failed close goes unreported here; call close() to learn of
  // it.
  if (file_ != nullptr) std::fclose(file_);
}

void ResultsWriter::append(const ReplicateResult &result) {
  if (file_ == nullptr) throw ResultsFileError("the results file " + path_ + " is closed");
  const std::string line = formatRecord(result);
  // The flush hands the record to the system before returning, so a process that dies later does
  // not take it along in its buffer.
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
    throw ResultsFileError(systemError("write", path_));
  }
}

void ResultsWriter::close() {
  if (file_ == nullptr) return;
  std::FILE *f = file_;
  // Cleared before fclose because the stream is gone even when fclose fails; the destructor and a
  // second close() then do nothing.
  file_ = nullptr;
  if (std::fclose(f) != 0) throw ResultsFileError(systemError("write", path_));
}

// Writes the replicates in the order given and does not sort, so the caller passes them by index.
// Close a ResultsWriter on `path` first, since its stream would go on referring to the replaced
// file.
void writeSortedResults(const std::string &path, const RunParameters &parameters,
                        const ReplicateResult &alignment,
                        const std::vector<ReplicateResult> &replicates) {
  // Lies in the same directory as the target, so the rename does not have to cross file systems.
  const std::string tmp = path + ".tmp";
  std::FILE *f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) throw ResultsFileError(systemError("create", tmp));
  std::string text = formatHeader(parameters) + formatRecord(alignment);
  for (const ReplicateResult &r : replicates) text += formatRecord(r);
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Closed whether or not the write succeeded, and checked because buffered bytes may fail only
  // now.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    // The message is built before remove, which may change errno.
    const std::string message = systemError("write", tmp);
    std::remove(tmp.c_str());
    throw ResultsFileError(message);
  }
  // Until this succeeds the old file stands untouched, so a failure above loses no records.
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    const std::string message = systemError("replace", path);
    std::remove(tmp.c_str());
    throw ResultsFileError(message);
  }
}

}  // namespace brenvik::driver
