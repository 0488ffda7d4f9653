#include "driver/execution/pvm/session.h"

#include <pvm3.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

#include "driver/execution/pvm/daemon_socket.h"
#include "driver/execution/pvm/pvm_errors.h"

namespace brenvik::driver {

namespace {

// Set by the handler of SIGTERM and SIGINT during a session.
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void noteStopSignal(int signal) { gStopSignal = signal; }

}  // namespace

int stopSignal() { return gStopSignal; }

std::string stopText(int signal) {
  if (signal == SIGTERM) {
    return "stopped by SIGTERM (a PVM daemon sends it to its tasks when it is halted)";
  }
  return "stopped by SIGINT";
}

Session::Session() {
  setenv("PVM_ROOT", "/usr/lib/pvm3", 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &oldPipe_);  // a lost daemon is an error, not a signal
  gStopSignal = 0;
  struct sigaction note {};
  note.sa_handler = noteStopSignal;
  note.sa_flags = SA_RESTART;  // the library's reads and writes go on
  sigemptyset(&note.sa_mask);
  // A signal that this process was started to ignore stays ignored.
  for (auto [sig, old] : {std::pair{SIGTERM, &oldTerm_}, std::pair{SIGINT, &oldInt_}}) {
    sigaction(sig, nullptr, old);
    if (old->sa_handler != SIG_IGN) sigaction(sig, &note, nullptr);
  }
  const int rc = pvm_start_pvmd(0, nullptr, 1);
  if (rc == 0) {
    startedDaemon_ = true;
  } else if (rc != PvmDupHost) {
    restoreSignals();
    throw std::runtime_error("cannot start a PVM daemon (" + pvmError(rc) + ")" + startHint());
  }
  mytid_ = pvm_mytid();
  if (mytid_ < 0) {
    const int err = mytid_;
    if (startedDaemon_) halt();
    restoreSignals();
    throw std::runtime_error("cannot enrol in the PVM virtual machine (" + pvmError(err) + ")" +
                             startHint());
  }
  oldOutputTid_ = pvm_setopt(PvmOutputTid, mytid_);
  oldOutputCode_ = pvm_setopt(PvmOutputCode, kTagOutput);
}

Session::~Session() {
  pvm_setopt(PvmOutputTid, oldOutputTid_);
  pvm_setopt(PvmOutputCode, oldOutputCode_);
  if (daemonLost_) {
    // Nothing to tell a daemon that is gone (the library would try for
    // seconds); its tasks lost it too.
    restoreSignals();
    return;
  }
  for (int tid : alive_) pvm_kill(tid);
  if (!startedDaemon_ && !addedHosts_.empty()) {
    // A virtual machine that was running before the run keeps its hosts.
    std::vector<char *> names;
    for (auto &h : addedHosts_) names.push_back(h.data());
    std::vector<int> infos(names.size(), 0);
    pvm_delhosts(names.data(), static_cast<int>(names.size()), infos.data());
  }
  if (startedDaemon_) {
    halt();
  } else {
    pvm_exit();
  }
  restoreSignals();
}

void Session::addedHost(const std::string &line) {
  const std::string name = line.substr(0, line.find_first_of(" \t"));
  addedHosts_.emplace_back(name.begin(), name.end());
  addedHosts_.back().push_back('\0');
}

std::string Session::startHint() {
  std::string hint;
  struct stat st {};
  if (stat(daemonSocketPath().c_str(), &st) == 0) {
    hint += "; if no daemon is running, the file " + daemonSocketPath() +
            " left by a daemon that was killed is in the way: remove it";
  }
  return hint;
}

// Halts the daemon this run started. The daemon ends every local task with
// SIGTERM, this one included: it is ignored until the daemon is gone.
void Session::halt() {
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTERM, &ignore, &old);
  if (pvm_halt() >= 0) {
    const std::string socket = daemonSocketPath();
    struct stat st {};
    for (int i = 0; i < 500 && stat(socket.c_str(), &st) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  pvm_exit();
  sigaction(SIGTERM, &old, nullptr);
}

void Session::restoreSignals() {
  sigaction(SIGPIPE, &oldPipe_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
  sigaction(SIGINT, &oldInt_, nullptr);
}

}  // namespace brenvik::driver
