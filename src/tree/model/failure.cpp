/*
 * Passes each failure text to one replaceable handler; a handler that throws leaves before
 * anything is printed here, otherwise the text goes to standard output and the process exits.
 */
#include "tree/model/failure.h"

#include <cstdio>
#include <cstdlib>

namespace brenvik {

namespace {
FailureHandler gHandler = nullptr;
}  // namespace

FailureHandler setFailureHandler(FailureHandler handler) {
  const FailureHandler previous = gHandler;
  gHandler = handler;
  return previous;
}

void endWithMessage(const char *text) {
  if (gHandler != nullptr) gHandler(text);
  std::fputs(text, stdout);
  std::fflush(stdout);
  std::exit(kFailureStatus);
}

void throwFailure(const char *text) { throw FailureRaised{text}; }

void endWithAllocFailure() { endWithMessage(kAllocFailureText); }

}  // namespace brenvik
