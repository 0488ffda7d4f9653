// Holding back the PVM library's own error reports. With its default
// setting the library prints a line on standard error for every failed call
// (an unpack past the end of a message, a daemon that is gone); where the
// caller turns the failure into a message of its own, that line would be
// noise, and would come twice. The one way every part of brenvik does it.
#ifndef BRENVIK_PROTOCOL_QUIET_ERRORS_H
#define BRENVIK_PROTOCOL_QUIET_ERRORS_H

#include <pvm3.h>

namespace brenvik::protocol {

// While it lives, the library reports no error itself; the setting found
// comes back when it goes.
class QuietPvmErrors {
 public:
  QuietPvmErrors() : old_(pvm_setopt(PvmAutoErr, 0)) {}
  ~QuietPvmErrors() { pvm_setopt(PvmAutoErr, old_); }
  QuietPvmErrors(const QuietPvmErrors &) = delete;
  QuietPvmErrors &operator=(const QuietPvmErrors &) = delete;

 private:
  int old_;
};

}  // namespace brenvik::protocol

#endif
