// Printers of one tree record on standard output, the listing of the best-tree
// list and the writer of the tree list file.
#include <cstdio>
#include <cstdlib>

#include "tree/model/failure.h"
#include "tree/model/printers_internal.h"
#include "tree/model/tree_list_writer.h"
#include "tree/tree.h"

namespace {

// A zeroed buffer large enough for the parenthesised form of t and its
// terminator; the caller releases it with free().
char *newTreeText(const tree *t) {
  char *text = static_cast<char *>(std::calloc(static_cast<std::size_t>(treeTextSize(t)), 1));
  if (text == nullptr) brenvik::endWithAllocFailure();
  return text;
}

}  // namespace

void showTree(tree *t) {
  // numnodes counts the slots handed out; a relabelled copy counts beyond the
  // slots that exist, and only existing slots are printed.
  const int last = t->numnodes < t->maxnodes ? t->numnodes : t->maxnodes;
  for (int i = 0; i < last; ++i) std::printf("%d->%d\n", t->nodes[i], i);
}

void showOrder(tree * /*t*/) { std::printf("\n"); }

void showNodes(tree *t) {
  for (int i = 0; i < t->maxnodes; ++i) {
    std::printf("%d, children %d et %d\n", i, t->children[i][0], t->children[i][1]);
  }
}

void showAllNodes(tree *t) {
  std::printf("node\tparent\tchildren (numintnodes=%d, numleaves=%d)\n", t->numintnodes,
              t->numleaves);
  for (int i = 0; i < t->maxnodes; ++i) {
    std::printf("%d\t%d\t%d,%d\n", i, t->nodes[i], t->children[i][0], t->children[i][1]);
  }
}

void showNodesInLine(tree *t) {
  for (int i = 0; i < t->maxnodes; ++i) std::printf("%d ", t->nodes[i]);
}

void DFTraverse(tree *t, int numnode) {
  if (t->children[numnode][0] == -1) {
    std::printf("node %d est une feuille\n", numnode);
    return;
  }
  std::printf("node %d est une node interne\n", numnode);
  DFTraverse(t, t->children[numnode][0]);
  DFTraverse(t, t->children[numnode][1]);
}

namespace brenvik {

void showTreeLine(tree *t) {
  char *text = newTreeText(t);
  saveTree(t, 0, text);
  showNodesInLine(t);
  std::printf(" %s\n", text);
  std::free(text);
}

}  // namespace brenvik

void showGoodTrees() {
  std::printf("Min parcimonie = %d\n", minpars);
  for (tree *t = firsttree; t != nullptr; t = t->next) brenvik::showTreeLine(t);
}

namespace brenvik {

void writeTreeList(FILE *fp, const tree *head) {
  // The stream's error indicator is the report of a failed write: it is left
  // as the writes leave it, for the caller to test with ferror().
  for (const tree *t = head; t != nullptr; t = t->next) {
    char *text = newTreeText(t);
    saveTree(const_cast<tree *>(t), 0, text);  // reads the record only
    std::fprintf(fp, "%s;\n", text);
    std::free(text);
  }
}

}  // namespace brenvik

void saveTreesToFile(FILE *fp) { brenvik::writeTreeList(fp, firsttree); }
