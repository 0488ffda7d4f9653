// The duplication tree record: creation, copies, the duplication event, the
// label vector, the parenthesised form and the holder that starts a search.
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tree/model/failure.h"
#include "tree/model/printers_internal.h"
#include "tree/model/record_internal.h"
#include "tree/tree.h"

namespace {

void *allocOrEnd(std::size_t bytes) {
  void *p = std::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) brenvik::endWithAllocFailure();
  return p;
}

// Replaces, in the child pair of `parent`, the entry that holds `from` by `to`
// (first entry tested first). A parent that lists `from` in neither entry is
// an inconsistent tree: the process ends.
void replaceChild(tree *t, int parent, int from, int to) {
  if (parent < 0 || parent >= t->maxnodes) brenvik::endWithMessage(brenvik::kProblemText);
  int *pair = t->children[parent];
  if (pair[0] == from) {
    pair[0] = to;
  } else if (pair[1] == from) {
    pair[1] = to;
  } else {
    brenvik::endWithMessage(brenvik::kProblemText);
  }
}

}  // namespace

tree *allocTree(int T) {
  assert(T > 0);
  tree *t = static_cast<tree *>(allocOrEnd(sizeof(tree)));
  const int slots = 2 * T - 1;
  t->nodes = static_cast<int *>(allocOrEnd(sizeof(int) * slots));
  t->children = static_cast<int **>(allocOrEnd(sizeof(int *) * slots));
  // The pairs lie in one block, pair k at entries 2k and 2k+1.
  int *pairs = static_cast<int *>(allocOrEnd(sizeof(int) * 2 * slots));
  for (int k = 0; k < slots; ++k) t->children[k] = pairs + 2 * k;
  t->maxnodes = slots;
  t->maxadjnodes = T;
  t->maxleaves = T;
  t->maxintnodes = T - 1;
  t->adjnodes = nullptr;
  t->next = nullptr;
  return t;
}

void destroy(tree *t) {
  std::free(t->nodes);
  std::free(t->children[0]);  // the block of all pairs
  std::free(t->children);
  t->nodes = nullptr;
  t->children = nullptr;
}

void initTree(tree *t, int /*T*/) {
  // The root tree has two leaves: a record of capacity 1 cannot hold it.
  if (t->maxadjnodes < 2) {
    brenvik::endWithMessage("Probl\xE8me: l'arbre racine demande au moins 2 feuilles\n");
  }
  for (int k = 0; k < t->maxnodes; ++k) {
    t->nodes[k] = -1;
    t->children[k][0] = -1;
    t->children[k][1] = -1;
  }
  t->numnodes = 1;
  t->numadjnodes = 1;
  t->numintnodes = 1;
  t->numleaves = 2;
  t->nodes[t->maxintnodes] = 0;
  t->nodes[t->maxintnodes + 1] = 0;
  t->children[0][0] = t->maxintnodes;
  t->children[0][1] = t->maxintnodes + 1;
}

int divide(tree *t, int numnode) {
  const int r = t->numnodes;
  t->children[numnode][0] = r;
  t->children[numnode][1] = r + 1;
  t->nodes[r] = numnode;
  t->nodes[r + 1] = numnode;
  t->numnodes += 2;
  return r;
}

namespace brenvik {

void copyTreeInto(tree *dst, const tree *src) {
  dst->maxnodes = src->maxnodes;
  dst->numnodes = src->numnodes;
  dst->maxadjnodes = src->maxadjnodes;
  dst->numadjnodes = src->numadjnodes;
  dst->numintnodes = src->numintnodes;
  dst->numleaves = src->numleaves;
  std::memcpy(dst->nodes, src->nodes, sizeof(int) * src->maxnodes);
  std::memcpy(dst->children[0], src->children[0], sizeof(int) * 2 * src->maxnodes);
}

int labelVectorInto(const tree *t, int *out, int *preorder) {
  constexpr int kMaxSlots = 2 * kMaxSearchRows - 1;
  assert(t->maxnodes <= kMaxSlots);
  // Pre-order walk: go down first children, keeping each second child (with
  // the new number of its parent) on a stack for later.
  int stackNode[kMaxSlots + 1];
  int stackFather[kMaxSlots + 1];
  int top = 0;
  int counter = 0;
  const int m = t->numintnodes;
  const int M = t->maxintnodes;
  const int *pairs = t->children[0];  // allocTree keeps the pairs in one block
  int v = 0;
  int father = -1;
  for (;;) {
    const int *pair = pairs + 2 * v;
    if (pair[0] != -1) {
      const int label = counter++;
      out[label] = father;
      if (preorder != nullptr) preorder[label] = v;
      stackNode[top] = pair[1];
      stackFather[top] = label;
      ++top;
      v = pair[0];
      father = label;
      continue;
    }
    out[m + (v - M)] = father;
    if (top == 0) break;
    --top;
    v = stackNode[top];
    father = stackFather[top];
  }
  return m + t->numleaves;
}

}  // namespace brenvik

tree *getCopyOfTree(tree *t) {
  tree *copy = allocTree(t->maxadjnodes);
  brenvik::copyTreeInto(copy, t);
  return copy;
}

