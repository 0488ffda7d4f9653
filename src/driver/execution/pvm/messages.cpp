/*
 * Packs a batch of replicates for a worker and unpacks a worker's answer, using PVM's typed pack
 * and unpack calls. Both sides must keep the same field order. An answer is checked step by step
 * as it is read, and the first mismatch ends the reading with a reason in why.
 */
#include "driver/execution/pvm/messages.h"

#include <pvm3.h>

#include <utility>

#include "config.h"
#include "driver/trees/tree_records.h"

namespace brenvik::driver {

// Packs the three counts, then the rows of each replicate in batch order. No index is sent, so
// that order is what later ties answers to replicates.
int sendDatasetMessage(int tid, int nrows, int ncols, const std::vector<Replicate> &todo,
                       const std::vector<std::size_t> &batch) {
  int counts[3] = {nrows, ncols, static_cast<int>(batch.size())};
  bool ok = pvm_initsend(PvmDataDefault) >= 0;
  for (int &c : counts) ok = ok && pvm_pkint(&c, 1, 1) >= 0;
  for (std::size_t pos : batch) {
    for (const std::string &row : todo[pos].rows) {
      ok = ok && pvm_pkstr(const_cast<char *>(row.c_str())) >= 0;
    }
  }
  return ok ? pvm_send(tid, BRENVIK_TAG_DATASET) : PvmNoMem;
}

bool unpackResultMessage(int bytes, int nrows, int ncols, ReplicateResult &result,
                         std::string &why) {
  // With automatic error reports off, an unpack past the end of the message only returns a
  // negative code. Restore puts the old setting back on each return path.
  const int old = pvm_setopt(PvmAutoErr, 0);
  struct Restore {
    int old;
    ~Restore() { pvm_setopt(PvmAutoErr, old); }
  } restore{old};

  auto ends = [&why](const char *what) {
    why = std::string("the message ends before ") + what;
    return false;
  };
  int head[5] = {};
  for (int &v : head) {
    if (pvm_upkint(&v, 1, 1) < 0) return ends("its counts");
  }
  const int score = head[0], nbTrees = head[1], maxnodes = head[2], numintnodes = head[3],
            numleaves = head[4];
  const int slots = 2 * nrows - 1;
  if (maxnodes != slots || numintnodes != nrows - 1 || numleaves != nrows) {
    why = "a tree of " + std::to_string(maxnodes) + " slots, " + std::to_string(numintnodes) +
          " internal nodes and " + std::to_string(numleaves) + " leaves for " +
          std::to_string(nrows) + " rows";
    return false;
  }
  // A column adds at most nrows - 1: 4 rows of 10 columns allow 0..30. The product is taken in
  // long long so that it cannot overflow int.
  if (score < 0 || static_cast<long long>(score) > static_cast<long long>(ncols) * (nrows - 1)) {
    why = "score " + std::to_string(score) + " outside 0.." +
          std::to_string(static_cast<long long>(ncols) * (nrows - 1));
    return false;
  }
  // Every tree takes at least its parents and pairs (12 bytes a slot).
  if (nbTrees < 1 || static_cast<long long>(nbTrees) * 12 * slots > bytes) {
    why = std::to_string(nbTrees) + " trees announced in a message of " + std::to_string(bytes) +
          " bytes";
    return false;
  }
  // nbTrees is now bounded by the message size, so the reserve stays in proportion. A later
  // failure leaves result partly filled; use it only on true.
  result.score = score;
  result.trees.clear();
  result.trees.reserve(static_cast<std::size_t>(nbTrees));
  // pvm_upkstr takes no length, so the buffer is sized from the whole message, which no string in
  // it can exceed.
  std::vector<char> text(static_cast<std::size_t>(bytes) + 16, '\0');
  std::string form;
  for (int k = 0; k < nbTrees; ++k) {
    const std::string which = "tree " + std::to_string(k + 1);
    text[0] = '\0';
    if (pvm_upkstr(text.data()) < 0) return ends((which + "'s text").c_str());
    text.back() = '\0';
    TreeArrays t;
    t.nodes.resize(static_cast<std::size_t>(slots));
    t.children.resize(static_cast<std::size_t>(2 * slots));
    if (pvm_upkint(t.nodes.data(), slots, 1) < 0) return ends((which + "'s parents").c_str());
    for (int v = 0; v < slots; ++v) {
      if (pvm_upkint(&t.children[static_cast<std::size_t>(2 * v)], 2, 1) < 0) {
        return ends((which + "'s child pairs").c_str());
      }
    }
    for (int p : t.nodes) {
      if (p < -1 || p >= slots) {
        why = which + ": parent " + std::to_string(p) + " outside -1.." + std::to_string(slots - 1);
        return false;
      }
    }
    const std::string problem = treeArraysProblem(t, nrows);
    if (!problem.empty()) {
      why = which + ": " + problem;
      return false;
    }
    // Rebuilding the tree and comparing its text catches arrays that are well formed but describe
    // another tree than the worker wrote.
    form = parenthesisedForm(treeFromArrays(t, nrows).get());
    if (form != text.data()) {
      why = which + ": its text \"" + std::string(text.data()).substr(0, 200) +
            "\" is not the tree of its arrays \"" + form + "\"";
      return false;
    }
    result.trees.push_back(std::move(t));
  }
  // Here success is the error: one more readable int means the message holds more than the
  // announced trees.
  int extra = 0;
  if (pvm_upkint(&extra, 1, 1) >= 0) {
    why = "data after the last tree";
    return false;
  }
  return true;
}

}  // namespace brenvik::driver
