/*
 * Converts trees between the slot arrays of search results and the linked records of the tree
 * module, and orders result lists, cuts them and drops repeated trees. Arrays are checked in full
 * before a record is made from them, because the copying indexes them without checks.
 * canonicalizeResult must run before cutToMaxTrees, which keeps a prefix of each list. In a
 * TreeList the raw `next` links follow the order of the owning pointers.
 */
#include "driver/trees/tree_records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <utility>

#include "driver/trees/split_shares.h"
#include "tree/model/canonical.h"

namespace brenvik::driver {

std::string treeArraysProblem(const TreeArrays &arrays, int nrows) {
  if (nrows < 2) return "a tree needs at least 2 leaves";
  const int slots = 2 * nrows - 1;
  const int leaf0 = nrows - 1;
  if (static_cast<int>(arrays.nodes.size()) != slots) {
    return "expected " + std::to_string(slots) + " parent entries, found " +
           std::to_string(arrays.nodes.size());
  }
  if (static_cast<int>(arrays.children.size()) != 2 * slots) {
    return "expected " + std::to_string(2 * slots) + " child entries, found " +
           std::to_string(arrays.children.size());
  }
  if (arrays.nodes[0] != -1) return "the root (slot 0) has a parent";
  for (int v = 0; v < slots; ++v) {
    const int c0 = arrays.children[2 * v];
    const int c1 = arrays.children[2 * v + 1];
    if (v >= leaf0) {
      if (c0 != -1 || c1 != -1) return "leaf slot " + std::to_string(v) + " has children";
    } else {
      // The range test comes before the parent test below, which uses c0 and c1 as indexes. Slot 0
      // is refused as a child, so the root cannot be part of a cycle.
      if (c0 <= 0 || c0 >= slots || c1 <= 0 || c1 >= slots || c0 == c1) {
        return "internal slot " + std::to_string(v) + " lacks two distinct children";
      }
      if (arrays.nodes[c0] != v || arrays.nodes[c1] != v) {
        return "the children of slot " + std::to_string(v) + " do not name it as parent";
      }
    }
    if (v != 0) {
      const int p = arrays.nodes[v];
      if (p < 0 || p >= leaf0) return "slot " + std::to_string(v) + " has no internal parent";
      if (arrays.children[2 * p] != v && arrays.children[2 * p + 1] != v) {
        return "slot " + std::to_string(v) + " is not a child of its parent";
      }
    }
  }
  // Every slot has one parent that lists it; a walk from the root then
  // reaches every slot exactly once unless some slots form a cycle.
  std::vector<int> stack{0};
  int reached = 0;
  // A cycle passes every check above. With 4 leaves, let the root hold leaves 3 and 4, slot 1 hold
  // slot 2 and leaf 5, and slot 2 hold slot 1 and leaf 6: the walk reaches 3 slots of 7.
  while (!stack.empty() && reached <= slots) {
    const int v = stack.back();
    stack.pop_back();
    ++reached;
    if (arrays.children[2 * v] != -1) {
      stack.push_back(arrays.children[2 * v]);
      stack.push_back(arrays.children[2 * v + 1]);
    }
  }
  if (reached != slots) return "not every slot hangs below the root";
  return {};
}

TreePtr treeFromArrays(const TreeArrays &arrays, int nrows) {
  const std::string problem = treeArraysProblem(arrays, nrows);
  if (!problem.empty()) throw std::invalid_argument(problem);
  TreePtr t(allocTree(nrows));
  initTree(t.get(), nrows);  // fills every field; the arrays follow
  const std::size_t slots = static_cast<std::size_t>(2 * nrows - 1);
  for (std::size_t v = 0; v < slots; ++v) {
    t->nodes[v] = arrays.nodes[v];
    t->children[v][0] = arrays.children[2 * v];
    t->children[v][1] = arrays.children[2 * v + 1];
  }
  t->numintnodes = nrows - 1;
  t->numleaves = nrows;
  t->next = nullptr;
  return t;
}

TreeArrays arraysOfTree(const tree *t) {
  TreeArrays a;
  const std::size_t slots = static_cast<std::size_t>(t->maxnodes);
  a.nodes.assign(t->nodes, t->nodes + slots);
  a.children.resize(2 * slots);
  for (std::size_t v = 0; v < slots; ++v) {
    a.children[2 * v] = t->children[v][0];
    a.children[2 * v + 1] = t->children[v][1];
  }
  return a;
}

std::string parenthesisedForm(const tree *t) {
  std::vector<char> buf(static_cast<std::size_t>(treeTextSize(t)), '\0');
  // The buffer starts as zeros and the string ends at the first zero byte, so the unused tail is
  // dropped.
  saveTree(const_cast<tree *>(t), 0, buf.data());
  return std::string(buf.data());
}

namespace {

// The canonical form of one tree, renumbered in place.
std::string canonicalize(TreeArrays &t, int nrows) {
  brenvik::renumberPreorder(nrows, t.nodes.data(), t.children.data());
  return brenvik::parenthesisedForm(nrows, t.nodes.data(), t.children.data());
}

}  // namespace

void canonicalizeResult(ReplicateResult &result, int nrows) {
  std::vector<std::pair<std::string, TreeArrays>> best;
  for (TreeArrays &t : result.trees) {
    // The form is taken while t still holds its arrays; the next line moves them away.
    std::string form = canonicalize(t, nrows);
    best.emplace_back(std::move(form), std::move(t));
  }
  // Equal forms mean equal arrays once the slots are renumbered, so it does not matter that
  // std::sort may swap ties.
  std::sort(best.begin(), best.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  result.trees.clear();
  for (auto &[form, t] : best) result.trees.push_back(std::move(t));

  std::vector<std::pair<std::pair<int, std::string>, ScoredTree>> near;
  for (ScoredTree &s : result.near) {
    std::string form = canonicalize(s.tree, nrows);
    near.push_back({{s.score, std::move(form)}, std::move(s)});
  }
  std::sort(near.begin(), near.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  result.near.clear();
  for (auto &entry : near) result.near.push_back(std::move(entry.second));
}

TreeList::TreeList(const std::vector<TreeArrays> &trees, int nrows) {
  for (const TreeArrays &a : trees) push(treeFromArrays(a, nrows));
}

void TreeList::push(TreePtr t) {
  // Ends the list here whatever link the record brought along. The links stay valid when records_
  // grows, since the vector moves the owning pointers and not the records.
  t->next = nullptr;
  if (!records_.empty()) records_.back()->next = t.get();
  records_.push_back(std::move(t));
}

TreeList distinctTrees(const TreeList &list) {
  // Trees are put in buckets by their split sets (equal for the same unrooted
  // tree), so the module's areIdentical, which decides, compares a tree with
  // the few of its bucket and not with every distinct tree before it.
  TreeList out;
  // The buckets hold positions in `out`, not in `list`. For trees A, B and A again, the third is
  // compared with A alone and left out.
  std::map<std::vector<std::uint64_t>, std::vector<std::size_t>> buckets;
  for (std::size_t k = 0; k < list.size(); ++k) {
    const tree *t = list.at(k);
    std::vector<std::size_t> &bucket = buckets[splitSet(arraysOfTree(t), t->numleaves)];
    bool repeated = false;
    for (std::size_t j = 0; j < bucket.size() && !repeated; ++j) {
      repeated = areIdentical(out.at(bucket[j]), list.at(k)) == 1;
    }
    if (repeated) continue;
    bucket.push_back(out.size());
    // A copy is pushed because push rewrites `next`: linking the record itself would break the
    // chain of `list`, which still owns it.
    out.push(TreePtr(getCopyOfTree(list.at(k))));
  }
  return out;
}

void cutToMaxTrees(ReplicateResult &result, long long maxTrees, int nrows) {
  // This also keeps a negative cap from becoming a huge size in the cast below.
  if (maxTrees <= 0) return;
  const auto cap = static_cast<std::size_t>(maxTrees);
  // A result that already has counts was cut before, and counting its shortened list would replace
  // the true totals. The tally must come before the resize: with 5 trees and a cap of 2, the
  // counts cover all 5 while 2 trees stay.
  if (!result.counted && result.trees.size() > cap) {
    CountedTrees counted;
    counted.trees = static_cast<long long>(result.trees.size());
    for (const TreeArrays &t : result.trees)
      tallyClades(t.children, nrows, counted.clades, counted.roots);
    result.counted = std::move(counted);
    result.trees.resize(cap);
  }
  // A nearCount other than 0 marks a near list that was cut before, so its full count is not
  // overwritten by the shorter length.
  if (result.nearCount == 0 && result.near.size() > cap) {
    result.nearCount = static_cast<long long>(result.near.size());
    result.near.resize(cap);
  }
}

}  // namespace brenvik::driver