namespace {

tree *relabelledFrame(tree *t) {
  tree *copy = allocTree(t->maxadjnodes);
  for (int k = 0; k < copy->maxnodes; ++k) {
    copy->nodes[k] = -1;
    copy->children[k][0] = -1;
    copy->children[k][1] = -1;
  }
  copy->maxnodes = t->maxnodes;
  copy->numnodes = t->numnodes;
  copy->numintnodes = t->numintnodes;
  copy->numleaves = t->numleaves;
  copy->maxadjnodes = t->maxadjnodes;
  copy->numadjnodes = t->numadjnodes;
  return copy;
}

}  // namespace

void travCopy(tree *tref, tree *tcopy, int node, int *cnt, int father) {
  const int mine = (*cnt)++;
  tcopy->numnodes++;
  tcopy->nodes[mine] = father;
  if (tref->children[node][0] != -1) {
    travCopy(tref, tcopy, tref->children[node][0], cnt, mine);
    travCopy(tref, tcopy, tref->children[node][1], cnt, mine);
  }
}

void travCopy2(tree *tref, tree *tcopy, int node, int *cnt, int father) {
  const bool internal = tref->children[node][0] != -1;
  const int mine = internal ? (*cnt)++ : node;
  tcopy->numnodes++;
  tcopy->nodes[mine] = father;
  if (internal) {
    travCopy2(tref, tcopy, tref->children[node][0], cnt, mine);
    travCopy2(tref, tcopy, tref->children[node][1], cnt, mine);
  }
}

tree *getCopyRelabelled(tree *t) {
  tree *copy = relabelledFrame(t);
  int counter = 0;
  travCopy(t, copy, 0, &counter, -1);
  return copy;
}

tree *getCopyRelabelled2(tree *t) {
  tree *copy = relabelledFrame(t);
  int counter = 0;
  travCopy2(t, copy, 0, &counter, -1);
  return copy;
}

void duplicateByUneqRecomb(tree *t, int i, int j) {
  const int n = t->numleaves;
  const int m = t->numintnodes;
  const int M = t->maxintnodes;
  const int L = j - i + 1;
  // 1. The leaves after the run move L slots to the right, rightmost first,
  //    so that a rewritten entry never equals a slot still to be handled.
  for (int p = n - 1; p > j; --p) {
    replaceChild(t, t->nodes[M + p], M + p, M + p + L);
  }
  // 2. Every leaf of the run is replaced under its parent by a new internal
  //    node whose children are the leaf (first copy) and its second copy.
  for (int p = i; p <= j; ++p) {
    const int x = m + (p - i);
    const int P = t->nodes[M + p];
    t->nodes[x] = P;
    replaceChild(t, P, M + p, x);
    t->children[x][0] = M + p;
    t->children[x][1] = M + p + L;
    t->nodes[M + p] = x;
  }
  // 3. The parent entries of positions i..n-1 move L slots right as a block;
  //    positions i..j keep theirs, so both copies share the new node.
  std::memmove(&t->nodes[M + i + L], &t->nodes[M + i], sizeof(int) * (n - i));
  t->numintnodes += L;
  t->numleaves += L;
}

void initDupliTree() {
  dtree *holder = static_cast<dtree *>(std::malloc(sizeof(dtree)));
  if (holder == nullptr) brenvik::endWithMessage(brenvik::kProblemTextNoEol);
  // The previous search's holder and root tree are no longer used by anyone.
  if (dt_root != nullptr) {
    if (dt_root->stree != nullptr) {
      destroy(dt_root->stree);
      std::free(dt_root->stree);
    }
    std::free(dt_root);
  }
  dt_root = holder;
  holder->children = nullptr;
  holder->stree = allocTree(nb_species);
  initTree(holder->stree, nb_species);
  minpars = 2147483647;
}

int *getVectorFromTree(tree *t) {
  const int len = t->numintnodes + t->numleaves;
  int *v = static_cast<int *>(allocOrEnd(sizeof(int) * len));
  for (int k = 0; k < t->numintnodes; ++k) v[k] = t->nodes[k];
  for (int p = 0; p < t->numleaves; ++p) v[t->numintnodes + p] = t->nodes[t->maxintnodes + p];
  return v;
}

void saveTree(tree *t, int numnode, char *str) {
  char *end = str + std::strlen(str);
  // Iterative walk that writes "(" first "," second ")" around internal nodes.
  // The stack holds slots to write, or the markers -2 for "," and -3 for ")".
  int stackBuf[256];
  int *stack = stackBuf;
  int *heapStack = nullptr;
  const int need = 2 * t->maxnodes + 2;
  if (need > 256) {
    heapStack = static_cast<int *>(allocOrEnd(sizeof(int) * need));
    stack = heapStack;
  }
  int top = 0;
  stack[top++] = numnode;
  while (top > 0) {
    const int v = stack[--top];
    if (v == -2) {
      *end++ = ',';
    } else if (v == -3) {
      *end++ = ')';
    } else if (t->children[v][0] == -1) {
      end += std::sprintf(end, "%d", v);
    } else {
      *end++ = '(';
      stack[top++] = -3;
      stack[top++] = t->children[v][1];
      stack[top++] = -2;
      stack[top++] = t->children[v][0];
    }
  }
  *end = '\0';
  std::free(heapStack);
}

int treeTextSize(const tree *t) {
  int chars = 0;
  for (int p = 0; p < t->numleaves; ++p) chars += brenvik::decimalDigits(t->maxintnodes + p);
  chars += 3 * (t->numleaves - 1);
  const int bytes = chars + 1;
  return bytes < 100 ? 100 : bytes;
}
