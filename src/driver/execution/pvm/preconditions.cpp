/*
 * Rejects a PVM run early by throwing, the hostfile being read only for the errors that raises.
 */
#include "driver/execution/pvm/preconditions.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "driver/execution/pvm/hostfile.h"

namespace brenvik::driver {

void checkRootMayUsePvm() {
  // Only the presence of PVM_ALLOW_ROOT is tested, so even an empty value lets root through.
  if (geteuid() == 0 && std::getenv("PVM_ALLOW_ROOT") == nullptr) {
    throw std::runtime_error(
        "PVM refuses to run as root: run as an ordinary user, or set PVM_ALLOW_ROOT=1 to accept "
        "the risk");
  }
}

void checkPvmPreconditions(const std::string &hostfile) {
  if (!hostfile.empty()) readHostfile(hostfile);
  checkRootMayUsePvm();
}

}  // namespace brenvik::driver
