#include "driver/trees/clade_support.h"

#include <algorithm>
#include <bit>

#include "driver/trees/history.h"
#include "driver/trees/split_shares.h"

namespace brenvik::driver {

namespace {

// The clades of a tree of 2 to nrows-1 rows, each once, in increasing order.
std::vector<std::uint64_t> cladeSet(const TreeArrays &tree, int nrows) {
  std::vector<std::uint64_t> set;
  for (std::uint64_t mask : cladeMasks(tree, nrows)) {
    if (std::popcount(mask) >= 2 && std::popcount(mask) < nrows) set.push_back(mask);
  }
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

// The rows below the root's first child, from the tree's clade masks.
std::uint64_t firstChildRows(const TreeArrays &tree, const std::vector<std::uint64_t> &masks,
                             int nrows) {
  const int first = tree.children[0];
  return first < nrows - 1 ? masks[static_cast<std::size_t>(first)]
                           : std::uint64_t{1} << (first - (nrows - 1));
}

// The root's two sides as one key: the side without row 0.
std::uint64_t rootKey(const TreeArrays &tree, int nrows) {
  const std::vector<std::uint64_t> masks = cladeMasks(tree, nrows);
  const std::uint64_t first = firstChildRows(tree, masks, nrows);
  return (first & 1) != 0 ? first ^ masks[0] : first;
}

// The copies each event of `tree`'s history duplicates, as their clades, for
// the events of two or more copies; with the event's place in the history.
struct Event {
  int number = 0;
  std::vector<std::uint64_t> copies;
};

std::vector<Event> multiCopyEvents(const TreeArrays &tree, int nrows) {
  const std::vector<std::uint64_t> masks = cladeMasks(tree, nrows);
  const DuplicationHistory history = recoverHistory(tree, nrows);
  std::vector<Event> events;
  for (std::size_t s = 0; s < history.events.size(); ++s) {
    const DuplicationEvent &e = history.events[s];
    if (e.length < 2) continue;
    Event event{static_cast<int>(s) + 1, {}};
    for (int q = e.first; q < e.first + e.length; ++q) {
      // A copy that is duplicated is an internal slot, whose clade masks holds.
      event.copies.push_back(
          masks[static_cast<std::size_t>(history.rows[s][static_cast<std::size_t>(q)])]);
    }
    events.push_back(std::move(event));
  }
  return events;
}

// The same event in two trees duplicates copies of the same clades, in
// whatever order: its clades sorted.
std::vector<std::uint64_t> eventKey(std::vector<std::uint64_t> copies) {
  std::sort(copies.begin(), copies.end());
  return copies;
}

// Which events of `reference` `tree` holds, each as its index plus one.
std::vector<std::uint64_t> heldEvents(const std::vector<Event> &reference, const TreeArrays &tree,
                                      int nrows) {
  std::vector<std::vector<std::uint64_t>> own;
  for (Event &e : multiCopyEvents(tree, nrows)) own.push_back(eventKey(std::move(e.copies)));
  std::sort(own.begin(), own.end());
  std::vector<std::uint64_t> held;
  for (std::size_t j = 0; j < reference.size(); ++j) {
    if (std::binary_search(own.begin(), own.end(), eventKey(reference[j].copies))) {
      held.push_back(j + 1);
    }
  }
  return held;
}

// The support of each multi-copy event of `reference`: the events are
// counted as splits are, keyed by their index in `events` plus one.
std::vector<EventSupport> eventSupport(const TreeArrays &reference,
                                       const std::vector<ReplicateResult> &replicates, int nrows) {
  const std::vector<Event> events = multiCopyEvents(reference, nrows);
  SplitShares votes;
  for (const ReplicateResult &r : replicates) {
    std::vector<std::vector<std::uint64_t>> held;
    for (const TreeArrays &t : r.trees) held.push_back(heldEvents(events, t, nrows));
    votes.addSharedMasks(held);
  }
  std::vector<EventSupport> out;
  for (std::size_t j = 0; j < events.size(); ++j) {
    out.push_back({events[j].number, events[j].copies, votes.percent(j + 1)});
  }
  return out;
}

}  // namespace

CladeReport cladeSupport(const TreeArrays &reference,
                         const std::vector<ReplicateResult> &replicates, int nrows) {
  SplitShares clades;
  SplitShares roots;
  for (const ReplicateResult &r : replicates) {
    std::vector<std::vector<std::uint64_t>> cladeSets;
    std::vector<std::vector<std::uint64_t>> rootSets;
    for (const TreeArrays &t : r.trees) {
      cladeSets.push_back(cladeSet(t, nrows));
      rootSets.push_back({rootKey(t, nrows)});
    }
    clades.addSharedMasks(cladeSets);
    roots.addSharedMasks(rootSets);
  }
  CladeReport report;
  report.replicates = clades.weight();
  const std::vector<std::uint64_t> masks = cladeMasks(reference, nrows);
  for (std::size_t v = 1; v < masks.size(); ++v) {
    if (std::popcount(masks[v]) < 2) continue;
    const bool atRoot = reference.nodes[v] == 0;
    report.clades.push_back({masks[v], atRoot, clades.percent(masks[v])});
  }
  report.rootFirst = firstChildRows(reference, masks, nrows);
  report.rootSupport = roots.percent(rootKey(reference, nrows));
  report.events = eventSupport(reference, replicates, nrows);
  return report;
}

}  // namespace brenvik::driver
