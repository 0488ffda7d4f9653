// The reference tree drawn in text: the layout on a small tree, and on large
// ones every name and label once, one line per node, nothing crossing.
#include <gtest/gtest.h>

#include <sstream>

#include "driver/output/text_tree.h"
#include "driver/trees/tree_records.h"
#include "driver_fixtures.h"
#include "history_fixtures.h"

namespace {

using namespace brenvik::driver;

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(TextTree, DrawsNamesAndSupportOnTheBranches) {
  const TreePtr t = treeFromArrays(brenvik::test::pairsTree(), 4);
  EXPECT_EQ(textTree(t.get(), {"A", "B", "C", "D"}, {"", "90", "100"}),
            "         +------ A\n"
            "  +---90-+\n"
            "  |      +------ B\n"
            "--+\n"
            "  |      +------ C\n"
            "  +--100-+\n"
            "         +------ D\n");
  const TreePtr ladder = treeFromArrays(brenvik::test::ladderTree(), 4);
  EXPECT_EQ(textTree(ladder.get(), {"A", "B", "C", "D"}),
            "  +-------------------- A\n"
            "--+\n"
            "  |      +------------- B\n"
            "  +------+\n"
            "         |      +------ C\n"
            "         +------+\n"
            "                +------ D\n");
  EXPECT_THROW(textTree(t.get(), {"A", "B", "C"}), std::invalid_argument);
}

TEST(TextTree, EveryNodeHasALineOfItsOwn) {
  for (const TreeArrays &arrays :
       {history_fixtures::blocks14Tree(), history_fixtures::ladder14Tree(),
        history_fixtures::tandem9Tree()}) {
    const int n = static_cast<int>(arrays.nodes.size() + 1) / 2;
    const TreePtr t = treeFromArrays(arrays, n);
    const std::vector<std::string> names = history_fixtures::longNames(n);
    std::vector<std::string> labels(arrays.nodes.size());
    for (int v = 1; v < n - 1; ++v) labels[static_cast<std::size_t>(v)] = "L" + std::to_string(v);
    const std::vector<std::string> lines = linesOf(textTree(t.get(), names, labels));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(2 * n - 1));
    // Leaves on the even lines, in drawing order, each name once and last.
    int leaves = 0;
    for (std::size_t k = 0; k < lines.size(); k += 2) {
      const std::string &line = lines[k];
      const std::size_t blank = line.rfind(' ');
      const std::string name = line.substr(blank + 1);
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << line;
      EXPECT_EQ(line[blank - 1], '-') << line;
      ++leaves;
    }
    EXPECT_EQ(leaves, n);
    // Internal nodes on the odd lines: each one junction, each label once,
    // the junction's '+' joined to the label's branch; no trailing blanks.
    for (int v = 1; v < n - 1; ++v) {
      const std::string label = "L" + std::to_string(v) + "-+";
      int found = 0;
      for (std::size_t k = 1; k < lines.size(); k += 2) {
        if (lines[k].find(label) != std::string::npos) ++found;
      }
      EXPECT_EQ(found, 1) << label;
    }
    for (const std::string &line : lines) EXPECT_NE(line.back(), ' ');
    // A '|' always has a '|' or a '+' above and below it: lines do not cross.
    for (std::size_t k = 0; k < lines.size(); ++k) {
      for (std::size_t x = 0; x < lines[k].size(); ++x) {
        if (lines[k][x] != '|') continue;
        for (std::size_t other : {k - 1, k + 1}) {
          ASSERT_LT(other, lines.size());
          const char c = x < lines[other].size() ? lines[other][x] : ' ';
          EXPECT_TRUE(c == '|' || c == '+') << "line " << k << " column " << x;
        }
      }
    }
  }
}

}  // namespace
