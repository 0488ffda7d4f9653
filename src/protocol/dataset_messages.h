// The two messages between a parent task and a brenvik_slave worker, packed
// and unpacked here and nowhere else: the worker, the driver's farm and the
// tests' parent all use these functions. Header-only, so that the worker's
// object module still links by hand with the tree module and -lpvm3 alone.
//
// Dataset message (tag BRENVIK_TAG_DATASET, parent to worker, once):
//   nb_species, seq_length, num_sets        one int each
//   num_sets x nb_species row strings       replicate 0 first, row 0 first
// Result message (tag BRENVIK_TAG_RESULT, worker to parent, one per
// replicate, in order):
//   minpars, nb_trees, maxnodes, numintnodes, numleaves    one int each
//   nb_trees times: the tree's parenthesised form (string), its parent array
//   (maxnodes ints) and its child pairs (maxnodes packs of 2 ints)
//
// Packing works on the active send buffer and returns 0 or the first
// negative PVM code met; unpacking works on the active receive buffer, and
// every count that comes in is checked against the size of its message
// before anything is sized from it.
#ifndef BRENVIK_PROTOCOL_DATASET_MESSAGES_H
#define BRENVIK_PROTOCOL_DATASET_MESSAGES_H

#include <pvm3.h>

#include <cstddef>
#include <string>
#include <vector>

#include "config.h"
#include "protocol/quiet_errors.h"

