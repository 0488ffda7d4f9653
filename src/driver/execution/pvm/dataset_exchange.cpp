/*
 * Packs batches of replicates for a worker and turns its result message back into a score and
 * trees. unpackResultMessage checks the counts before anything is sized or looped by them, then
 * reads tree after tree and keeps each one only once treeMatchesItsForm accepts it. The unpack
 * calls consume PVM's active receive buffer in order, so they cannot be rearranged. After a false
 * return `result` may be partly filled.
 */
#include "driver/execution/pvm/dataset_exchange.h"

#include <pvm3.h>

#include <utility>

#include "driver/trees/tree_records.h"
#include "protocol/dataset_messages.h"

namespace brenvik::driver {

namespace {

// Parents in range, a complete tree, and `form` its parenthesised form.
bool treeMatchesItsForm(const TreeArrays &t, const char *form, int nrows, const std::string &which,
                        std::string &why) {
  // For 4 rows there are 7 slots, so parents from -1 to 6 pass.
  const int slots = 2 * nrows - 1;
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
  // The tree is built only from arrays that passed the checks above; its own text then shows
  // whether the worker's text and arrays describe the same tree.
  const std::string own = parenthesisedForm(treeFromArrays(t, nrows).get());
  if (own != form) {
    why = which + ": its text \"" + std::string(form).substr(0, 200) +
          "\" is not the tree of its arrays \"" + own + "\"";
    return false;
  }
  return true;
}

}  // namespace

int sendDatasetMessage(int tid, int nrows, int ncols, const std::vector<Replicate> &todo,
                       const std::vector<std::size_t> &batch) {
  int rc = pvm_initsend(PvmDataDefault);
  if (rc < 0) return rc;
  const protocol::DatasetCounts counts{nrows, ncols, static_cast<int>(batch.size())};
  rc = protocol::packDataset(counts, [&](int i, int j) -> const std::string & {
    return todo[batch[static_cast<std::size_t>(i)]].rows[static_cast<std::size_t>(j)];
  });
  return rc < 0 ? rc : pvm_send(tid, protocol::kDatasetTag);
}

bool unpackResultMessage(int bytes, int nrows, int ncols, ReplicateResult &result,
                         std::string &why) {
  const protocol::QuietPvmErrors quiet;  // `why` names the fault

  auto ends = [&why](const std::string &what) {
    why = "the message ends before " + what;
    return false;
  };
  protocol::ResultCounts c;
  if (!protocol::unpackResultCounts(c)) return ends("its counts");
  const int slots = 2 * nrows - 1;
  // 4 rows need exactly 7 slots, 3 internal nodes and 4 leaves.
  if (c.maxnodes != slots || c.numintnodes != nrows - 1 || c.numleaves != nrows) {
    why = "a tree of " + std::to_string(c.maxnodes) + " slots, " + std::to_string(c.numintnodes) +
          " internal nodes and " + std::to_string(c.numleaves) + " leaves for " +
          std::to_string(nrows) + " rows";
    return false;
  }
  // The highest score accepted is nrows - 1 for each column: 100 columns of 4 rows allow 0..300.
  // The product is taken in 64 bits so that it cannot overflow an int.
  const long long most = static_cast<long long>(ncols) * (nrows - 1);
  if (c.minpars < 0 || c.minpars > most) {
    why = "score " + std::to_string(c.minpars) + " outside 0.." + std::to_string(most);
    return false;
  }
  // The announced number of trees is held against the message's length before it sizes the reserve
  // below.
  if (!protocol::resultTreesFit(c, bytes)) {
    why = std::to_string(c.nbTrees) + " trees announced in a message of " + std::to_string(bytes) +
          " bytes";
    return false;
  }
  result.score = c.minpars;
  result.trees.clear();
  result.trees.reserve(static_cast<std::size_t>(c.nbTrees));
  std::vector<char> text = protocol::stringBuffer(bytes);
  for (int k = 0; k < c.nbTrees; ++k) {
    const std::string which = "tree " + std::to_string(k + 1);
    TreeArrays t;
    switch (protocol::unpackResultTree(text, t.nodes, t.children, slots)) {
      case protocol::TreePart::Form:
        return ends(which + "'s text");
      case protocol::TreePart::Parents:
        return ends(which + "'s parents");
      case protocol::TreePart::Pairs:
        return ends(which + "'s child pairs");
      case protocol::TreePart::None:
        break;
    }
    if (!treeMatchesItsForm(t, text.data(), nrows, which, why)) return false;
    result.trees.push_back(std::move(t));
  }
  // Data left over means that the message does not have the expected layout, so it is refused even
  // though its trees passed.
  if (!protocol::nothingFollows()) {
    why = "data after the last tree";
    return false;
  }
  return true;
}

}  // namespace brenvik::driver
