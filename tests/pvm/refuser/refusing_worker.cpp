// A stand-in for brenvik_exact_worker that refuses every unit it is given,
// naming it, until the stop message: for the exact farm's test of refusals.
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
    if (tag != kExactUnitTag) continue;
    ExactUnitOrder order;
    unpackExactUnit(order);
    pvm_initsend(PvmDataDefault);
    packExactRefusal(order.unitId, "refusing_worker: unit message: no unit is welcome here");
    pvm_send(parent, kExactRefusalTag);
  }
  pvm_exit();
  return 0;
}
