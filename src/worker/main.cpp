// brenvik_slave: a worker task of a PVM virtual machine. It receives one
// dataset message of replicate alignments, runs the exhaustive search on each
// replicate in turn and answers each with one result message.
//
// Dataset message (tag 0, from any task): nb_species, seq_length, num_sets
// (one int each), then num_sets x nb_species row strings, replicate 0 first.
// Result message (tag 5, to the parent, one per replicate, in order): minpars,
// nb_trees, maxnodes, numintnodes, numleaves (one int each), then for every
// tree of the best-tree list its parenthesised form (string), its parent array
// (maxnodes ints) and its child pairs (maxnodes packs of 2 ints).
//
// A dataset message that cannot be served gets one line on standard error,
// no result message, and a non-zero exit after leaving the virtual machine.
#include <pvm3.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config.h"
#include "tree.h"

namespace {

// Set while the worker is a task of the virtual machine.
bool gEnrolled = false;

// Leaves the virtual machine, once. It runs at every exit, also when the
// search ends the process (the bad-character ending, an allocation failure):
// a task that ends without leaving can lose the result message it sent just
// before, which the daemon would otherwise still deliver.
void leaveVirtualMachine() {
  if (!gEnrolled) return;
  gEnrolled = false;
  pvm_exit();
}

[[noreturn]] void refuse(bool enrolled, const char *format, ...) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: ", BRENVIK_WORKER_NAME);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  if (enrolled) leaveVirtualMachine();
  std::exit(2);
}

int unpackCount(const char *what) {
  int value = 0;
  if (pvm_upkint(&value, 1, 1) < 0) refuse(true, "dataset message: cannot unpack %s", what);
  return value;
}

// A row of seq_length + 1 bytes holding `row` and zero bytes after it (the
// scoring ends the worker at the first of them). Frees `row` when it was short.
char *fullRow(char *row, int i, int j) {
  const std::size_t len = std::strlen(row);
  if (len == static_cast<std::size_t>(seq_length)) return row;
  char *full = static_cast<char *>(std::calloc(static_cast<std::size_t>(seq_length) + 1, 1));
  if (full == nullptr) refuse(true, "out of memory for row %d of replicate %d", j, i);
  std::memcpy(full, row, len);
  std::free(row);
  return full;
}

}  // namespace

int main(int /*argc*/, char ** /*argv*/) {
  const int mytid = pvm_mytid();
  if (mytid < 0) refuse(false, "cannot enrol in the PVM virtual machine (error %d)", mytid);
  gEnrolled = true;
  std::atexit(leaveVirtualMachine);

  int msgtype = BRENVIK_TAG_DATASET;
  const int recvbuf = pvm_recv(-1, msgtype);
  if (recvbuf < 0) refuse(true, "cannot receive the dataset message (error %d)", recvbuf);
  int bytes = 0, tag = 0, sender = 0;
  pvm_bufinfo(recvbuf, &bytes, &tag, &sender);

  nb_species = unpackCount("nb_species");
  seq_length = unpackCount("seq_length");
  const int num_sets = unpackCount("num_sets");

  if (nb_species < 2 || nb_species > kMaxSearchRows) {
    refuse(true, "dataset message: nb_species is %d; the search serves 2 to %d rows", nb_species,
           kMaxSearchRows);
  }
  if (seq_length < 0) refuse(true, "dataset message: seq_length is %d", seq_length);
  if (num_sets < 0) refuse(true, "dataset message: num_sets is %d", num_sets);
  // Every row string takes at least 8 bytes of the message (its length and
  // its padded terminator), and no row can hold more characters than the
  // message has bytes: counts beyond that are refused before any allocation.
  const long long strings = static_cast<long long>(num_sets) * nb_species;
  if (strings * 8 > bytes) {
    refuse(true, "dataset message: %d replicates of %d rows announced, but the message (%d bytes) "
           "cannot hold %lld row strings", num_sets, nb_species, bytes, strings);
  }
  if (seq_length > bytes) {
    refuse(true, "dataset message: seq_length %d exceeds the size of the message (%d bytes)",
           seq_length, bytes);
  }

  // A string is unpacked into a scratch buffer that can hold the whole
  // message, then checked against seq_length before it is kept.
  std::vector<char> scratch(static_cast<std::size_t>(bytes) + 16);
  bst_data = static_cast<char ***>(std::calloc(static_cast<std::size_t>(num_sets) + 1, sizeof(char **)));
  if (bst_data == nullptr) refuse(true, "out of memory for %d replicates", num_sets);
  for (int i = 0; i < num_sets; ++i) {
    bst_data[i] = static_cast<char **>(std::calloc(static_cast<std::size_t>(nb_species), sizeof(char *)));
    if (bst_data[i] == nullptr) refuse(true, "out of memory for replicate %d", i);
    for (int j = 0; j < nb_species; ++j) {
      scratch[0] = '\0';
      if (pvm_upkstr(scratch.data()) < 0) {
        refuse(true, "dataset message: row %d of replicate %d is missing (%lld row strings announced)",
               j, i, strings);
      }
      scratch.back() = '\0';
      const std::size_t len = std::strlen(scratch.data());
      if (len > static_cast<std::size_t>(seq_length)) {
        refuse(true, "dataset message: row %d of replicate %d has %zu characters, more than seq_length %d",
               j, i, len, seq_length);
      }
      // The row keeps what the message holds; a short row is widened to its
      // seq_length + 1 zeroed bytes when its replicate is searched, so that
      // rows announced longer than the message can hold cost no memory.
      char *row = static_cast<char *>(std::malloc(len + 1));
      if (row == nullptr) refuse(true, "out of memory for row %d of replicate %d", j, i);
      std::memcpy(row, scratch.data(), len + 1);
      bst_data[i][j] = row;
    }
  }

  initTreeStores(nb_species);
  const int master = pvm_parent();
  msgtype = BRENVIK_TAG_RESULT;

  std::vector<char> str;
  for (int i = 0; i < num_sets; ++i) {
    for (int j = 0; j < nb_species; ++j) bst_data[i][j] = fullRow(bst_data[i][j], i, j);
    data = bst_data[i];
    initDupliTree();
    initTree(dt_root->stree, nb_species);
    reInitTreeStores(nb_species);
    buildChildren(dt_root, nb_species);

    const int bufid = pvm_mkbuf(PvmDataDefault);
    pvm_setsbuf(bufid);
    pvm_pkint(&minpars, 1, 1);
    int nb_trees = 0;
    for (tree *treeptr = firsttree; treeptr != nullptr; treeptr = treeptr->next) ++nb_trees;
    pvm_pkint(&nb_trees, 1, 1);
    pvm_pkint(&firsttree->maxnodes, 1, 1);
    pvm_pkint(&firsttree->numintnodes, 1, 1);
    pvm_pkint(&firsttree->numleaves, 1, 1);
    for (tree *treeptr = firsttree; treeptr != nullptr; treeptr = treeptr->next) {
      // The text buffer is sized from the tree, so trees of any size are
      // written whole.
      str.assign(static_cast<std::size_t>(treeTextSize(treeptr)), '\0');
      saveTree(treeptr, 0, str.data());
      pvm_pkstr(str.data());
      pvm_pkint(treeptr->nodes, treeptr->maxnodes, 1);
      for (int k = 0; k < treeptr->maxnodes; ++k) pvm_pkint(treeptr->children[k], 2, 1);
    }
    std::fflush(stdout);
    pvm_send(master, msgtype);
    pvm_freebuf(bufid);
  }

  std::fflush(stdout);
  leaveVirtualMachine();
  return 0;
}
