// What a PVM run needs that can be checked before anything is started or
// written: the hostfile readable, and PVM allowed for root. The run checks
// it with the rest of its inputs, before it makes its output directory; the
// farm checks it again for callers that come to it directly. Needs no PVM.
#ifndef BRENVIK_DRIVER_EXECUTION_PVM_PRECONDITIONS_H
#define BRENVIK_DRIVER_EXECUTION_PVM_PRECONDITIONS_H

#include <string>

namespace brenvik::driver {

// The PVM library ends a process of root with a banner and status 1 unless
// PVM_ALLOW_ROOT is set: throws std::runtime_error with a message of our own
// first.
void checkRootMayUsePvm();

// checkRootMayUsePvm, and the hostfile (when given) read as the farm reads
// it; a problem is a std::runtime_error naming it.
void checkPvmPreconditions(const std::string &hostfile);

}  // namespace brenvik::driver

#endif
