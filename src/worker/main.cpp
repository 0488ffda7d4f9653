// brenvik_slave: a worker task of a PVM virtual machine. It receives one
// dataset message of replicate alignments, runs the exhaustive search on each
// replicate in turn and answers each with one result message.
//
// The dataset message (from any task) and the result messages (to the
// parent, one per replicate, in order) are laid out in protocol/dataset_messages.h.
//
// A dataset message that cannot be served gets one line on standard error,
// no result message, and a non-zero exit after leaving the virtual machine.
#include <pvm3.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config.h"
#include "protocol/dataset_messages.h"
#include "tree/tree.h"

namespace {

namespace protocol = brenvik::protocol;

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

void enrol() {
  const int mytid = pvm_mytid();
  if (mytid < 0) refuse(false, "cannot enrol in the PVM virtual machine (error %d)", mytid);
  gEnrolled = true;
  std::atexit(leaveVirtualMachine);
}

// Receives the dataset message and checks its counts against its size;
// sets nb_species and seq_length, and returns num_sets.
int receiveCounts(int &bytes) {
  const int recvbuf = pvm_recv(-1, protocol::kDatasetTag);
  if (recvbuf < 0) refuse(true, "cannot receive the dataset message (error %d)", recvbuf);
  int tag = 0, sender = 0;
  pvm_bufinfo(recvbuf, &bytes, &tag, &sender);
  protocol::DatasetCounts counts;
  if (const char *missing = protocol::unpackDatasetCounts(counts)) {
    refuse(true, "dataset message: cannot unpack %s", missing);
  }
  nb_species = counts.nbSpecies;
  seq_length = counts.seqLength;
  const std::string problem = protocol::datasetCountsProblem(counts, bytes, kMaxSearchRows);
  if (!problem.empty()) refuse(true, "%s", problem.c_str());
  return counts.numSets;
}

// Row j of replicate i: each string is unpacked into a buffer that can hold
// the whole message, then checked against seq_length before it is kept.
// The row keeps what the message holds; a short row is widened to its
// seq_length + 1 zeroed bytes when its replicate is searched, so that rows
// announced longer than the message can hold cost no memory.
char *receiveRow(std::vector<char> &scratch, int i, int j, long long strings) {
  if (!protocol::unpackString(scratch)) {
    refuse(true, "dataset message: row %d of replicate %d is missing (%lld row strings announced)",
           j, i, strings);
  }
  const std::size_t len = std::strlen(scratch.data());
  if (len > static_cast<std::size_t>(seq_length)) {
    refuse(true,
           "dataset message: row %d of replicate %d has %zu characters, more than seq_length %d", j,
           i, len, seq_length);
  }
  char *row = static_cast<char *>(std::malloc(len + 1));
  if (row == nullptr) refuse(true, "out of memory for row %d of replicate %d", j, i);
  std::memcpy(row, scratch.data(), len + 1);
  return row;
}

// Receives the dataset message into bst_data; returns num_sets.
int receiveDataset() {
  int bytes = 0;
  const int num_sets = receiveCounts(bytes);
  const long long strings = static_cast<long long>(num_sets) * nb_species;
  std::vector<char> scratch = protocol::stringBuffer(bytes);
  bst_data =
      static_cast<char ***>(std::calloc(static_cast<std::size_t>(num_sets) + 1, sizeof(char **)));
  if (bst_data == nullptr) refuse(true, "out of memory for %d replicates", num_sets);
  for (int i = 0; i < num_sets; ++i) {
    bst_data[i] =
        static_cast<char **>(std::calloc(static_cast<std::size_t>(nb_species), sizeof(char *)));
    if (bst_data[i] == nullptr) refuse(true, "out of memory for replicate %d", i);
    for (int j = 0; j < nb_species; ++j) bst_data[i][j] = receiveRow(scratch, i, j, strings);
  }
  return num_sets;
}

// Searches replicate i over the module's globals: its best trees are the
// best-tree list, its score minpars.
void searchReplicate(int i) {
  for (int j = 0; j < nb_species; ++j) bst_data[i][j] = fullRow(bst_data[i][j], i, j);
  data = bst_data[i];
  initDupliTree();
  initTree(dt_root->stree, nb_species);
  reInitTreeStores(nb_species);
  buildChildren(dt_root, nb_species);
}

// Sends the result message of the search just made to `parent`.
void sendResult(int parent, int i) {
  const int bufid = pvm_mkbuf(PvmDataDefault);
  pvm_setsbuf(bufid);
  protocol::ResultCounts counts;
  counts.minpars = minpars;
  for (tree *t = firsttree; t != nullptr; t = t->next) ++counts.nbTrees;
  counts.maxnodes = firsttree->maxnodes;
  counts.numintnodes = firsttree->numintnodes;
  counts.numleaves = firsttree->numleaves;
  int rc = protocol::packResultCounts(counts);
  std::vector<char> form;
  for (tree *t = firsttree; t != nullptr && rc == 0; t = t->next) {
    // The text buffer is sized from the tree, so trees of any size are
    // written whole.
    form.assign(static_cast<std::size_t>(treeTextSize(t)), '\0');
    saveTree(t, 0, form.data());
    rc = protocol::packResultTree(form.data(), t->nodes, t->children[0], t->maxnodes);
  }
  std::fflush(stdout);
  if (rc == 0) rc = pvm_send(parent, protocol::kResultTag);
  pvm_freebuf(bufid);
  if (rc < 0) refuse(true, "cannot send the result message of replicate %d (error %d)", i, rc);
}

}  // namespace

int main(int /*argc*/, char ** /*argv*/) {
  enrol();
  const int num_sets = receiveDataset();
  initTreeStores(nb_species);
  const int parent = pvm_parent();
  for (int i = 0; i < num_sets; ++i) {
    searchReplicate(i);
    sendResult(parent, i);
  }
  std::fflush(stdout);
  leaveVirtualMachine();
  return 0;
}
