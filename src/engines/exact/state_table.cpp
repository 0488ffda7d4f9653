/*
 * Remembers search states in a fixed-size hash table and tells the caller when a new one can be
 * dropped. A call hashes the state's other nodes to a pair of neighbouring entries, looks there
 * for the same nodes, then either reports dominance, leaves the pair alone or overwrites one
 * entry. Forgetting a state costs only a missed drop.
 */
#include "engines/exact/state_table.h"

#include <algorithm>
#include <new>

namespace brenvik::exact {

StateTable::StateTable(int maxNodes, int nodeWords, std::size_t bytes)
    : maxNodes_(static_cast<std::size_t>(maxNodes)),
      nodeWords_(static_cast<std::size_t>(nodeWords)),
      entries_(2) {
  // Doubling stops at the largest power of two that fits: at 100 bytes an entry and 1000 in all, 2
  // grows to 8.
  const std::size_t perEntry = sizeof(Entry) + (maxNodes_ + nodeWords_) * sizeof(std::uint64_t);
  while (2 * entries_ * perEntry <= bytes) entries_ *= 2;
}

std::uint64_t StateTable::keyOf(const std::uint64_t *identities, int m, int newest) {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(newest + 1) +
                    static_cast<std::uint64_t>(m);
  for (int i = 0; i < m; ++i) {
    if (i == newest) continue;
    h = (h ^ identities[i]) * 0xff51afd7ed558ccdULL;
    h ^= h >> 32;
  }
  // Key 0 marks an empty entry, so the low bit is forced on.
  return h | 1;
}

bool StateTable::dominated(const std::uint64_t *identities, int m, int newest,
                           const std::uint64_t *newestSet, int score, int margin,
                           const planes::KernelTable &kernels, int blocks) {
  if (!table_) {
    // calloc and malloc: large blocks come as untouched pages of the system.
    table_.reset(static_cast<Entry *>(std::calloc(entries_, sizeof(Entry))));
    identities_.reset(
        static_cast<std::uint64_t *>(std::malloc(entries_ * maxNodes_ * sizeof(std::uint64_t))));
    sets_.reset(
        static_cast<std::uint64_t *>(std::malloc(entries_ * nodeWords_ * sizeof(std::uint64_t))));
    if (!table_ || !identities_ || !sets_) throw std::bad_alloc();
  }
  const std::uint64_t key = keyOf(identities, m, newest);
  const std::size_t place = 2 * (key % (entries_ / 2));
  auto sameNodes = [&](std::size_t e) {
    const Entry &entry = table_[e];
    if (entry.key != key || entry.nodes != m || entry.newest != newest) return false;
    const std::uint64_t *kept = identitiesOf(e);
    for (int i = 0; i < m; ++i) {
      if (i != newest && kept[i] != identities[i]) return false;
    }
    return true;
  };
  std::size_t into = table_[place].score > table_[place + 1].score ? place : place + 1;
  // An empty entry scores 0, so the comparison above would pick the filled one.
  if (table_[place].key == 0) into = place;
  if (table_[place + 1].key == 0) into = place + 1;
  for (std::size_t e = place; e < place + 2; ++e) {
    if (!sameNodes(e)) continue;
    const int room = score - table_[e].score - margin;  // what the labels may cost
    // With scores 120 and 110 and margin 3, room is 7: a count of 6 drops the state, 7 does not.
    if (room > 0 && kernels.notWithin(newestSet, setOf(e), blocks, room) < room) return true;
    if (score >= table_[e].score) return false;
    // Reusing the matching entry keeps the same nodes from filling both.
    into = e;
    break;
  }
  table_[into] = Entry{key, score, m, newest};
  std::copy(identities, identities + m, identitiesOf(into));
  std::copy(newestSet, newestSet + nodeWords_, setOf(into));
  return false;
}

}  // namespace brenvik::exact
