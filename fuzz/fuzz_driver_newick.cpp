// Fuzz target: the Newick reader of given trees (--evaluate), over six rows
// whose names need quoting or underscores ("it's", "a b", "x:y", "(p)",
// "plain", "last_one").
//
// Every input is either read or refused with an InputError whose message is
// one line naming the source. What is read must be what the reader promises:
// complete trees of the six rows, numbered lines rising with the trees, and
// each tree written out again by brenvik's Newick writer reads back the same;
// asking whether it is a duplication tree answers yes or no.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/alignment_input/alignment.h"
#include "driver/output/newick.h"
#include "driver/tree_input/newick_reader.h"
#include "driver/trees/history.h"
#include "driver/trees/tree_records.h"
#include "fuzz_driver_support.h"

namespace {

using namespace brenvik::driver;
using brenvik::fuzz::broken;

const std::vector<std::string> kNames = {"it's", "a b", "x:y", "(p)", "plain", "last_one"};
constexpr int kRows = 6;

void checkTree(const GivenTree &given) {
  const std::string problem = treeArraysProblem(given.tree, kRows);
  if (!problem.empty()) broken("a tree that is not a complete tree of the rows", problem);
  const TreePtr t = treeFromArrays(given.tree, kRows);
  const std::vector<GivenTree> back =
      parseNewickTrees(newickOfTree(t.get(), kNames), brenvik::fuzz::kSource, kNames);
  if (back.size() != 1 || back[0].tree.nodes != given.tree.nodes ||
      back[0].tree.children != given.tree.children) {
    broken("a tree written out again reads otherwise");
  }
  (void)isDuplicationTree(given.tree, kRows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(bytes), size);
  const std::optional<std::vector<GivenTree>> trees = brenvik::fuzz::readOrRefused<InputError>(
      [&] { return parseNewickTrees(text, brenvik::fuzz::kSource, kNames); });
  if (!trees) return 0;
  if (trees->empty()) broken("no tree read and none refused");
  int line = 0;
  for (const GivenTree &given : *trees) {
    if (given.line < 1 || given.line < line) broken("tree lines out of order");
    line = given.line;
    checkTree(given);
  }
  return 0;
}
