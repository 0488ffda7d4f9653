/*
 * Rebuilds a tree's duplication history from the leaves up, and checks a given history from the
 * root down. recoverHistory starts from the row of leaves, asks blockAt at each position for a
 * block to undo, puts the parents in its place and repeats until one slot is left, then reverses
 * what it gathered. isDuplicationTree is the same run with its getting stuck turned into false.
 * historyProblem does not repeat the search: it replays the given events against the child table,
 * so a valid history that takes its blocks in another order passes too.
 */
#include "driver/trees/history.h"

#include <algorithm>

#include "driver/trees/tree_records.h"

namespace brenvik::driver {
namespace {

// The children of slot v are stored side by side, at 2v and 2v+1; `which` is 0 or 1.
int childOf(const TreeArrays &a, int v, int which) {
  return a.children[2 * static_cast<std::size_t>(v) + static_cast<std::size_t>(which)];
}

// The length k of the visible block that starts at position p of `row`, or 0
// when none starts there. `pos[v]` is the position of slot v in the row, -1
// when v is not in it.
int blockAt(const std::vector<int> &row, const std::vector<int> &pos, const TreeArrays &a, int p) {
  const int n = static_cast<int>(row.size());
  const int parent = a.nodes[static_cast<std::size_t>(row[p])];
  if (parent < 0) return 0;
  const int sibling =
      childOf(a, parent, 0) == row[p] ? childOf(a, parent, 1) : childOf(a, parent, 0);
  // With leaves 3 4 5 6, where 3 and 5 are the children of slot 1 and 4 and 6 those of slot 2, p =
  // 0 finds the sibling 5 at position 2, so k = 2. A sibling outside the row has pos -1, which
  // makes k negative.
  const int k = pos[static_cast<std::size_t>(sibling)] - p;
  if (k <= 0 || p + 2 * k > n) return 0;  // sibling not in the row, or on the left
  // Offset 0 is paired by the choice of k; the others must pair at the same distance. The slots of
  // a row are distinct, so equal parents mean the two children of one node. In the example 4 and 6
  // share slot 2, and the block stands.
  for (int q = 1; q < k; ++q) {
    const int left = a.nodes[static_cast<std::size_t>(row[p + q])];
    if (left < 0 || left != a.nodes[static_cast<std::size_t>(row[p + q + k])]) return 0;
  }
  return k;
}

std::string slotList(const std::vector<int> &row) {
  std::string s;
  for (std::size_t q = 0; q < row.size(); ++q) s += (q ? " " : "") + std::to_string(row[q]);
  return s;
}

}  // namespace

DuplicationHistory recoverHistory(const TreeArrays &arrays, int nrows) {
  const std::string problem = treeArraysProblem(arrays, nrows);
  if (!problem.empty())
    throw std::invalid_argument("not a complete tree of " + std::to_string(nrows) +
                                " leaves: " + problem);
  const int slots = 2 * nrows - 1;
  // Leaf slots follow the nrows-1 internal ones: with 4 leaves, copy p is slot 3+p.
  const int leaf0 = nrows - 1;

  // Undo visible blocks from the observed copies up, leftmost first.
  std::vector<int> row(static_cast<std::size_t>(nrows));
  for (int p = 0; p < nrows; ++p) row[static_cast<std::size_t>(p)] = leaf0 + p;
  std::vector<int> pos(static_cast<std::size_t>(slots), -1);
  std::vector<std::vector<int>> rowsUp{row};
  std::vector<DuplicationEvent> eventsUp;
  while (row.size() > 1) {
    // Rebuilt for each row, since undoing a block takes slots out and shifts the copies to its
    // right.
    std::fill(pos.begin(), pos.end(), -1);
    for (std::size_t q = 0; q < row.size(); ++q)
      pos[static_cast<std::size_t>(row[q])] = static_cast<int>(q);
    int p = 0;
    int k = 0;
    for (; p < static_cast<int>(row.size()); ++p) {
      k = blockAt(row, pos, arrays, p);
      if (k > 0) break;
    }
    if (k == 0) {
      throw NotADuplicationTree("not a duplication tree: after undoing " +
                                std::to_string(eventsUp.size()) +
                                " duplication event(s), no run of adjacent copies among the " +
                                std::to_string(row.size()) + " left (slots " + slotList(row) +
                                ") is the product of one tandem duplication");
    }
    // The k parents replace 2k copies, so the row shrinks by k >= 1 and the loop must end. Leaves
    // 3 4 5 6 with p = 0, k = 2 become 1 2, then 0.
    std::vector<int> up(row.begin(), row.begin() + p);
    for (int q = 0; q < k; ++q) up.push_back(arrays.nodes[static_cast<std::size_t>(row[p + q])]);
    up.insert(up.end(), row.begin() + p + 2 * k, row.end());
    // p serves as the run's start in the row above too: copies left of the block do not move.
    eventsUp.push_back({p, k});
    row = std::move(up);
    rowsUp.push_back(row);
  }

  DuplicationHistory h;
  h.copies = nrows;
  // Reversed, the example has rows 0, then 1 2, then 3 4 5 6, with events {0,1} and {0,2};
  // duplicatedAt becomes 0 1 1 for the internal slots and stays -1 for the leaves.
  h.rows.assign(rowsUp.rbegin(), rowsUp.rend());
  h.events.assign(eventsUp.rbegin(), eventsUp.rend());
  h.duplicatedAt.assign(static_cast<std::size_t>(slots), -1);
  for (std::size_t s = 0; s < h.events.size(); ++s) {
    const DuplicationEvent &e = h.events[s];
    for (int q = 0; q < e.length; ++q) {
      h.duplicatedAt[static_cast<std::size_t>(h.rows[s][static_cast<std::size_t>(e.first + q)])] =
          static_cast<int>(s);
    }
  }
  return h;
}

DuplicationHistory recoverHistory(const tree *t) {
  if (t == nullptr) throw std::invalid_argument("no tree to draw");
  if (t->numleaves != t->maxleaves) {
    throw std::invalid_argument("not a complete tree: " + std::to_string(t->numleaves) +
                                " leaves of " + std::to_string(t->maxleaves));
  }
  return recoverHistory(arraysOfTree(t), t->maxleaves);
}

// Only NotADuplicationTree is caught; its base class, thrown for malformed arrays, passes through
// to the caller.
bool isDuplicationTree(const TreeArrays &arrays, int nrows) {
  try {
    (void)recoverHistory(arrays, nrows);
    return true;
  } catch (const NotADuplicationTree &) {
    return false;
  }
}

std::string historyProblem(const DuplicationHistory &h, const TreeArrays &arrays, int nrows) {
  const std::string problem = treeArraysProblem(arrays, nrows);
  if (!problem.empty()) return "the tree: " + problem;
  const int slots = 2 * nrows - 1;
  if (h.copies != nrows) return "copies is " + std::to_string(h.copies);
  // This makes rows hold at least one entry, which front() and back() below need.
  if (h.rows.size() != h.events.size() + 1) return "rows and events do not match";
  if (h.rows.front() != std::vector<int>{0}) return "the first row is not the root alone";
  std::vector<int> leaves;
  for (int p = 0; p < nrows; ++p) leaves.push_back(nrows - 1 + p);
  if (h.rows.back() != leaves) return "the last row is not the leaves in order";
  // Filled from the events during the replay, then compared with the history's own duplicatedAt.
  std::vector<int> expectedAt(static_cast<std::size_t>(slots), -1);
  for (std::size_t s = 0; s < h.events.size(); ++s) {
    const std::vector<int> &above = h.rows[s];
    const std::vector<int> &below = h.rows[s + 1];
    const DuplicationEvent &e = h.events[s];
    const std::string at = "event " + std::to_string(s) + ": ";
    if (e.length < 1 || e.first < 0 || e.first + e.length > static_cast<int>(above.size())) {
      return at + "run out of the row";
    }
    // With the run inside `above` and this size settled, the reads of `below` at q and q + length
    // stay in range.
    if (below.size() != above.size() + static_cast<std::size_t>(e.length)) return at + "row sizes";
    for (int q = 0; q < static_cast<int>(above.size()); ++q) {
      const int v = above[static_cast<std::size_t>(q)];
      if (q < e.first) {
        if (below[static_cast<std::size_t>(q)] != v) return at + "a copy before the run changed";
      } else if (q >= e.first + e.length) {
        if (below[static_cast<std::size_t>(q + e.length)] != v)
          return at + "a copy after the run changed";
      } else {
        if (v < 0 || v >= nrows - 1) return at + "a duplicated copy is a leaf";
        const int a = below[static_cast<std::size_t>(q)];
        const int b = below[static_cast<std::size_t>(q + e.length)];
        // Either child may be the left copy, as blockAt also allows.
        const bool children = (childOf(arrays, v, 0) == a && childOf(arrays, v, 1) == b) ||
                              (childOf(arrays, v, 0) == b && childOf(arrays, v, 1) == a);
        if (!children)
          return at + "the two copies of slot " + std::to_string(v) + " are not its children";
        if (expectedAt[static_cast<std::size_t>(v)] != -1)
          return at + "slot " + std::to_string(v) + " duplicated twice";
        expectedAt[static_cast<std::size_t>(v)] = static_cast<int>(s);
      }
    }
  }
  if (h.duplicatedAt != expectedAt) return "duplicatedAt does not match the events";
  for (int v = 0; v < nrows - 1; ++v) {
    if (expectedAt[static_cast<std::size_t>(v)] < 0)
      return "internal slot " + std::to_string(v) + " never duplicated";
  }
  return {};
}

}  // namespace brenvik::driver
