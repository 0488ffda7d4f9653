/*
 * Ends the process with kFailureStatus after writing a message to standard output and flushing it.
 */
#include "model/failure.h"

#include <cstdio>
#include <cstdlib>

namespace brenvik {

void endWithMessage(const char *text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
  std::exit(kFailureStatus);
}

void endWithAllocFailure() { endWithMessage(kAllocFailureText); }

}  // namespace brenvik
