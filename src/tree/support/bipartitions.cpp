// Splits (bipartitions) of tree nodes: membership vectors, split codes, the
// support table over the best-tree list and its listings.
//
// The assertions of this file guard the module's own calls ("bipart != 0");
// they stay active whatever the build type (brenvik_flags in CMakeLists.txt).
#include <cassert>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tree/model/failure.h"
#include "tree/model/printers_internal.h"
#include "tree/support/splits.h"
#include "tree/tree.h"

namespace brenvik {

namespace {

// Ends the process with a message formatted like printf.
[[noreturn]] __attribute__((format(printf, 1, 2))) void refuse(const char *format, ...) {
  char text[320];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  endWithMessage(text);
}

// Split codes are 32-bit signed integers: 1 to 30 leaves.
void requireSplitLeaves(int n) {
  if (n < 1 || n > kMaxSplitLeaves) {
    refuse(
        "Bipartitions : l'arbre a %d feuilles, or les codes de bipartition (entiers de 32 bits) "
        "n'admettent que 1 \xE0 %d feuilles\n",
        n, kMaxSplitLeaves);
  }
}

// Weight of leaf position k among n leaves: 2^(n-1-k), position 0 the most
// significant. Formed with the floating-point power, exact for n <= 30.
void fillSplitWeights(int n, int *weights) {
  for (int k = 0; k < n; ++k) weights[k] = static_cast<int>(std::pow(2.0, n - 1 - k));
}

// The code of the side that does not hold position 0: b below bmax = 2^(n-1)
// stays, otherwise the complement's code 2^n-1-b.
int canonicalCode(int code, int bmax) { return code < bmax ? code : 2 * bmax - code - 1; }

// Whether slot x of t is a leaf. A slot outside the record, a leaf slot
// outside the positions in use or an internal slot outside 0..numintnodes-1
// is an inconsistent tree: the process ends.
bool leafInUse(const tree *t, int x) {
  if (x < 0 || x >= t->maxnodes) endWithMessage(kProblemText);
  if (t->children[x][0] == -1) {
    const int position = x - t->maxintnodes;
    if (position < 0 || position >= t->numleaves) endWithMessage(kProblemText);
    return true;
  }
  if (x >= t->numintnodes) endWithMessage(kProblemText);
  return false;
}

// Below the root every internal node lies deeper by one; deeper than the
// number of internal nodes means the child links run in a circle.
void requireDepth(const tree *t, int depth) {
  if (depth >= t->numintnodes) endWithMessage(kProblemText);
}

// A zeroed array of `count` elements (at least one), released with free().
// Memory that cannot be obtained ends the process.
template <typename T>
T *zeroedArray(int count) {
  void *p = std::calloc(static_cast<std::size_t>(count > 0 ? count : 1), sizeof(T));
  if (p == nullptr) endWithAllocFailure();
  return static_cast<T *>(p);
}

short *newVector(int n) { return zeroedArray<short>(n); }

// The membership vector of a leaf: a single 1 at its position.
short *leafVector(const tree *t, int x) {
  short *v = newVector(t->numleaves);
  v[x - t->maxintnodes] = 1;
  return v;
}

// Prints the entries of v as "%d " and the bipartition code as "%d \n".
void printEntriesAndCode(const short *v, int n, const int *weights) {
  int code = 0;
  for (int k = 0; k < n; ++k) {
    std::printf("%d ", v[k]);
    code += v[k] * weights[k];
  }
  std::printf("%d \n", code);
}

short *membership3(tree *t, int x, short **bipart, const int *weights, int depth) {
  assert(bipart != 0);
  if (leafInUse(t, x)) return leafVector(t, x);
  requireDepth(t, depth);
  const int n = t->numleaves;
  const int first = t->children[x][0];
  const int second = t->children[x][1];
  short *a = membership3(t, first, bipart, weights, depth + 1);
  short *b = membership3(t, second, bipart, weights, depth + 1);
  short *r = newVector(n);
  for (int k = 0; k < n; ++k) r[k] = static_cast<short>(a[k] | b[k]);
  // Leaf vectors serve only the walk; internal ones stay in bipart.
  if (t->children[first][0] == -1) std::free(a);
  if (t->children[second][0] == -1) std::free(b);
  std::printf("node %d : ", x);
  printEntriesAndCode(r, n, weights);
  bipart[x] = r;
  return r;
}

short *membership2(tree *t, int x, const int *weights, int depth) {
  if (leafInUse(t, x)) return leafVector(t, x);
  requireDepth(t, depth);
  const int n = t->numleaves;
  short *a = membership2(t, t->children[x][0], weights, depth + 1);
  short *b = membership2(t, t->children[x][1], weights, depth + 1);
  for (int k = 0; k < n; ++k) a[k] = static_cast<short>(a[k] | b[k]);
  std::free(b);
  printEntriesAndCode(a, n, weights);
  return a;
}

// Bytes of every leaf-number text of t: room for all its leaves, each written
// with the digits of the largest slot, and the terminator; never less than
// the customary 100.
std::size_t leafTextSize(const tree *t) {
  const int leaves = t->numleaves > 0 ? t->numleaves : 1;
  const std::size_t bytes = static_cast<std::size_t>(leaves) *
                                static_cast<std::size_t>(brenvik::decimalDigits(t->maxnodes - 1)) +
                            1;
  return bytes < 100 ? 100 : bytes;
}

char *leafText(tree *t, int x, std::size_t size, int depth) {
  if (leafInUse(t, x)) {
    char *text = static_cast<char *>(std::calloc(size, 1));
    if (text == nullptr) endWithAllocFailure();
    std::snprintf(text, size, "%d", x);
    return text;
  }
  requireDepth(t, depth);
  char *a = leafText(t, t->children[x][0], size, depth + 1);
  char *b = leafText(t, t->children[x][1], size, depth + 1);
  // A leaf met twice (a tree whose links are not a tree) could outgrow the
  // buffer; it is refused as an inconsistent tree.
  if (std::strlen(a) + std::strlen(b) >= size) endWithMessage(kProblemText);
  std::strcat(a, b);
  std::free(b);
  std::printf("bipartition : %s\n", a);
  return a;
}

// Canonical codes of the subtree under x into codes[]; returns the subtree's
// leaf mask (bit n-1-k for position k). `seen` marks the internal slots met,
// so that a slot met twice or never makes the tree inconsistent.
std::uint32_t codeWalk(const tree *t, int x, const int *weights, int bmax, int *codes,
                       std::uint32_t &seen) {
  if (leafInUse(t, x)) return static_cast<std::uint32_t>(weights[x - t->maxintnodes]);
  const std::uint32_t bit = std::uint32_t{1} << x;
  if ((seen & bit) != 0) endWithMessage(kProblemText);
  seen |= bit;
  const std::uint32_t a = codeWalk(t, t->children[x][0], weights, bmax, codes, seen);
  const std::uint32_t b = codeWalk(t, t->children[x][1], weights, bmax, codes, seen);
  if ((a & b) != 0) endWithMessage(kProblemText);
  const std::uint32_t mask = a | b;
  codes[x] = canonicalCode(static_cast<int>(mask), bmax);
  return mask;
}

// Trees handed over together must all be shaped like the first one.
void requireSameShape(tree *const *trees, int k) {
  const int n = trees[0]->numleaves;
  const int m = trees[0]->numintnodes;
  requireSplitLeaves(n);
  for (int j = 1; j < k; ++j) {
    if (trees[j]->numleaves != n || trees[j]->numintnodes != m) {
      refuse(
          "Bipartitions : l'arbre %d de la liste a %d feuilles et %d noeuds internes, "
          "le premier arbre %d feuilles et %d noeuds internes\n",
          j + 1, trees[j]->numleaves, trees[j]->numintnodes, n, m);
    }
  }
}

// The array of vector pointers that a walk of getBiPartitions3 fills; one
// that cannot be obtained fails the assertion of a null array.
short **workArray(int m) {
  short **bipart =
      static_cast<short **>(std::calloc(static_cast<std::size_t>(m > 0 ? m : 1), sizeof(short *)));
  assert(bipart != 0);
  return bipart;
}

std::vector<tree *> bestTrees() {
  std::vector<tree *> list;
  for (tree *t = firsttree; t != nullptr; t = t->next) list.push_back(t);
  return list;
}

// Releases the vectors that a walk of getBiPartitions3 left in bipart (m
// entries) and the vector it returned when that one is not among them.
void releaseVectors(short **bipart, int m, short *root) {
  bool stored = false;
  for (int i = 0; i < m; ++i) {
    if (bipart[i] == root) stored = true;
    std::free(bipart[i]);
    bipart[i] = nullptr;
  }
  if (!stored) std::free(root);
}

// The support tables that the last initBipartitions made, with the counts of
// its reference tree. They are current while the globals still point to them.
struct SupportTables {
  float *cells = nullptr;
  int *codes = nullptr;
  short **vectors = nullptr;
  int leaves = 0;
  int intnodes = 0;
};
SupportTables made;

bool tablesCurrent() {
  return made.cells != nullptr && partition_cnt == made.cells && initial_bip == made.codes &&
         initial_bip_complete == made.vectors;
}

void releaseTables() {
  // Tables that someone else has since released or replaced are not ours.
  if (tablesCurrent()) {
    for (int i = 0; i < made.intnodes; ++i) std::free(made.vectors[i]);
    std::free(made.vectors);
    std::free(made.codes);
    std::free(made.cells);
    partition_cnt = nullptr;
    initial_bip = nullptr;
    initial_bip_complete = nullptr;
  }
  made = SupportTables{};
}

void requireTables() {
  if (!tablesCurrent()) {
    refuse(
        "Bipartitions : les tables de support n'existent pas, initBipartitions doit "
        "\xEAtre appel\xE9"
        "e d'abord\n");
  }
}

// The listings walk nb_species leaves (and nb_species-1 nodes) over tables
// sized from the reference tree.
void requireSpeciesOfReference(bool rowsToo) {
  if (nb_species != made.leaves || (rowsToo && nb_species - 1 != made.intnodes)) {
    refuse(
        "Bipartitions : nb_species vaut %d, mais l'arbre de r\xE9"
        "f\xE9rence a %d feuilles "
        "et %d noeuds internes\n",
        nb_species, made.leaves, made.intnodes);
  }
}

}  // namespace

int supportTableSize(int n) {
  requireSplitLeaves(n);
  return static_cast<int>(std::pow(2.0, n)) / 2;
}

void splitCodes(const tree *t, int *codes) {
  const int n = t->numleaves;
  const int m = t->numintnodes;
  requireSplitLeaves(n);
  // A binary tree of n leaves has n-1 internal nodes, each met once.
  if (m != n - 1) endWithMessage(kProblemText);
  int weights[kMaxSplitLeaves];
  fillSplitWeights(n, weights);
  std::uint32_t seen = 0;
  codeWalk(t, 0, weights, supportTableSize(n), codes, seen);
  if (seen != (std::uint32_t{1} << m) - 1) endWithMessage(kProblemText);
}

void addTreeShares(float *table, tree *const *trees, int k) {
  if (k <= 0) return;
  requireSameShape(trees, k);
  const double share = 1.0 / k;
  int codes[kMaxSplitLeaves];
  for (int j = 0; j < k; ++j) {
    splitCodes(trees[j], codes);  // numintnodes = numleaves - 1 < kMaxSplitLeaves
    for (int i = 0; i < trees[j]->numintnodes; ++i) {
      float &cell = table[codes[i]];
      cell = static_cast<float>(static_cast<double>(cell) + share);
    }
  }
}

}  // namespace brenvik

