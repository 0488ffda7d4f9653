// Reductions: the steps of a duplication history read backwards, when one is
// valid, and how one is written in bytes. Stated once: the exact search, its
// units, their messages and the trees made from histories ask here.
// Header-only; it depends on nothing of the project.
//
// Histories read backwards. A state is a row of m nodes in chromosome order;
// the first state is the n observed copies. A reduction (p, k) takes the
// block of 2k adjacent nodes at position p and joins node p+i with node p+k+i
// (i < k) into one new node at position p+i, the first child being the node
// that lies first; m nodes become m-k. It fits the state when k >= 1 and
// p + 2k <= m. Every rooted duplication tree is made by some sequence of
// reductions down to one node, and every such sequence makes one tree.
//
// The canonical enumeration. Every node carries the step that made it: the
// observed copies 0, the nodes of the j-th reduction j. A reduction is
// accepted only when no node right of its block was made later than the
// latest-made node inside it. Equivalently (the form the search's inner loop
// uses): a block at p is accepted exactly when it holds the first position at
// or after p of the latest-made node of p..m-1. (If that position f lies in
// the block, the block holds the latest of everything from p on; if not,
// every node in the block lies before f and was made earlier, and f lies
// right of the block.)
//
// Why each tree comes exactly once:
// - Every accepted sequence goes on to complete trees: the rightmost pair of
//   nodes, (m-2, 1), has nothing right of it and is always accepted.
// - No tree comes twice. Take two accepted sequences of one tree and the
//   first step where they differ: from one state, one reduces block B, the
//   other block C. Both blocks are events of the tree, so they are disjoint
//   and the nodes in each stay as they are until the block is reduced. Name
//   them so that C lies left of B. The sequence that took B reduces C later;
//   by then a node made from B's (made after the state where the two split,
//   later than anything in C) lies right of C, since no block can reach
//   across C's nodes while they stand. So that C is not accepted: a
//   contradiction.
// - Every tree comes. Take any sequence that makes it. If a reduction B is not
//   accepted, a node x right of B was made, by a reduction S, later than
//   every node in B: B's nodes already stood side by side when S was made,
//   left of S's block, so B can be done just before S and the sequence still
//   makes the tree. That move makes the sequence of block positions
//   lexicographically smaller (at S's step, B's position is left of S's), so
//   the moves end, at an accepted sequence.
//
// Bytes. A reduction takes two bytes: its position, then its half-length.
#ifndef BRENVIK_RULES_REDUCTION_H
#define BRENVIK_RULES_REDUCTION_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brenvik {

// A reduction: the block of 2*half adjacent nodes at `position`.
struct Reduction {
  std::uint8_t position = 0;
  std::uint8_t half = 0;
  bool operator==(const Reduction &) const = default;
};

// True when the reduction's block lies inside a state of `nodes` nodes.
constexpr bool reductionFits(Reduction r, int nodes) {
  return r.half >= 1 && r.position + 2 * r.half <= nodes;
}

// How far a sequence of reductions from a state of `nodes` nodes fits: each
// reduction must fit the state the ones before it leave.
struct HistoryFit {
  std::size_t fitting = 0;  // reductions that fit, from the first (all: the sequence fits)
  int nodes = 0;            // nodes of the state they leave
};
constexpr HistoryFit fitOfHistory(std::span<const Reduction> reductions, int nodes) {
  HistoryFit fit{0, nodes};
  while (fit.fitting < reductions.size() && reductionFits(reductions[fit.fitting], fit.nodes)) {
    fit.nodes -= reductions[fit.fitting++].half;
  }
  return fit;
}

// The acceptance rule, as stated: `made` holds the step that made each node
// of the state, in chromosome order; the reduction must fit the state.
constexpr bool reductionAccepted(std::span<const int> made, Reduction r) {
  const std::size_t blockEnd = r.position + 2u * r.half;
  int inside = 0, right = -1;
  for (std::size_t i = r.position; i < blockEnd; ++i) inside = inside < made[i] ? made[i] : inside;
  for (std::size_t i = blockEnd; i < made.size(); ++i) right = right < made[i] ? made[i] : right;
  return right <= inside;
}

// The acceptance rule's fast form: fills firstLatest[p], for every position p
// of the state, with the first position at or after p of the latest-made node
// of p..m-1 (one scan from the right for all blocks of the state).
constexpr void firstLatestPositions(std::span<const int> made, int *firstLatest) {
  int latest = -1;
  for (int p = static_cast<int>(made.size()) - 1; p >= 0; --p) {
    const int step = made[static_cast<std::size_t>(p)];
    if (step >= latest) {
      latest = step;
      firstLatest[p] = p;
    } else {
      firstLatest[p] = firstLatest[p + 1];
    }
  }
}

// The block of 2*half nodes at `position` is accepted: it holds the position
// that firstLatestPositions gave for `position`.
constexpr bool acceptedByFirstLatest(const int *firstLatest, int position, int half) {
  return firstLatest[position] < position + 2 * half;
}

// The bytes a reduction takes.
inline constexpr std::size_t kReductionBytes = 2;

// Writes each reduction's bytes after `out`'s, the first reduction first.
inline void appendReductionBytes(const std::vector<Reduction> &reductions,
                                 std::vector<std::uint8_t> &out) {
  for (const Reduction &r : reductions) {
    out.push_back(r.position);
    out.push_back(r.half);
  }
}

// Reads `count` reductions from count * kReductionBytes bytes.
inline std::vector<Reduction> readReductionBytes(const std::uint8_t *bytes, std::size_t count) {
  std::vector<Reduction> out;
  out.reserve(count);
  for (std::size_t j = 0; j < count; ++j) {
    const std::uint8_t *at = bytes + kReductionBytes * j;
    out.push_back(Reduction{at[0], at[1]});
  }
  return out;
}

}  // namespace brenvik

#endif
