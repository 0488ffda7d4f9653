// A stand-in for brenvik_exact_worker that takes every unit it is given and
// never answers, until the stop message: for the exact farm's tests of a
// search cut short before any unit is answered.
#include <pvm3.h>

#include "protocol/exact_messages.h"

int main() {
  using namespace brenvik::protocol;
  if (pvm_mytid() < 0) return 2;
  const int parent = pvm_parent();
  for (;;) {
    const int buf = pvm_recv(parent, -1);
    int bytes = 0, tag = 0, src = 0;
    if (buf < 0 || pvm_bufinfo(buf, &bytes, &tag, &src) < 0 || tag == kExactStopTag) break;
  }
  pvm_exit();
  return 0;
}