short *getBiPartitions3(tree *t, int node, short **bipart) {
  assert(bipart != 0);
  brenvik::requireSplitLeaves(t->numleaves);
  int weights[brenvik::kMaxSplitLeaves];
  brenvik::fillSplitWeights(t->numleaves, weights);
  return brenvik::membership3(t, node, bipart, weights, 0);
}

short *getBiPartitions2(tree *t, int node) {
  brenvik::requireSplitLeaves(t->numleaves);
  int weights[brenvik::kMaxSplitLeaves];
  brenvik::fillSplitWeights(t->numleaves, weights);
  return brenvik::membership2(t, node, weights, 0);
}

char *getBiPartitions(tree *t, int node) {
  return brenvik::leafText(t, node, brenvik::leafTextSize(t), 0);
}

namespace {

// Trees whose splits cannot be coded are refused before a listing begins.
void requireCodableTrees(tree *from) {
  for (tree *t = from; t != nullptr; t = t->next) brenvik::requireSplitLeaves(t->numleaves);
}

}  // namespace

void showPartitions() {
  requireCodableTrees(firsttree);
  std::printf("Min parcimonie = %d\n", minpars);
  for (tree *t = firsttree; t != nullptr; t = t->next) {
    brenvik::showTreeLine(t);
    std::free(getBiPartitions2(t, 0));
  }
}

