/*
 * Builds a NEXUS trees block: a TRANSLATE table that numbers the sequences from 1, then the best
 * trees, then the majority and strict consensus where present. The trees are written by the Newick
 * functions with those numbers in place of names, so the table and the numbers must follow the
 * same row order.
 */
#include "driver/output/nexus_trees.h"

#include <cctype>

#include "driver/output/newick.h"
#include "driver/trees/branch_lengths.h"

namespace brenvik::driver {

namespace {

// Stricter than the Newick test: an underscore, for example, also leads to quotes, since NEXUS
// reads an unquoted one as a blank.
bool plainWord(const std::string &name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (std::isalnum(c) == 0 && c != '.') return false;
  }
  return true;
}

std::string translateBlock(const std::vector<std::string> &names) {
  std::string out = "  TRANSLATE\n";
  for (std::size_t r = 0; r < names.size(); ++r) {
    out += "    " + std::to_string(r + 1) + " " + nexusName(names[r]);
    out += r + 1 < names.size() ? ",\n" : ";\n";
  }
  return out;
}

std::string treeLine(const std::string &name, const char *rooting, const std::string &newick) {
  // consensusNewick ends its text with a line end and newickOfTree does not; stripping it lets
  // both kinds share this line's format.
  std::string text = newick;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return "  TREE " + name + " = " + rooting + " " + text + "\n";
}

}  // namespace

std::string nexusName(const std::string &name) {
  if (plainWord(name)) return name;
  std::string out = "'";
  for (char c : name) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string nexusTrees(const TreeList &best, const std::vector<std::string> &names,
                       const std::vector<std::string> &rows, const ConsensusTrees &consensus) {
  // The trees name leaves by their TRANSLATE numbers, 1 for row 0.
  std::vector<std::string> numbers;
  for (std::size_t r = 0; r < names.size(); ++r) numbers.push_back(std::to_string(r + 1));
  std::string out = "#NEXUS\n\nBEGIN TREES;\n" + translateBlock(names);
  for (std::size_t k = 0; k < best.size(); ++k) {
    const tree *t = best.at(k);
    // Best trees are marked rooted and carry branch lengths but no node labels; the consensus
    // trees below are marked unrooted and carry supports instead.
    out += treeLine("best" + std::to_string(k + 1), "[&R]",
                    newickOfTree(t, numbers, {}, acctranBranchLengths(t, rows)));
  }
  if (consensus.majorityTree) {
    out += treeLine("majority", "[&U]",
                    consensusNewick(*consensus.majorityTree, numbers, &supportAnnotation));
  }
  if (consensus.strictTree) {
    out += treeLine("strict", "[&U]",
                    consensusNewick(*consensus.strictTree, numbers, &supportAnnotation));
  }
  return out + "END;\n";
}

}  // namespace brenvik::driver
