#include "driver/output/newick.h"

#include <cstring>

namespace brenvik::driver {

namespace {

bool needsQuotes(const std::string &name) {
  if (name.empty()) return true;
  for (unsigned char c : name) {
    if (c <= ' ' || c == 127 || std::strchr("()[]':;,", c) != nullptr) return true;
  }
  return false;
}

void appendNewick(std::string &out, const tree *t, int v, const std::vector<std::string> &names,
                  const std::vector<std::string> &labels) {
  if (t->children[v][0] == -1) {
    const int row = v - t->maxintnodes;
    out += newickName(names.at(static_cast<std::size_t>(row)));
    return;
  }
  out += '(';
  appendNewick(out, t, t->children[v][0], names, labels);
  out += ',';
  appendNewick(out, t, t->children[v][1], names, labels);
  out += ')';
  if (v != 0 && static_cast<std::size_t>(v) < labels.size())
    out += labels[static_cast<std::size_t>(v)];
}

}  // namespace

std::string newickName(const std::string &name) {
  if (!needsQuotes(name)) return name;
  std::string out = "'";
  for (char c : name) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

std::string newickOfTree(const tree *t, const std::vector<std::string> &names,
                         const std::vector<std::string> &nodeLabels) {
  std::string out;
  appendNewick(out, t, 0, names, nodeLabels);
  out += ';';
  return out;
}

std::string newickOfList(const TreeList &list, const std::vector<std::string> &names) {
  std::string out;
  for (std::size_t k = 0; k < list.size(); ++k) out += newickOfTree(list.at(k), names) + "\n";
  return out;
}

}  // namespace brenvik::driver
