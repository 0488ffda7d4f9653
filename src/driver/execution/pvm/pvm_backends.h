// The searches over a PVM virtual machine behind the search backend: the
// exact search split into units on brenvik_exact_worker workers
// (exact_farm.h), and the exhaustive search farming whole searches out to
// brenvik_slave workers (farm.h), the alignment among them.
#ifndef BRENVIK_DRIVER_EXECUTION_PVM_PVM_BACKENDS_H
#define BRENVIK_DRIVER_EXECUTION_PVM_PVM_BACKENDS_H

#include <memory>

#include "driver/cli/options.h"
#include "driver/execution/search_backend.h"

namespace brenvik::driver {

// The backend of the options: over PVM with --pvm, else in this process
// (makeInProcessBackend). The program's BackendMaker.
std::unique_ptr<SearchBackend> makeBackend(const Options &options);

}  // namespace brenvik::driver

#endif
