// How brenvik words a failure that the tree module detected. The module's
// texts are the worker's (French, ISO 8859-1, ending the process on standard
// output); the driver installs the module's throwing handler instead and
// reports them like every other failure: one line "brenvik: ..." on
// standard error, exit status 1.
#ifndef BRENVIK_DRIVER_CLI_FAILURE_MESSAGE_H
#define BRENVIK_DRIVER_CLI_FAILURE_MESSAGE_H

#include <string>

namespace brenvik::driver {

// "out of memory" for the module's allocation failure; else "the tree
// module failed: TEXT", TEXT being the module's text in UTF-8 on one line.
std::string moduleFailureMessage(const std::string &moduleText);

}  // namespace brenvik::driver

#endif
