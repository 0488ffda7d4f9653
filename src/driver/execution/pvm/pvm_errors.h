// PVM's error codes and task ids as the driver's messages show them.
#ifndef BRENVIK_DRIVER_EXECUTION_PVM_PVM_ERRORS_H
#define BRENVIK_DRIVER_EXECUTION_PVM_PVM_ERRORS_H

#include <string>

namespace brenvik::driver {

// A PVM error code (negative) in words.
std::string pvmError(int code);

// A task id as PVM's console writes it ("t40001").
std::string taskName(int tid);

}  // namespace brenvik::driver

#endif
