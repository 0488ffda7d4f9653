/*
 * Turns PVM's numeric codes and task ids into short text for messages, keeping no state and asking
 * nothing of the daemon.
 */
#include "driver/execution/pvm/pvm_errors.h"

#include <pvm3.h>

#include <cstdio>

namespace brenvik::driver {

std::string pvmError(int code) {
  switch (code) {
    case PvmBadParam:
      return "bad parameter";
    case PvmMismatch:
      return "parameter mismatch";
    case PvmOverflow:
      return "value too large";
    case PvmNoData:
      return "end of buffer";
    case PvmNoHost:
      return "no such host";
    case PvmNoFile:
      return "no such file";
    case PvmDenied:
      return "permission denied";
    case PvmNoMem:
      return "out of memory";
    case PvmBadMsg:
      return "cannot decode message";
    case PvmSysErr:
      return "cannot contact the local daemon";
    case PvmNoBuf:
      return "no current buffer";
    case PvmHostFail:
      return "host failed";
    case PvmDSysErr:
      return "daemon system error";
    case PvmBadVersion:
      return "version mismatch";
    case PvmOutOfRes:
      return "out of resources";
    case PvmDupHost:
      return "host already in the virtual machine";
    case PvmCantStart:
      return "cannot start a daemon there";
    case PvmAlready:
      return "already in progress";
    case PvmNoTask:
      return "no such task";
    case PvmIPLoopback:
      return "the master host's address is a loopback address";
    default:
      // A code without a case above keeps its number, so that the message can still be looked up:
      // -1000 gives "PVM error -1000".
      return "PVM error " + std::to_string(code);
  }
}

std::string taskName(int tid) {
  char buf[32];
  // %x takes an unsigned value, hence the cast: 262145 gives "t40001", and a negative id prints as
  // its bit pattern. With a 32-bit int that is at most ten bytes, the end included.
  std::snprintf(buf, sizeof buf, "t%x", static_cast<unsigned>(tid));
  return buf;
}

}  // namespace brenvik::driver
