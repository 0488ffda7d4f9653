// The tree module: duplication-tree records, the exhaustive most-parsimonious
// search with its tree stores, the alignment readers, the tree printers, the
// split support tables and tree identity.
//
// This header is the module's public interface. Records are plain structures
// allocated with malloc and released with free (a tree record in two steps:
// destroy() for its arrays, then free() for the record). What an operation
// returns belongs to its caller. The globals below are defined once, in the
// module, and shared by every program that links it.
//
// Failures that the module detects (an inconsistent tree, memory exhausted,
// an alignment character that cannot be scored, a malformed input file) print
// their message on standard output and end the process with a non-zero status.
#ifndef BRENVIK_TREE_TREE_H
#define BRENVIK_TREE_TREE_H

#include <cstdio>
#include <vector>

#include "rules/limits.h"

// ---------------------------------------------------------------------------
// Tree record
// ---------------------------------------------------------------------------

// A rooted binary tree of capacity T leaves and 2T-1 node slots.
// Invariants (trees made by initTree and duplication events):
//   - slots 0..T-2 are internal slots, the root is slot 0, a tree with m
//     internal nodes uses slots 0..m-1;
//   - the leaf at position p (left to right along the chromosome) sits in slot
//     maxintnodes + p and stands for row p of the alignment;
//   - nodes[v] is the parent of v (-1 for the root and unused slots);
//     children[v] = {first, second} child (-1,-1 for a leaf or unused slot);
//     a node is a leaf exactly when children[v][0] == -1;
//   - the first child lies first on the chromosome.
typedef struct _tree {
  short degree;        // not used
  int maxnodes;        // 2T-1 node slots
  int numnodes;        // slots handed out by divide(); 1 after initTree
  int numintnodes;     // internal nodes in use (slots 0..numintnodes-1)
  int numleaves;       // leaves in use (positions 0..numleaves-1)
  int maxintnodes;     // T-1: internal slots, and the slot of position 0
  int maxleaves;       // T
  int *nodes;          // maxnodes parent entries
  int **children;      // maxnodes references to a pair {first, second}
  int maxadjnodes;     // the capacity T
  int numadjnodes;     // 1 after initTree, carried over by copies
  int *adjnodes;       // not used
  struct _tree *next;  // link of the best-tree list
} tree;

// The holder of one tree of the search.
typedef struct _duplitree {
  tree *stree;
  struct _duplitree *children;  // not used
} dtree;

// ---------------------------------------------------------------------------
// Tree store: a trie of label vectors for trees of one leaf count.
// ---------------------------------------------------------------------------
// Trie node k hangs below its parent under the element value info[k]; node 0
// is the trie root. Nodes are numbered in order of creation from 1. The store
// grows as trees are met (there is no fixed capacity). Each trie node keeps its
// real children as a list (firstchild/sibling) in place of a dense row of
// maxchildren cells. The one cell of a node that leads to a spare node (the
// node made for the last, uncompared element of a key) is kept apart, in
// sparevalue: the spare node of node k is always node k+1, made right after
// it. So the dense view printed by showSuffixTree is exactly that of a table
// of rows.
// One trie node, packed to 10 bytes: the tries of a 14-row search hold
// hundreds of millions of them.
#pragma pack(push, 1)
typedef struct _trienode {
  int firstchild;          // first real child, or -1
  int sibling;             // next real child of this node's parent, or -1
  signed char info;        // element value under which the node hangs; -1 unused
  signed char sparevalue;  // cell value that leads to node k+1 as a spare, or -1
} trienode;
#pragma pack(pop)

typedef struct _suffixtree {
  int numnodes;     // trie nodes in use, node 0 included; 1 when empty
  int maxchildren;  // 2T-1: every key element lies in 0..maxchildren-1
  int capacity;     // trie nodes allocated in `nodes`
  trienode *nodes;  // the trie nodes, node 0 the trie root
} suffixtree, *suffixtree_ptr;