void showPartitions2() {
  if (firsttree != nullptr) requireCodableTrees(firsttree->next);
  std::printf("Min parcimonie = %d\n", minpars);
  if (firsttree == nullptr) return;
  for (tree *t = firsttree->next; t != nullptr; t = t->next) {
    brenvik::showTreeLine(t);
    const int m = t->numintnodes;
    short **bipart = brenvik::workArray(m);
    short *root = getBiPartitions3(t, 0, bipart);
    for (int i = 0; i < m; ++i) {
      if (bipart[i] == nullptr) brenvik::endWithMessage(brenvik::kProblemText);  // slot never met
      std::printf("node %d : ", i);
      for (int k = 0; k < t->numleaves; ++k) std::printf("%d ", bipart[i][k]);
      std::printf("\n");
    }
    brenvik::releaseVectors(bipart, m, root);
    std::free(bipart);
  }
}

void initBipartitions() {
  tree *ref = firsttree;
  if (ref == nullptr) {
    brenvik::refuse(
        "Bipartitions : la liste des meilleurs arbres est vide, il n'y a pas d'arbre "
        "de r\xE9"
        "f\xE9rence\n");
  }
  const int n = ref->numleaves;
  const int m = ref->numintnodes;
  brenvik::requireSplitLeaves(n);
  // Codes first: an inconsistent reference tree is refused before any line.
  int *codes = brenvik::zeroedArray<int>(m);
  brenvik::splitCodes(ref, codes);

  short **vectors = brenvik::zeroedArray<short *>(m);
  short *root = getBiPartitions3(ref, 0, vectors);  // vectors[0] when the root is internal
  if (m == 0) std::free(root);

  float *cells = brenvik::zeroedArray<float>(brenvik::supportTableSize(n));

  brenvik::releaseTables();
  initial_bip_complete = vectors;
  initial_bip = codes;
  partition_cnt = cells;
  brenvik::made = {cells, codes, vectors, n, m};
}

