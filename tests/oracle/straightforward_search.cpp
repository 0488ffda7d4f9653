/*
 * Grows trees recursively from one root tree by duplicating runs of leaves, and looks up each new
 * tree's vector in the trie for its leaf count, so that a vector met before is not expanded again.
 * Trees that reach nb_species leaves are scored, and copies of the cheapest are kept. No cost
 * bound cuts the recursion. The alignment passes through module globals, which are set before the
 * recursion and put back at the end, so two searches must not overlap.
 */
#include "straightforward_search.h"

#include <cstdlib>
#include <vector>

#include "tree/tree.h"

namespace brenvik::oracle {

namespace {

// A trie with one dense row of maxchildren cells per node.
struct DenseStore {
  int maxchildren;
  int numnodes = 1;
  std::vector<int> nexts;
  std::vector<int> info;

  explicit DenseStore(int T) : maxchildren(2 * T - 1) { grow(1024); }

  void grow(std::size_t rows) {
    nexts.resize(rows * static_cast<std::size_t>(maxchildren), -1);
    info.resize(rows, -1);
  }

  // Returns 0 when the key is already stored, otherwise inserts it and returns -1. Only the first
  // d_size - 1 symbols are compared. Symbols index a row unchecked, so they must lie in
  // 0..maxchildren - 1.
  int search(const int *key, int d_size) {
    int node = 0;
    for (int i = 0; i < d_size - 1; ++i) {
      const int cell = nexts[static_cast<std::size_t>(node) * maxchildren + key[i]];
      if (cell != -1 && info[static_cast<std::size_t>(cell)] == key[i]) {
        node = cell;
        continue;
      }
      if (info.size() < static_cast<std::size_t>(numnodes + d_size + 1))
        grow(info.size() * 2 + d_size);
      for (int j = i; j < d_size; ++j) {
        info[static_cast<std::size_t>(numnodes)] = key[j];
        nexts[static_cast<std::size_t>(node) * maxchildren + key[j]] = numnodes;
        node = numnodes;
        ++numnodes;
      }
      // The last symbol's node is given back and the next insertion reuses its number: a first key
      // of 3 symbols writes nodes 1 to 3 and leaves numnodes at 3.
      --numnodes;
      return -1;
    }
    return 0;
  }
};

struct State {
  std::vector<DenseStore> stores;  // index = leaf count
  std::vector<tree *> list;        // head first, in list order
  int minpars = 2147483647;
  long long count = 0;
  bool keepProgress = true;
  std::string progress;
};

void release(tree *t) {
  destroy(t);
  std::free(t);
}

void grow(State &s, dtree *dt, int n) {
  tree *t = dt->stree;
  if (t->numleaves == nb_species) {
    const int p = getParcimony(t);
    ++s.count;
    if (s.keepProgress) {
      s.progress += "arbre " + std::to_string(s.count) +
                    " (numleaves=" + std::to_string(t->numleaves) + ")\n";
    }
    if (p == s.minpars) {
      // A tie goes right behind the head, so equal trees A, B, C end up as A, C, B.
      s.list.insert(s.list.begin() + 1, getCopyOfTree(t));
    } else if (p < s.minpars) {
      s.minpars = p;
      if (s.keepProgress) s.progress += "p=" + std::to_string(p) + "\n";
      for (tree *old : s.list) release(old);
      s.list.assign(1, getCopyOfTree(t));
    }
  }
  const int m = t->numleaves;
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < m - i; ++j) {
      // The new tree is filed under m + i + 1 leaves, which may not exceed n. With m = 3 and n =
      // 5, i = 0 gives three duplications, i = 1 two and i = 2 none; a complete tree gives none,
      // which ends the recursion.
      if (m + i >= n) continue;
      dtree *dtNew = new dtree{getCopyOfTree(t), nullptr};
      duplicateByUneqRecomb(dtNew->stree, j, i + j);
      tree *r = getCopyRelabelled2(dtNew->stree);
      int *v = getVectorFromTree(r);
      if (s.stores[static_cast<std::size_t>(m + i + 1)].search(
              v + 1, r->numintnodes + r->numleaves - 1) != 0) {
        grow(s, dtNew, n);
      }
      std::free(v);
      release(r);
      release(dtNew->stree);
      delete dtNew;
    }
  }
}

}  // namespace

OracleResult straightforwardSearch(const std::vector<std::string> &rows, bool keepProgress) {
  std::vector<std::string> copies = rows;
  std::vector<char *> ptrs;
  for (auto &r : copies) ptrs.push_back(r.data());
  char **savedData = data;
  const int savedRows = nb_species, savedCols = seq_length;
  data = ptrs.data();
  nb_species = static_cast<int>(rows.size());
  seq_length = rows.empty() ? 0 : static_cast<int>(rows[0].size());

  State s;
  s.keepProgress = keepProgress;
  // Store 0 is a placeholder that keeps index equal to leaf count; built with L = 0, its row width
  // would be -1.
  for (int L = 0; L <= nb_species; ++L) s.stores.emplace_back(L < 1 ? 1 : L);
  tree *root = allocTree(nb_species);
  initTree(root, nb_species);
  dtree holder{root, nullptr};
  grow(s, &holder, nb_species);

  OracleResult out;
  out.minpars = s.minpars;
  out.completeTrees = s.count;
  out.progress = std::move(s.progress);
  for (tree *t : s.list) {
    std::vector<char> buf(static_cast<std::size_t>(treeTextSize(t)), '\0');
    saveTree(t, 0, buf.data());
    out.list.emplace_back(buf.data());
    release(t);
  }
  for (int L = 1; L <= nb_species; ++L)
    out.storeSizes.push_back(s.stores[static_cast<std::size_t>(L)].numnodes);
  release(root);
  data = savedData;
  nb_species = savedRows;
  seq_length = savedCols;
  return out;
}

}  // namespace brenvik::oracle
