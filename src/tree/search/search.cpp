// The search driver and the best-tree list.
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "tree/model/failure.h"
#include "tree/model/record_internal.h"
#include "tree/search/engine.h"
#include "tree/search/limits.h"
#include "tree/tree.h"

namespace brenvik {

namespace {

// "arbre %d (numleaves=%d)\n", formatted without printf in the hot loop.
void writeProgress(std::FILE *out, long long count, int leaves) {
  char buf[64];
  char *p = buf + sizeof(buf);
  auto put = [&p](long long v) {
    if (v == 0) *--p = '0';
    bool negative = v < 0;
    unsigned long long u =
        negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    while (u != 0) {
      *--p = static_cast<char>('0' + u % 10);
      u /= 10;
    }
    if (negative) *--p = '-';
  };
  *--p = '\n';
  *--p = ')';
  put(leaves);
  std::memcpy(p -= 12, " (numleaves=", 12);
  put(count);
  std::memcpy(p -= 6, "arbre ", 6);
  std::fwrite(p, 1, static_cast<std::size_t>(buf + sizeof(buf) - p), out);
}

}  // namespace

namespace {

const SearchSettings &checked(const SearchSettings &settings) {
  if (!searchServesRows(settings.nrows)) {
    throw std::invalid_argument(rowLimitMessage(settings.nrows));
  }
  if (settings.ncols < 0) throw std::invalid_argument("negative column count");
  return settings;
}

}  // namespace

TreeSearch::TreeSearch(const SearchSettings &settings)
    : settings_(checked(settings)),
      scorer_(settings.rows, settings.nrows, settings.ncols, settings.path),
      scorable_(rowsAreScorable(settings.rows, settings.nrows, settings.ncols)) {
  if (!scorable_ && !settings_.onUnscorable) {
    throw std::invalid_argument("the alignment holds a character that cannot be scored");
  }
  slots_ = 2 * settings.nrows - 1;
  stride_ = static_cast<std::size_t>(3 * slots_);
  levels_.resize(static_cast<std::size_t>(settings.nrows));
  for (auto &t : levels_) t = allocTree(settings.nrows);
  key_.resize(static_cast<std::size_t>(2 * slots_));
  preorder_.resize(static_cast<std::size_t>(slots_));
}

TreeSearch::~TreeSearch() {
  for (tree *t : levels_) {
    destroy(t);
    std::free(t);
  }
}

void TreeSearch::run(const tree *start, int n, int &minpars) {
  assert(start->maxadjnodes == settings_.nrows);
  assert(n <= settings_.nrows);
  minpars_ = minpars;
  replaced_ = false;
  stopped_ = false;
  bestCount_ = 0;
  bestFlat_.clear();
  copyTreeInto(levels_[0], start);
  grow(0, n);
  minpars = minpars_;
}

void TreeSearch::scoreComplete(tree *t) {
  if (!scorable_) settings_.onUnscorable(t);  // ends the process
  const int p = scorer_.scorePreorder(t, preorder_.data(), t->numintnodes);
  ++*settings_.counter;
  // A relaxed load every 4096 trees: a few milliseconds between looks.
  constexpr long long kStopCheckMask = 4095;
  if (settings_.stop != nullptr && (*settings_.counter & kStopCheckMask) == 0 &&
      settings_.stop->load(std::memory_order_relaxed)) {
    stopped_ = true;
  }
  if (settings_.progress != nullptr)
    writeProgress(settings_.progress, *settings_.counter, t->numleaves);
  if (p > minpars_) return;
  if (p < minpars_) {
    minpars_ = p;
    if (settings_.progress != nullptr) std::fprintf(settings_.progress, "p=%d\n", p);
    replaced_ = true;
    bestCount_ = 0;
    bestFlat_.clear();
  }
  // Keep the tree: its parents, then its child pairs.
  const std::size_t at = bestFlat_.size();
  bestFlat_.resize(at + stride_);
  std::memcpy(&bestFlat_[at], t->nodes, sizeof(int) * static_cast<std::size_t>(slots_));
  std::memcpy(&bestFlat_[at + static_cast<std::size_t>(slots_)], t->children[0],
              sizeof(int) * 2 * static_cast<std::size_t>(slots_));
  ++bestCount_;
}

void TreeSearch::grow(int depth, int n) {
  tree *t = levels_[static_cast<std::size_t>(depth)];
  if (t->numleaves == settings_.nrows) {
    // A grown tree's internal slots in pre-order come from its label vector's
    // walk; the start tree has none yet.
    if (depth == 0) labelVectorInto(t, key_.data(), preorder_.data());
    scoreComplete(t);
  }
  const int m = t->numleaves;
  for (int i = 0; i < m; ++i) {
    if (m + i >= n) break;  // the grown tree would pass n leaves, for every j
    for (int j = 0; j < m - i; ++j) {
      tree *grown = levels_[static_cast<std::size_t>(depth) + 1];
      copyTreeInto(grown, t);
      duplicateByUneqRecomb(grown, j, i + j);
      const int len = labelVectorInto(grown, key_.data(), preorder_.data());
      // The key is the label vector without its first element (-1).
      if (searchTree(settings_.stores[m + i + 1], key_.data() + 1, len - 1) != 0) {
        grow(depth + 1, n);
        if (stopped_) return;
      }
    }
  }
}

}  // namespace brenvik

