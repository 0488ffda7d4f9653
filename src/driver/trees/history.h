// The duplication history of a tree: the rows of ancestral copies from the
// single ancestral copy down to the observed copies, and the tandem
// duplication event between each row and the next.
//
// A duplication tree grows from one copy by events, each duplicating a run of
// k >= 1 adjacent copies in tandem: the run's copies keep their places and
// their second copies follow the run, in the same order. Undone, an event is a
// "visible block" of the current row: 2k adjacent copies at positions
// p .. p+2k-1 where, for q = 0 .. k-1, the copies at p+q and p+q+k are the two
// children of one node. Undoing it puts those k parents at p .. p+k-1.
//
// Which history is drawn. A tree can arise from several histories (events on
// disjoint runs can come in either order). This module undoes, from the
// observed copies upwards, always the leftmost visible block of the current
// row, until one copy is left; the history is those steps read from the top.
// At each start position at most one block can begin (the distance k to the
// sibling of the copy there fixes it), so "leftmost" names one block.
//
// Why it always succeeds on a duplication tree and fails otherwise:
//  - two different visible blocks share no copy (a copy has one sibling, at
//    one distance), so each lies wholly to the left or right of the other;
//  - so undoing any visible block B of a duplication tree leaves a
//    duplication tree: if B was not made by the last event of some history,
//    that event's block E is disjoint from B; undo E, undo B (by induction on
//    the number of copies), and redo E, still a run of adjacent copies;
//  - a duplication tree of two or more copies always has a visible block (the
//    last event's), so the reduction never gets stuck on one;
//  - when it does reach one copy, the steps read backwards are a history, so
//    the tree is a duplication tree. On any other tree it gets stuck, with
//    several copies left and no visible block, and says so.
// Child order plays no part: of two siblings the one further left on the
// chromosome is the first copy.
#ifndef BRENVIK_DRIVER_TREES_HISTORY_H
#define BRENVIK_DRIVER_TREES_HISTORY_H

#include <stdexcept>
#include <string>
#include <vector>

#include "driver/replicate.h"
#include "tree/tree.h"

namespace brenvik::driver {

// A tree that no series of tandem duplications can produce.
class NotADuplicationTree : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// One tandem duplication: the run of `length` adjacent copies starting at
// position `first` (from 0) of the row before the event is duplicated; after
// it, positions first .. first+length-1 hold the first copies and
// first+length .. first+2*length-1 the second copies (position q+length is the
// second copy of position q), and the copies that followed the run have moved
// right by `length`.
struct DuplicationEvent {
  int first = 0;
  int length = 1;
  bool operator==(const DuplicationEvent &) const = default;
};

// A history of a complete tree of `copies` leaves.
// Invariants (checked by historyProblem):
//   - rows.size() == events.size() + 1; rows[0] == {0}, the root's slot;
//   - rows.back() holds the leaf slots copies-1 .. 2*copies-2 in order;
//   - events[s] turns rows[s] into rows[s+1]: outside the run the copies are
//     the same slots (shifted), and the two copies of rows[s][first+q] are its
//     two children in the tree;
//   - every internal slot is duplicated by exactly one event.
struct DuplicationHistory {
  int copies = 0;                        // observed copies (leaves)
  std::vector<std::vector<int>> rows;    // rows[s][q]: slot of copy q of row s
  std::vector<DuplicationEvent> events;  // events[s]: from rows[s] to rows[s+1]
  // The row where internal slot v is duplicated (the event's index), or -1 for
  // a leaf slot; duplicatedAt.size() == 2*copies-1.
  std::vector<int> duplicatedAt;
};

// The history of the complete tree `arrays` of `nrows` leaves (nrows >= 2):
// the leftmost-block history described above. Throws std::invalid_argument
// naming the fault when the arrays are no well-formed complete tree, and
// NotADuplicationTree when the tree is no duplication tree.
DuplicationHistory recoverHistory(const TreeArrays &arrays, int nrows);

// The same for a complete tree record (numleaves == maxleaves).
DuplicationHistory recoverHistory(const tree *t);

// True when the complete tree `arrays` of `nrows` leaves is a duplication tree
// of the rows in their order (recoverHistory succeeds on it). Throws
// std::invalid_argument as recoverHistory does when the arrays are no
// well-formed complete tree.
bool isDuplicationTree(const TreeArrays &arrays, int nrows);

// What breaks the invariants above for the tree `arrays` of `nrows` leaves,
// or an empty text when nothing does.
std::string historyProblem(const DuplicationHistory &history, const TreeArrays &arrays, int nrows);

}  // namespace brenvik::driver

#endif
