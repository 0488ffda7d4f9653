// Tree identity and duplicate removal: re-rooting on the branch to a leaf,
// comparison of two trees as unrooted trees over the same leaves, and the
// removal from the best-tree list of every tree identical to an earlier one.
//
// Two trees are the same unrooted tree exactly when, once each is re-rooted on
// the branch to the same leaf, they have the same shape with the same leaf at
// each place, the two children of a node taken in either order.
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tree/model/failure.h"
#include "tree/tree.h"

namespace {

bool isSlot(const tree *t, int v) { return v >= 0 && v < t->maxnodes; }

// Re-rooting met a node that its parent does not list among its children, or
// a parent entry outside the tree: the tree is inconsistent.
[[noreturn]] void endInconsistent(const tree *t, int node, int parent) {
  std::string text = "Probl\xE8me: arbre incoh\xE9rent, le noeud " + std::to_string(node);
  if (isSlot(t, parent)) {
    text += " n'est pas un enfant de son parent " + std::to_string(parent);
  } else {
    text += " a pour parent " + std::to_string(parent) + ", hors de l'arbre";
  }
  text +=
      " (r\xE9"
      "enracinement)\n";
  brenvik::endWithMessage(text.c_str());
}

void releaseTree(tree *t) {
  destroy(t);
  std::free(t);
}

}  // namespace

void reroot(tree *t, int node) {
  assert(node >= t->numintnodes);
  if (node < 0 || node >= t->maxnodes) {
    const std::string text =
        "Probl\xE8me: r\xE9"
        "enracinement au noeud " +
        std::to_string(node) + ", hors de l'arbre (" + std::to_string(t->maxnodes) + " noeuds)\n";
    brenvik::endWithMessage(text.c_str());
  }
  const int x = node;
  const int p = t->nodes[x];
  if (p == 0) return;
  if (!isSlot(t, p)) endInconsistent(t, x, p);

  // Reverse the path from p up to the root: each node on it takes its former
  // child on the path as parent, and that child entry takes its former
  // parent. A path longer than the tree has nodes is a cycle.
  int y = x;
  int z = p;
  int steps = 0;
  while (z != 0) {
    const int up = t->nodes[z];
    if (!isSlot(t, up) || ++steps >= t->maxnodes) endInconsistent(t, z, up);
    int *pair = t->children[z];
    if (pair[0] == y) {
      pair[0] = up;
    } else if (pair[1] == y) {
      pair[1] = up;
    } else {
      endInconsistent(t, y, z);
    }
    t->nodes[z] = y;
    y = z;
    z = up;
  }

  // y was the root's child on the path; its entry that now holds 0 takes the
  // root's other child, which hangs from y from now on: the old root leaves
  // the path and its two branches are joined.
  int *root = t->children[0];
  int other;
  if (root[0] == y) {
    other = root[1];
  } else if (root[1] == y) {
    other = root[0];
  } else {
    endInconsistent(t, y, 0);
  }
  int *pair = t->children[y];
  if (pair[0] == 0) {
    pair[0] = other;
  } else {
    pair[1] = other;
  }
  if (isSlot(t, other)) t->nodes[other] = y;

  // Node 0 becomes the root between x and its former parent.
  root[0] = x;
  root[1] = p;
  t->nodes[x] = 0;
  t->nodes[p] = 0;
}

int compareTrees(tree *t1, int a, tree *t2, int b) {
  if (!isSlot(t1, a) || !isSlot(t2, b)) return 0;
  const int *ca = t1->children[a];
  const int *cb = t2->children[b];
  if (ca[0] != -1 && cb[0] != -1) {
    if (compareTrees(t1, ca[0], t2, cb[0]) && compareTrees(t1, ca[1], t2, cb[1])) return 1;
    if (compareTrees(t1, ca[0], t2, cb[1]) && compareTrees(t1, ca[1], t2, cb[0])) return 1;
    return 0;
  }
  return ca[0] == -1 && cb[0] == -1 && a == b ? 1 : 0;
}

int areIdentical(tree *t1, tree *t2) {
  // Trees over different numbers of leaves are never the same tree.
  if (t1->numleaves != t2->numleaves) return 0;
  tree *c1 = getCopyOfTree(t1);
  tree *c2 = getCopyOfTree(t2);
  // Both copies are rooted on the branch to the leaf at position 0, slot
  // maxintnodes (in a complete tree, the same slot as numintnodes).
  reroot(c1, c1->maxintnodes);
  reroot(c2, c2->maxintnodes);
  const int same = compareTrees(c1, 0, c2, 0);
  releaseTree(c1);
  releaseTree(c2);
  return same;
}

void removeIdenticalTrees() {
  int j = 0;
  for (tree *a = firsttree; a != nullptr; a = a->next, ++j) {
    tree *trailing = a;
    int i = j + 1;
    for (tree *b = a->next; b != nullptr; ++i) {
      std::printf("Examine arbres %d et %d\n", j, i);
      tree *after = b->next;
      if (areIdentical(a, b) == 1) {
        std::printf("vire un arbre\n");
        trailing->next = after;
        releaseTree(b);
      } else {
        trailing = b;
      }
      b = after;
    }
  }
}
