// A parent task that spawns the exact worker WORKER, waits until it serves
// messages (it answers a bound message of a problem it does not hold with a
// refusal), writes its task id in hex on standard output and ends, leaving
// the worker without its parent.
// Usage: exact_worker_orphaner WORKER
#include <pvm3.h>

#include <cstdio>
#include <vector>

#include "protocol/exact_messages.h"

int main(int argc, char **argv) {
  if (argc != 2 || pvm_mytid() < 0) return 2;
  std::vector<char> path(argv[1], argv[1] + std::char_traits<char>::length(argv[1]) + 1);
  int tid = 0;
  if (pvm_spawn(path.data(), nullptr, PvmTaskDefault, const_cast<char *>(""), 1, &tid) != 1) {
    pvm_exit();
    return 3;
  }
  pvm_initsend(PvmDataDefault);
  brenvik::protocol::packExactBound({0, 0});
  pvm_send(tid, brenvik::protocol::kExactBoundTag);
  timeval wait{30, 0};
  const int answered = pvm_trecv(tid, brenvik::protocol::kExactRefusalTag, &wait);
  std::printf("%x\n", static_cast<unsigned>(tid));
  pvm_exit();
  return answered > 0 ? 0 : 4;
}
