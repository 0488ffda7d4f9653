/*
 * Formats the facts of a run as the plain text of its log. The command line and kernel name in
 * RunLog are text already, which the helpers here can make beforehand; runLogText itself calls
 * dateText for the two moments. No state is kept between calls.
 */
#include "driver/output/run_log.h"

#include <cstdio>
#include <ctime>

#include "engines/planes/kernels.h"
#include "tree/search/fitch.h"

namespace brenvik::driver {

namespace {

// An empty word is not plain: unquoted, it would vanish from the line.
bool plainWord(const std::string &word) {
  if (word.empty()) return false;
  for (unsigned char c : word) {
    const bool safe =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::string_view("@%+=:,./_-").find(static_cast<char>(c)) != std::string_view::npos;
    if (!safe) return false;
  }
  return true;
}

}  // namespace

std::string commandLineText(const std::vector<std::string> &args) {
  std::string out;
  for (const std::string &word : args) {
    // Even an empty word adds two quotes, so out is empty only before the first word.
    if (!out.empty()) out += ' ';
    if (plainWord(word)) {
      out += word;
      continue;
    }
    out += '\'';
    // A quote ends the quoted text, stands escaped, then reopens it: it's becomes 'it'\''s'.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    out += '\'';
  }
  return out;
}

std::string dateText(WallClock::time_point when) {
  const std::time_t t = WallClock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S %z", &local);
  return buf;
}

std::string scoringKernelName(bool exhaustive) {
  // The exhaustive search skips this test, so it gets "AVX2" or "portable" even where AVX-512 is
  // available.
  if (!exhaustive && planes::avx512KernelsAvailable()) return "AVX-512";
  return fitchAvx2Available() ? "AVX2" : "portable";
}

std::string runLogText(const RunLog &log) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f s", log.seconds);
  std::string out = "brenvik " + log.version + "\n";
  out += "command:   " + log.commandLine + "\n";
  out += "started:   " + dateText(log.started) + "\n";
  out += "ended:     " + dateText(log.ended) + "\n";
  out += "time:      " + std::string(seconds) + "\n";
  out += "running:   " + log.execution + "\n";
  out += "kernel:    " + log.kernel + "\n";
  out += "input:     " + log.input + "\n";
  if (!log.sites.empty()) out += "sites:     " + log.sites + "\n";
  out += "warnings:";
  if (log.warnings.empty()) out += "  none";
  out += "\n";
  for (const std::string &w : log.warnings) out += "  " + w + "\n";
  // The summary goes in unchanged, with no line end added.
  out += "\nsummary:\n" + log.summary;
  return out;
}

}  // namespace brenvik::driver