void countBipartitions() {
  brenvik::requireTables();
  std::vector<tree *> list = brenvik::bestTrees();
  if (list.empty()) return;
  const int k = static_cast<int>(list.size());
  brenvik::requireSameShape(list.data(), k);
  if (list[0]->numleaves != brenvik::made.leaves) {
    brenvik::refuse(
        "Bipartitions : les arbres de la liste ont %d feuilles, l'arbre de r\xE9"
        "f\xE9rence en avait %d ; initBipartitions doit \xEAtre rappel\xE9"
        "e\n",
        list[0]->numleaves, brenvik::made.leaves);
  }
  const int m = list[0]->numintnodes;
  short **bipart = brenvik::workArray(m);
  for (tree *t : list) {
    short *root = getBiPartitions3(t, 0, bipart);
    brenvik::releaseVectors(bipart, m, root);
  }
  std::free(bipart);
  brenvik::addTreeShares(partition_cnt, list.data(), k);
}

void showAllBipartitions() {
  brenvik::requireTables();
  brenvik::requireSpeciesOfReference(false);
  const int bmax = brenvik::supportTableSize(nb_species);
  for (int p = 0; p < bmax; ++p) {
    std::printf("p=%d, cnt=%3.2f\n", p, static_cast<double>(partition_cnt[p]));
  }
}

void showGoodPartitions() {
  brenvik::requireTables();
  brenvik::requireSpeciesOfReference(true);
  std::printf("Bonnes partitions\n");
  for (int slot = nb_species - 1; slot <= 2 * nb_species - 2; ++slot) std::printf("%d\t", slot);
  std::printf("\n");
  for (int i = 0; i < nb_species - 1; ++i) {
    for (int k = 0; k < nb_species; ++k) {
      std::printf("%s\t", initial_bip_complete[i][k] != 0 ? "*" : ".");
    }
    std::printf("p[%d]=%3.3f\n", initial_bip[i],
                static_cast<double>(partition_cnt[initial_bip[i]]));
  }
}