// The largest number of rows that the search serves (rules/limits.h).
constexpr int kMaxSearchRows = brenvik::kMaxExhaustiveRows;

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------
extern int nb_species;                // rows of the alignment, leaves of every tree
extern int seq_length;                // columns of every row
extern char **data;                   // current alignment: nb_species rows
extern char ***bst_data;              // replicates, each shaped like data
extern dtree *dt_root;                // holder of the current search's root tree
extern tree *firsttree;               // head of the best-tree list
extern int minpars;                   // score of the best-tree list
extern suffixtree_ptr *treestores;    // stores by leaf count, from index 1
extern float *partition_cnt;          // support table, indexed by canonical code
extern int *initial_bip;              // canonical code of each reference node
extern short **initial_bip_complete;  // membership vector of each reference node

// ---------------------------------------------------------------------------
// Duplication tree record
// ---------------------------------------------------------------------------
tree *allocTree(int T);
void destroy(tree *t);
void initTree(tree *t, int T);
int divide(tree *t, int numnode);
tree *getCopyOfTree(tree *t);
tree *getCopyRelabelled(tree *t);
tree *getCopyRelabelled2(tree *t);
void travCopy(tree *tref, tree *tcopy, int node, int *cnt, int father);
void travCopy2(tree *tref, tree *tcopy, int node, int *cnt, int father);
void duplicateByUneqRecomb(tree *t, int i, int j);
void initDupliTree();
int *getVectorFromTree(tree *t);
void saveTree(tree *t, int numnode, char *str);

// Bytes needed for the parenthesised form of t written from slot 0, the
// terminator included (never less than the customary 100).
int treeTextSize(const tree *t);

// ---------------------------------------------------------------------------
// Tree printers and the tree list file
// ---------------------------------------------------------------------------
void showTree(tree *t);
void showOrder(tree *t);
void showNodes(tree *t);
void showAllNodes(tree *t);
void showNodesInLine(tree *t);
void DFTraverse(tree *t, int numnode);
void showGoodTrees();
// Writes the tree list file. A failed write leaves the stream's error
// indicator set (ferror) for the caller to check.
void saveTreesToFile(FILE *fp);

// ---------------------------------------------------------------------------
// Most-parsimonious tree search
// ---------------------------------------------------------------------------
void buildChildren(dtree *dt, int n);
int getParcimony(tree *t);
int *getCost(tree *t, int node, int pos);
int getMinimum(int *vect, int size);
int nbTopol(int n);
suffixtree_ptr allocSuffixTree(int T);
void reInitSuffixTree(suffixtree_ptr s);
int searchTree(suffixtree_ptr s, int *key, int d_size);
void showSuffixTree(suffixtree_ptr s);
void showSuffixTree_n(suffixtree_ptr s, int n);
void initTreeStores(int T);
void reInitTreeStores(int T);
void destroySuffixTree(suffixtree_ptr s);
void destroyTreeStores(int T);
void showInitialDataset();

// ---------------------------------------------------------------------------
// Alignment and replicate file readers
// ---------------------------------------------------------------------------
void loadData(const char *file);
void loadBootstrapData(const char *file, int nbsets);
void showDataset(int index);

// ---------------------------------------------------------------------------
// Bipartitions and support counts
// ---------------------------------------------------------------------------
short *getBiPartitions3(tree *t, int node, short **bipart);
short *getBiPartitions2(tree *t, int node);
char *getBiPartitions(tree *t, int node);
void showPartitions();
void showPartitions2();
void initBipartitions();
void countBipartitions();
void showAllBipartitions();
void showGoodPartitions();

// ---------------------------------------------------------------------------
// Tree identity and duplicate removal
// ---------------------------------------------------------------------------
void reroot(tree *t, int node);
int areIdentical(tree *t1, tree *t2);
int compareTrees(tree *t1, int a, tree *t2, int b);
void removeIdenticalTrees();

#endif  // BRENVIK_TREE_TREE_H
