// The hostfile of --hostfile: hosts to add to the virtual machine.
#ifndef BRENVIK_DRIVER_EXECUTION_PVM_HOSTFILE_H
#define BRENVIK_DRIVER_EXECUTION_PVM_HOSTFILE_H

#include <string>
#include <vector>

namespace brenvik::driver {

// One host per line as in a pvmd hostfile (a name, then options such as ep=
// or sp=), blanks trimmed; '#' starts a comment; blank lines are skipped.
// std::runtime_error naming the file when it cannot be opened.
std::vector<std::string> readHostfile(const std::string &path);

}  // namespace brenvik::driver

#endif
