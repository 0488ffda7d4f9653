// The two messages between the driver and a brenvik_slave worker, as the
// farm speaks them: the dataset message (a batch of replicates) it sends, and
// the result message (one replicate's score and best trees) it reads back.
#ifndef BRENVIK_DRIVER_EXECUTION_PVM_DATASET_EXCHANGE_H
#define BRENVIK_DRIVER_EXECUTION_PVM_DATASET_EXCHANGE_H

#include <cstddef>
#include <string>
#include <vector>

#include "driver/replicate.h"

namespace brenvik::driver {

// Sends worker `tid` the dataset message of the replicates todo[p] for p in
// `batch` (nrows rows of ncols characters each). Returns pvm_send's code, or
// the first failing pack's (negative) code.
int sendDatasetMessage(int tid, int nrows, int ncols, const std::vector<Replicate> &todo,
                       const std::vector<std::size_t> &batch);

// Reads the result message in PVM's active receive buffer (`bytes` long, as
// pvm_bufinfo tells) for replicates of nrows rows and ncols columns. Every
// count, array entry and node index is checked: the trees must be complete
// rooted binary trees over the 2*nrows-1 slots (internal slots 0..nrows-2,
// root 0, leaves after them), parents and child pairs must agree, and each
// tree's text must be its parenthesised form. False, with what is wrong in
// `why`, for a message that does not hold exactly that.
bool unpackResultMessage(int bytes, int nrows, int ncols, ReplicateResult &result,
                         std::string &why);

}  // namespace brenvik::driver

#endif
