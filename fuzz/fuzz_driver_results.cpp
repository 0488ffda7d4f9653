// Fuzz target: the results file that --resume reads back (parseResults), and
// what a resumed run does with the records it finds there.
//
// Every input is either read or refused with a ResultsFileError whose message
// is one line naming the source. What is read must be what the reader
// promises: records of trees that are complete trees of the recorded rows,
// replicate indices inside the run and none twice, the kept bytes ending on a
// line end. Read contents written out again (header and records) read back
// the same. When the recorded rows are ones the search takes, the records go
// through what a resumed run does with them: the tree lists of the
// alignment's best trees and their distinct unrooted trees, the support of
// the first best tree's splits over the recorded replicates, its Newick
// forms and the picture of its duplication history (which refuses a tree
// that is no duplication tree).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/execution/local_search.h"
#include "driver/output/history_picture.h"
#include "driver/output/newick.h"
#include "driver/output/support_text.h"
#include "driver/results/results_file.h"
#include "driver/trees/consensus.h"
#include "driver/trees/history.h"
#include "driver/trees/split_shares.h"
#include "driver/trees/split_support.h"
#include "driver/trees/tree_records.h"
#include "fuzz_driver_support.h"
#include "tree/tree.h"

namespace {

using namespace brenvik::driver;
using brenvik::fuzz::broken;

bool sameParameters(const RunParameters &a, const RunParameters &b) {
  return a.input == b.input && a.inputDigest == b.inputDigest && a.format == b.format &&
         a.unknownAsGap == b.unknownAsGap && a.source == b.source &&
         a.sourceDigest == b.sourceDigest && a.seed == b.seed && a.replicates == b.replicates &&
         a.rows == b.rows && a.columns == b.columns;
}

bool sameResult(const ReplicateResult &a, const ReplicateResult &b) {
  if (a.index != b.index || a.score != b.score || a.trees.size() != b.trees.size()) return false;
  for (std::size_t k = 0; k < a.trees.size(); ++k) {
    if (a.trees[k].nodes != b.trees[k].nodes || a.trees[k].children != b.trees[k].children)
      return false;
  }
  return true;
}

void checkContents(const ResultsContents &c, const std::string &text) {
  const RunParameters &p = c.parameters;
  if (c.keptBytes > text.size() || (c.keptBytes > 0 && text[c.keptBytes - 1] != '\n')) {
    broken("the kept bytes do not end on a line end");
  }
  if ((c.tornLine != 0) != (c.keptBytes < text.size()))
    broken("a torn line reported otherwise than it lies");
  std::set<int> seen;
  auto checkRecord = [&](const ReplicateResult &r) {
    if (r.trees.empty()) broken("a record without trees");
    if (r.index != kAlignmentIndex && (r.index < 0 || r.index >= p.replicates))
      broken("an index outside the run");
    if (!seen.insert(r.index).second) broken("an index read twice");
    for (const TreeArrays &t : r.trees) {
      const std::string problem = treeArraysProblem(t, p.rows);
      if (!problem.empty()) broken("a tree that is not a complete tree of the rows", problem);
    }
  };
  if (c.alignment) {
    if (c.alignment->index != kAlignmentIndex) broken("the alignment's record under another index");
    checkRecord(*c.alignment);
  }
  for (const ReplicateResult &r : c.replicates) {
    if (r.index == kAlignmentIndex) broken("the alignment's record among the replicates");
    checkRecord(r);
  }
}

// Written out again, the contents read back the same.
void checkRoundTrip(const ResultsContents &c) {
  bool writable = true;
  for (const std::string *s : {&c.parameters.input, &c.parameters.source, &c.parameters.format}) {
    writable = writable && s->find('\n') == std::string::npos;
  }
  if (!writable) broken("a header value holding a line end was read");
  std::string text = formatHeader(c.parameters);
  if (c.alignment) text += formatRecord(*c.alignment);
  for (const ReplicateResult &r : c.replicates) text += formatRecord(r);
  ResultsContents back;
  try {
    back = parseResults(text, brenvik::fuzz::kSource);
  } catch (const ResultsFileError &e) {
    broken("contents written out again are refused", e.what());
  }
  if (!sameParameters(back.parameters, c.parameters))
    broken("parameters written out again read otherwise");
  if (back.alignment.has_value() != c.alignment.has_value() ||
      (c.alignment && !sameResult(*back.alignment, *c.alignment))) {
    broken("the alignment's record written out again reads otherwise");
  }
  if (back.replicates.size() != c.replicates.size())
    broken("records written out again read otherwise");
  for (std::size_t k = 0; k < c.replicates.size(); ++k) {
    if (!sameResult(back.replicates[k], c.replicates[k]))
      broken("a record written out again reads otherwise");
  }
  if (back.tornLine != 0 || back.keptBytes != text.size()) broken("a written file reads as torn");
}

// What a resumed run makes of the records.
void useAsResumed(const ResultsContents &c) {
  const int nrows = c.parameters.rows;
  if (!c.alignment || nrows > kMaxSearchRows) return;
  std::vector<std::string> names;
  for (int r = 0; r < nrows; ++r) names.push_back("s" + std::to_string(r + 1));
  const TreeList best(c.alignment->trees, nrows);
  const TreeList distinct = distinctTrees(best);
  if (distinct.size() < 1 || distinct.size() > best.size()) broken("distinct trees out of count");
  (void)newickOfList(distinct, names);
  // A support outside 0..100 would throw from SupportPercent and end the run.
  const SplitShares shares = replicateShares(c.replicates, nrows);
  const SupportReport support = computeSupport(c.alignment->trees.front(), shares, nrows);
  (void)consensusNewick(majorityRuleConsensus(shares, nrows), names, true);
  (void)supportTableText(support, names);
  (void)supportNewick(best.head(), support, names);
  PictureInput picture;
  picture.tree = arraysOfTree(best.head());
  picture.names = names;
  if (!c.replicates.empty()) picture.support = support.nodeSupport;
  picture.facts = {c.alignment->score, best.size(), distinct.size(),
                   static_cast<int>(c.replicates.size()), c.parameters.seed};
  try {
    (void)historySvg(picture);
  } catch (const NotADuplicationTree &) {
    // A run whose recorded best tree is no duplication tree ends with this
    // error.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(bytes), size);
  const std::optional<ResultsContents> contents = brenvik::fuzz::readOrRefused<ResultsFileError>(
      [&] { return parseResults(text, brenvik::fuzz::kSource); });
  if (!contents) return 0;
  checkContents(*contents, text);
  checkRoundTrip(*contents);
  useAsResumed(*contents);
  return 0;
}
