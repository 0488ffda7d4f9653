#include "driver/output/text_tree.h"

#include <algorithm>
#include <stdexcept>

namespace brenvik::driver {

namespace {

constexpr int kStep = 7;    // columns from a node to its children
constexpr int kMargin = 2;  // the stub leading to the root

struct Placed {
  int row = 0;    // line of the drawing
  int depth = 0;  // edges from the root
};

// Places the subtree of v: its leaves on even lines from 2*nextLeaf on, each
// internal node on the odd line after the last leaf of its first child.
void place(const tree *t, int v, int depth, int &nextLeaf, std::vector<Placed> &at) {
  at[v].depth = depth;
  if (t->children[v][0] == -1) {
    at[v].row = 2 * nextLeaf++;
    return;
  }
  place(t, t->children[v][0], depth + 1, nextLeaf, at);
  at[v].row = 2 * nextLeaf - 1;
  place(t, t->children[v][1], depth + 1, nextLeaf, at);
}

}  // namespace

std::string textTree(const tree *t, const std::vector<std::string> &names,
                     const std::vector<std::string> &nodeLabels) {
  const int nrows = t->maxleaves;
  if (names.size() != static_cast<std::size_t>(nrows)) {
    throw std::invalid_argument("a tree of " + std::to_string(nrows) + " leaves and " +
                                std::to_string(names.size()) + " names");
  }
  std::vector<Placed> at(static_cast<std::size_t>(t->maxnodes));
  int nextLeaf = 0;
  place(t, 0, 0, nextLeaf, at);
  int deepest = 0;  // of the internal nodes
  for (int v = 0; v < t->maxintnodes; ++v) deepest = std::max(deepest, at[v].depth);
  const int leafColumn = kMargin + (deepest + 1) * kStep;  // where the names' blank is
  auto column = [&](int v) { return kMargin + at[v].depth * kStep; };

  std::vector<std::string> lines(static_cast<std::size_t>(2 * nrows - 1),
                                 std::string(static_cast<std::size_t>(leafColumn), ' '));
  lines[static_cast<std::size_t>(at[0].row)].replace(0, kMargin, kMargin, '-');
  for (int v = 0; v < t->maxintnodes; ++v) {
    const int x = column(v);
    const int first = t->children[v][0], second = t->children[v][1];
    for (int row = at[first].row; row <= at[second].row; ++row) {
      lines[static_cast<std::size_t>(row)][static_cast<std::size_t>(x)] = '|';
    }
    lines[static_cast<std::size_t>(at[v].row)][static_cast<std::size_t>(x)] = '+';
    for (int c : {first, second}) {
      std::string &line = lines[static_cast<std::size_t>(at[c].row)];
      line[static_cast<std::size_t>(x)] = '+';
      const bool leaf = t->children[c][0] == -1;
      const int end = leaf ? leafColumn : column(c);  // the branch is x+1 .. end-1
      line.replace(static_cast<std::size_t>(x + 1), static_cast<std::size_t>(end - x - 1),
                   static_cast<std::size_t>(end - x - 1), '-');
      if (leaf) {
        line += ' ' + names[static_cast<std::size_t>(c - t->maxintnodes)];
        continue;
      }
      std::string label = static_cast<std::size_t>(c) < nodeLabels.size()
                              ? nodeLabels[static_cast<std::size_t>(c)]
                              : std::string();
      label = label.substr(0, kTextTreeLabelWidth);
      line.replace(static_cast<std::size_t>(end - 1) - label.size(), label.size(), label);
    }
  }
  std::string out;
  for (std::string &line : lines) {
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + '\n';
  }
  return out;
}

}  // namespace brenvik::driver
