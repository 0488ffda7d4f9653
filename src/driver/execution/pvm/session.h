// The run's hold on the PVM virtual machine, and its signal policy.
//
// A Session enrols this process (starting a daemon when none runs), asks for
// the workers' standard output, and undoes everything when it goes, on
// success and on failure alike: the workers still alive are killed, hosts it
// added are deleted again, a daemon it started is halted.
//
// Signals while it lives: SIGPIPE is ignored (a lost daemon is an error, not
// a signal); SIGTERM and SIGINT are noted (stopSignal()) so that the run
// stops as a failure instead of the process ending on the spot (a daemon that
// is halted sends SIGTERM to every task of its host, this one included); a
// signal that the process was started to ignore stays ignored; while a daemon
// started here is halted, SIGTERM is ignored.
#ifndef BRENVIK_DRIVER_EXECUTION_PVM_SESSION_H
#define BRENVIK_DRIVER_EXECUTION_PVM_SESSION_H

#include <signal.h>

#include <set>
#include <string>
#include <vector>

#include "protocol/quiet_errors.h"

namespace brenvik::driver {

// The tag of the workers' output lines that the daemon forwards here.
inline constexpr int kTagOutput = 0x62760003;

// SIGTERM or SIGINT received during the current session (0: none).
int stopSignal();

// What the run tells about a stop signal.
std::string stopText(int signal);

class Session {
 public:
  // Throws std::runtime_error when no daemon can be started or joined.
  Session();
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  int tid() const { return mytid_; }
  // True when no daemon was running and this session started one.
  bool startedDaemon() const { return startedDaemon_; }
  // Workers to kill should the run end early.
  void started(int tid) { alive_.insert(tid); }
  void ended(int tid) { alive_.erase(tid); }
  // The daemon no longer answers.
  void lost() { daemonLost_ = true; }
  // A host this run added to the virtual machine (its hostfile line: the
  // name, then options).
  void addedHost(const std::string &line);

 private:
  static std::string startHint();
  void halt();
  void restoreSignals();

  // The library's own error lines held back for the whole session: every
  // failure becomes one message of brenvik's.
  protocol::QuietPvmErrors quiet_;
  bool startedDaemon_ = false;
  bool daemonLost_ = false;
  int mytid_ = -1;
  int oldOutputTid_ = 0;
  int oldOutputCode_ = 0;
  struct sigaction oldPipe_ {};
  struct sigaction oldTerm_ {};
  struct sigaction oldInt_ {};
  std::set<int> alive_;
  std::vector<std::vector<char>> addedHosts_;
};

}  // namespace brenvik::driver

#endif
