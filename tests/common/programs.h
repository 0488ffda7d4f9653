// Runs a built program with arguments and collects its exit status, standard
// output and standard error.
#ifndef BRENVIK_TESTS_COMMON_PROGRAMS_H
#define BRENVIK_TESTS_COMMON_PROGRAMS_H

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/run_outputs.h"

namespace brenvik::test {

struct ProgramResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs `program` in directory `cwd` (the current one when empty), standard
// input from `input` (/dev/null unless given). Returns the child's pid through `started` before
// waiting when `wait` is false (the caller then calls finish()).
class Program {
 public:
  Program(const std::string &program, const std::vector<std::string> &args,
          const std::string &scratch, const std::string &cwd = "",
          const std::string &input = "/dev/null")
      : outPath_(scratch + ".out"), errPath_(scratch + ".err") {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int in = ::open(input.c_str(), O_RDONLY);
      const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0) ::_exit(127);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
      std::vector<char *> argv;
      argv.push_back(const_cast<char *>(program.c_str()));
      for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  pid_t pid() const { return pid_; }
  ProgramResult finish() {
    int raw = 0;
    ProgramResult r;
    if (::waitpid(pid_, &raw, 0) == pid_ && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    r.out = slurp(outPath_);
    r.err = slurp(errPath_);
    ::unlink(outPath_.c_str());
    ::unlink(errPath_.c_str());
    return r;
  }

 private:
  pid_t pid_ = -1;
  std::string outPath_;
  std::string errPath_;
};

inline ProgramResult runProgram(const std::string &program, const std::vector<std::string> &args,
                                const std::string &scratch, const std::string &cwd = "") {
  return Program(program, args, scratch, cwd).finish();
}

// SIGINT and SIGTERM at their default actions while the object lives, as a
// shell's foreground command gets them: a test run in the background may
// have been started with SIGINT ignored, which a program it starts keeps.
class DefaultStopSignals {
 public:
  DefaultStopSignals() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(SIGINT, &byDefault, &oldInt_);
    sigaction(SIGTERM, &byDefault, &oldTerm_);
  }
  ~DefaultStopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  DefaultStopSignals(const DefaultStopSignals &) = delete;
  DefaultStopSignals &operator=(const DefaultStopSignals &) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

}  // namespace brenvik::test

#endif
