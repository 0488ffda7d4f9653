/*
 * Both public functions find the root by scanning the parent entries, then walk the tree with an
 * explicit stack instead of recursion. The renumbering builds a full map from old to new slots
 * before it rewrites both arrays through it; the text writer only reads them. A tree without a
 * root, or with internal slots the walk misses, raises std::invalid_argument.
 */
#include "tree/model/canonical.h"

#include <stdexcept>
#include <vector>

namespace brenvik {

namespace {

int rootOf(int leaves, const int *nodes) {
  if (leaves == 1) return 0;
  for (int v = 0; v < leaves - 1; ++v) {
    if (nodes[v] == -1) return v;
  }
  throw std::invalid_argument("the tree has no root among its internal slots");
}

}  // namespace

void renumberPreorder(int leaves, int *nodes, int *children) {
  if (leaves < 2) return;
  const int internal = leaves - 1;
  const int slots = 2 * leaves - 1;
  // newSlot[v] for internal v, given in the order of a pre-order walk.
  std::vector<int> newSlot(static_cast<std::size_t>(slots));
  for (int v = internal; v < slots; ++v) newSlot[static_cast<std::size_t>(v)] = v;
  std::vector<int> stack{rootOf(leaves, nodes)};
  int next = 0;
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    if (v >= internal) continue;
    // With 3 leaves, root 1 and its children 0 and 4, slot 1 becomes 0 and slot 0 becomes 1.
    newSlot[static_cast<std::size_t>(v)] = next++;
    stack.push_back(children[2 * v + 1]);
    stack.push_back(children[2 * v]);
  }
  // Thrown before the first write, so the caller's arrays are still unchanged.
  if (next != internal) throw std::invalid_argument("the tree does not use every internal slot");
  // Slots can trade places, so without copies a write could destroy an entry not yet read.
  std::vector<int> oldNodes(nodes, nodes + slots);
  std::vector<int> oldChildren(children, children + 2 * slots);
  auto mapped = [&newSlot](int v) { return v < 0 ? v : newSlot[static_cast<std::size_t>(v)]; };
  for (int v = 0; v < slots; ++v) {
    const int w = mapped(v);
    nodes[w] = mapped(oldNodes[static_cast<std::size_t>(v)]);
    children[2 * w] = mapped(oldChildren[2 * static_cast<std::size_t>(v)]);
    children[2 * w + 1] = mapped(oldChildren[2 * static_cast<std::size_t>(v) + 1]);
  }
}

std::string parenthesisedForm(int leaves, const int *nodes, const int *children) {
  std::string out;
  // Slots to write, or the markers -2 for "," and -3 for ")".
  std::vector<int> stack{rootOf(leaves, nodes)};
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    if (v == -2) {
      out += ',';
    } else if (v == -3) {
      out += ')';
    } else if (children[2 * v] == -1) {
      out += std::to_string(v);
    } else {
      out += '(';
      // Pushed in reverse of the writing order, since the last entry is popped first.
      stack.insert(stack.end(), {-3, children[2 * v + 1], -2, children[2 * v]});
    }
  }
  return out;
}

}  // namespace brenvik