namespace {

long long gCompleteTrees = 0;  // the search's running count, never reset

void releaseList(tree *head) {
  while (head != nullptr) {
    tree *next = head->next;
    destroy(head);
    std::free(head);
    head = next;
  }
}

tree *recordOf(const brenvik::TreeSearch &s, std::size_t k, int T) {
  tree *t = allocTree(T);
  initTree(t, T);  // counts are overwritten below; this fills every field
  const int slots = 2 * T - 1;
  std::memcpy(t->nodes, s.bestNodes(k), sizeof(int) * static_cast<std::size_t>(slots));
  std::memcpy(t->children[0], s.bestChildren(k), sizeof(int) * 2 * static_cast<std::size_t>(slots));
  t->numintnodes = T - 1;
  t->numleaves = T;
  t->next = nullptr;
  return t;
}

}  // namespace

void buildChildren(dtree *dt, int n) {
  brenvik::SearchSettings settings;
  settings.rows = data;
  settings.nrows = nb_species;
  settings.ncols = seq_length;
  settings.stores = treestores;
  settings.counter = &gCompleteTrees;
  settings.progress = stdout;
  // The straightforward scorer meets the bad character in the scoring order
  // and ends the process with its message.
  settings.onUnscorable = [](tree *t) { (void)getParcimony(t); };
  std::unique_ptr<brenvik::TreeSearch> made;
  try {
    made = std::make_unique<brenvik::TreeSearch>(settings);
  } catch (const std::invalid_argument &e) {
    std::printf("Probl\xE8me: %s\n", e.what());
    std::fflush(stdout);
    std::exit(brenvik::kFailureStatus);
  }
  brenvik::TreeSearch &search = *made;
  search.run(dt->stree, n, minpars);

  const std::size_t kept = search.bestCount();
  if (kept == 0) return;
  const int T = nb_species;
  if (search.replaced() || firsttree == nullptr) {
    releaseList(firsttree);
    firsttree = nullptr;
    tree *tail = nullptr;
    for (std::size_t pos = 0; pos < kept; ++pos) {
      tree *rec = recordOf(search, search.listIndex(pos), T);
      if (tail == nullptr) {
        firsttree = rec;
      } else {
        tail->next = rec;
      }
      tail = rec;
    }
    return;
  }
  // Trees of the score already held join the list right after its head, each
  // in turn, so that the last met stands second.
  for (std::size_t k = 0; k < kept; ++k) {
    tree *rec = recordOf(search, k, T);
    rec->next = firsttree->next;
    firsttree->next = rec;
  }
}
