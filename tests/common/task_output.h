// Helpers over what a PVM task wrote, shared by the worker tests.
#ifndef BRENVIK_TESTS_COMMON_TASK_OUTPUT_H
#define BRENVIK_TESTS_COMMON_TASK_OUTPUT_H

#include <sys/stat.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/files.h"

namespace brenvik::test {

// True in a build with AddressSanitizer (GCC and clang spell it differently).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// The PVM library's own error lines carry the task id of the worker, which
// changes from run to run: "libpvm [t40003]: ..." becomes "libpvm [t]: ...".
inline std::string withoutTaskIds(const std::string &output) {
  static const std::regex kTaskId("libpvm \\[t[0-9a-f]+\\]");
  return std::regex_replace(output, kTaskId, "libpvm [t]");
}

// The marks of a report of AddressSanitizer, LeakSanitizer or
// UndefinedBehaviorSanitizer found in a task's output.
inline std::vector<std::string> sanitizerReportsIn(const std::string &output) {
  std::vector<std::string> found;
  for (const char *mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
    if (output.find(mark) != std::string::npos) found.emplace_back(mark);
  }
  return found;
}

// A worker program under a 256 MB limit on its address space, so that no
// count a message announces makes it allocate that much: a script that sets
// the limit and runs the worker, in a directory of its own removed with the
// object (the daemon runs the script after the spawn). The sanitizer build
// reserves more address space than that for itself: there the worker runs
// unlimited.
class AddressLimitedWorker {
 public:
  explicit AddressLimitedWorker(const std::string &worker) : path_(worker) {
    if (kAddressSanitizer) return;
    const std::string script = dir_ / "limited-worker";
    spit(script, "#!/bin/sh\nulimit -v 262144\nexec " + worker + " \"$@\"\n");
    if (chmod(script.c_str(), 0755) != 0)
      throw std::runtime_error("cannot make " + script + " run");
    path_ = script;
  }
  // The program to spawn.
  const std::string &path() const { return path_; }

 private:
  TempDir dir_{"limited-worker"};
  std::string path_;
};

}  // namespace brenvik::test

#endif