namespace brenvik::protocol {

inline constexpr int kDatasetTag = BRENVIK_TAG_DATASET;
inline constexpr int kResultTag = BRENVIK_TAG_RESULT;

// Packs `count` ints, returning 0 or PVM's negative code.
inline int packInts(const int *values, int count) {
  const int rc = pvm_pkint(const_cast<int *>(values), count, 1);
  return rc < 0 ? rc : 0;
}

inline int packString(const std::string &text) {
  const int rc = pvm_pkstr(const_cast<char *>(text.c_str()));
  return rc < 0 ? rc : 0;
}

// ---------------------------------------------------------------------------
// The dataset message
// ---------------------------------------------------------------------------

struct DatasetCounts {
  int nbSpecies = 0;
  int seqLength = 0;
  int numSets = 0;
};

// The counts that open the message.
inline int packDatasetCounts(const DatasetCounts &counts) {
  const int head[3] = {counts.nbSpecies, counts.seqLength, counts.numSets};
  return packInts(head, 3);
}

// Packs a whole dataset message: the counts, then rowOf(i, j) for every row
// j of every replicate i. rowOf returns a const std::string &.
template <typename RowOf>
int packDataset(const DatasetCounts &counts, RowOf &&rowOf) {
  int rc = packDatasetCounts(counts);
  for (int i = 0; i < counts.numSets && rc == 0; ++i) {
    for (int j = 0; j < counts.nbSpecies && rc == 0; ++j) rc = packString(rowOf(i, j));
  }
  return rc;
}

// Unpacks the three counts; returns the name of the first that cannot be
// unpacked ("nb_species", "seq_length", "num_sets"), or nullptr.
inline const char *unpackDatasetCounts(DatasetCounts &counts) {
  if (pvm_upkint(&counts.nbSpecies, 1, 1) < 0) return "nb_species";
  if (pvm_upkint(&counts.seqLength, 1, 1) < 0) return "seq_length";
  if (pvm_upkint(&counts.numSets, 1, 1) < 0) return "num_sets";
  return nullptr;
}

// What is wrong with counts that came in a message of `bytes` bytes for a
// search of 2 to `maxRows` rows, or an empty text. Every row string takes at
// least 8 bytes of the message (its length and its padded terminator), and
// no row can hold more characters than the message has bytes: counts beyond
// that are refused before any allocation.
inline std::string datasetCountsProblem(const DatasetCounts &c, int bytes, int maxRows) {
  if (c.nbSpecies < 2 || c.nbSpecies > maxRows) {
    return "dataset message: nb_species is " + std::to_string(c.nbSpecies) +
           "; the search serves 2 to " + std::to_string(maxRows) + " rows";
  }
  if (c.seqLength < 0) return "dataset message: seq_length is " + std::to_string(c.seqLength);
  if (c.numSets < 0) return "dataset message: num_sets is " + std::to_string(c.numSets);
  const long long strings = static_cast<long long>(c.numSets) * c.nbSpecies;
  if (strings * 8 > bytes) {
    return "dataset message: " + std::to_string(c.numSets) + " replicates of " +
           std::to_string(c.nbSpecies) + " rows announced, but the message (" +
           std::to_string(bytes) + " bytes) cannot hold " + std::to_string(strings) +
           " row strings";
  }
  if (c.seqLength > bytes) {
    return "dataset message: seq_length " + std::to_string(c.seqLength) +
           " exceeds the size of the message (" + std::to_string(bytes) + " bytes)";
  }
  return {};
}

// A buffer that any string of a message of `bytes` bytes fits in.
inline std::vector<char> stringBuffer(int bytes) {
  return std::vector<char>(static_cast<std::size_t>(bytes) + 16, '\0');
}

// Unpacks one string into `buffer` (from stringBuffer), always terminated.
// False when the message holds no further string.
inline bool unpackString(std::vector<char> &buffer) {
  buffer[0] = '\0';
  const bool ok = pvm_upkstr(buffer.data()) >= 0;
  buffer.back() = '\0';
  return ok;
}

// ---------------------------------------------------------------------------
// The result message
// ---------------------------------------------------------------------------

struct ResultCounts {
  int minpars = 0;
  int nbTrees = 0;
  int maxnodes = 0;
  int numintnodes = 0;
  int numleaves = 0;
};

inline int packResultCounts(const ResultCounts &c) {
  const int head[5] = {c.minpars, c.nbTrees, c.maxnodes, c.numintnodes, c.numleaves};
  return packInts(head, 5);
}

// One tree: its form, its parents (maxnodes ints) and its child pairs
// (2 * maxnodes ints, packed a pair at a time).
inline int packResultTree(const char *form, const int *parents, const int *pairs, int maxnodes) {
  int rc = pvm_pkstr(const_cast<char *>(form));
  if (rc < 0) return rc;
  rc = packInts(parents, maxnodes);
  for (int k = 0; k < maxnodes && rc == 0; ++k) rc = packInts(pairs + 2 * k, 2);
  return rc;
}

inline bool unpackResultCounts(ResultCounts &c) {
  int head[5] = {};
  for (int &v : head) {
    if (pvm_upkint(&v, 1, 1) < 0) return false;
  }
  c = {head[0], head[1], head[2], head[3], head[4]};
  return true;
}

// True when a message of `bytes` bytes can hold the announced trees: every
// tree takes at least its parents and pairs (12 bytes a slot). Checked
// before anything is sized from nbTrees.
inline bool resultTreesFit(const ResultCounts &c, int bytes) {
  return c.nbTrees >= 1 && c.maxnodes >= 1 &&
         static_cast<long long>(c.nbTrees) * 12 * c.maxnodes <= bytes;
}

// The part of a tree that could not be unpacked.
enum class TreePart { None, Form, Parents, Pairs };

// Unpacks one tree of `maxnodes` slots: the form into `form` (from
// stringBuffer), the parents and pairs resized to maxnodes and 2 * maxnodes.
inline TreePart unpackResultTree(std::vector<char> &form, std::vector<int> &parents,
                                 std::vector<int> &pairs, int maxnodes) {
  if (!unpackString(form)) return TreePart::Form;
  parents.resize(static_cast<std::size_t>(maxnodes));
  pairs.resize(static_cast<std::size_t>(2 * maxnodes));
  if (pvm_upkint(parents.data(), maxnodes, 1) < 0) return TreePart::Parents;
  for (int k = 0; k < maxnodes; ++k) {
    if (pvm_upkint(&pairs[static_cast<std::size_t>(2 * k)], 2, 1) < 0) return TreePart::Pairs;
  }
  return TreePart::None;
}

// True when nothing follows what was unpacked (PVM's own error report held
// back for the probe).
inline bool nothingFollows() {
  const QuietPvmErrors quiet;
  int extra = 0;
  return pvm_upkint(&extra, 1, 1) < 0;
}

}  // namespace brenvik::protocol

#endif
