// Parsimony scoring with one cost vector per node and column (the unit-cost
// Sankoff step), the bad-character ending, and the topology count.
//
// This is the straightforward scorer of the module's interface. The search
// itself scores complete trees with the bit-parallel kernel (search/fitch.h),
// which gives the same score; this scorer is its reference.
#include <cstdio>
#include <cstdlib>

#include "tree/model/failure.h"
#include "tree/tree.h"

namespace {

constexpr char kStates[] = "ACTG";  // the state table, entry i for state i
constexpr int kExcluded = 32767;    // a state that a leaf excludes

// A neighbour shown in the bad-character message: the character of the row,
// or a blank outside the row's columns (and for a zero byte).
char neighbour(const char *row, int pos) {
  if (pos < 0 || pos >= seq_length) return ' ';
  return row[pos] == '\0' ? ' ' : row[pos];
}

[[noreturn]] void badCharacter(char l, int row, int pos) {
  showInitialDataset();
  std::fflush(stdout);
  (void)std::getchar();  // the key that the user presses at a terminal
  const char *r = data[row];
  std::printf("%c: mauvais caractere! (node=%d, pos=%d (entre %c et %c))", l, row, pos,
              neighbour(r, pos - 1), neighbour(r, pos + 1));
  std::fflush(stdout);
  std::exit(brenvik::kFailureStatus);
}

int *newVector() {
  int *v = static_cast<int *>(std::malloc(4 * sizeof(int)));
  if (v == nullptr) brenvik::endWithAllocFailure();
  return v;
}

}  // namespace

int getMinimum(int *vect, int size) {
  int held = 2147483647;
  for (int k = 0; k < size; ++k) {
    if (vect[k] < held) held = vect[k];
  }
  return held;
}

int *getCost(tree *t, int node, int pos) {
  int *cost0 = newVector();
  if (t->children[node][0] == -1) {
    const int row = node - t->maxintnodes;
    const char l = data[row][pos];
    if (l == '-') {
      for (int i = 0; i < 4; ++i) cost0[i] = 0;
    } else if (l == 'A' || l == 'C' || l == 'T' || l == 'G') {
      for (int i = 0; i < 4; ++i) cost0[i] = (kStates[i] == l) ? 0 : kExcluded;
    } else {
      std::free(cost0);
      badCharacter(l, row, pos);
    }
    return cost0;
  }
  int *cost1 = getCost(t, t->children[node][0], pos);
  int *cost2 = getCost(t, t->children[node][1], pos);
  for (int i = 0; i < 4; ++i) cost0[i] = cost1[i] + cost2[i];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (j == i) continue;
      if (cost1[i] + cost2[j] + 1 < cost0[i]) cost0[i] = cost1[i] + cost2[j] + 1;
      if (cost1[j] + cost2[i] + 1 < cost0[i]) cost0[i] = cost1[j] + cost2[i] + 1;
    }
  }
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (j == i) continue;
      for (int k = 0; k < 4; ++k) {
        if (k == i) continue;
        if (cost1[j] + cost2[k] + 2 < cost0[i]) cost0[i] = cost1[j] + cost2[k] + 2;
      }
    }
  }
  std::free(cost1);
  std::free(cost2);
  return cost0;
}

int getParcimony(tree *t) {
  int sum = 0;
  for (int pos = 0; pos < seq_length; ++pos) {
    int *v = getCost(t, 0, pos);
    sum += getMinimum(v, 4);
    std::free(v);
  }
  return sum;
}

void showInitialDataset() {
  for (int r = 0; r < nb_species; ++r) std::printf("%s\n", data[r]);
}

int nbTopol(int n) {
  std::printf("nbTopol(%d);\n", n);
  if (n == 1) return 0;
  if (n == 2) return 1;
  const int lim = (n % 2 == 0) ? n / 2 : (n + 1) / 2;
  std::printf("lim = %d\n", lim);
  std::printf("for a=1; a<=%d; a++\n", n - lim);
  // Computed wide: beyond 13 leaves the count passes the int range, and the
  // result is then clamped to the largest int rather than wrapping.
  long long sum = 0;
  for (int a = 1; a <= n - lim; ++a) {
    sum += static_cast<long long>(nbTopol(n - a)) * (n - 2 * a + 1);
    if (sum > 2147483647LL) sum = 2147483647LL;
  }
  return static_cast<int>(sum);
}
