// The module's globals, defined once for every program that links it.
#include "tree/tree.h"

int nb_species = 0;
int seq_length = 0;
char **data = nullptr;
char ***bst_data = nullptr;
dtree *dt_root = nullptr;
tree *firsttree = nullptr;
int minpars = 2147483647;
suffixtree_ptr *treestores = nullptr;
float *partition_cnt = nullptr;
int *initial_bip = nullptr;
short **initial_bip_complete = nullptr;
