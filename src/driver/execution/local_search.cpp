#include "driver/execution/local_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "driver/execution/job_threads.h"
#include "driver/execution/progress.h"

namespace brenvik::driver {

namespace {

// Serialises every line that searches write to standard error.
std::mutex gProgressLock;

// A stream whose lines go whole to standard error, each led by a label, so
// that the progress lines of searches running side by side never mix within
// a line, and at a rate a person can read: a new best score ("p=...") is
// written at once, the count of trees scored ("arbre N (numleaves=L)", one
// line per tree from the search) at most once a second, and the last count
// at the end. Built on a stdio cookie stream, since the search writes to a
// FILE.
class LabelledLines {
 public:
  explicit LabelledLines(std::string label) : prefix_("[" + std::move(label) + "] ") {
    cookie_io_functions_t io{};
    io.write = &LabelledLines::write;
    io.close = &LabelledLines::close;
    file_ = fopencookie(this, "w", io);
    if (file_ == nullptr) throw std::runtime_error("cannot open the progress stream");
  }
  ~LabelledLines() {
    if (file_ != nullptr) std::fclose(file_);
  }
  LabelledLines(const LabelledLines &) = delete;
  LabelledLines &operator=(const LabelledLines &) = delete;
  std::FILE *file() const { return file_; }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kCountEvery{1};

  static ssize_t write(void *cookie, const char *buf, std::size_t size) {
    auto *self = static_cast<LabelledLines *>(cookie);
    self->partial_.append(buf, size);
    self->emit(false);
    return static_cast<ssize_t>(size);
  }
  static int close(void *cookie) {
    static_cast<LabelledLines *>(cookie)->emit(true);
    return 0;
  }
  // Writes the complete lines held that are due (at the end, the last count
  // held back and an unfinished line too).
  void emit(bool all) {
    std::size_t done = 0;
    std::string out;
    for (;;) {
      const std::size_t eol = partial_.find('\n', done);
      if (eol == std::string::npos) break;
      const std::string_view line(partial_.data() + done, eol + 1 - done);
      done = eol + 1;
      if (line.substr(0, 6) == "arbre ") {
        heldCount_.assign(line);
        if (Clock::now() - lastCount_ < kCountEvery) continue;
        lastCount_ = Clock::now();
        heldCount_.clear();
      }
      out += prefix_;
      out += line;
    }
    if (all) {
      if (!heldCount_.empty()) out += prefix_ + heldCount_;
      if (done < partial_.size()) out += prefix_ + partial_.substr(done) + "\n";
      done = partial_.size();
    }
    partial_.erase(0, done);
    if (out.empty()) return;
    std::lock_guard<std::mutex> lock(gProgressLock);
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
  }

  std::string prefix_;
  std::string partial_;
  std::string heldCount_;  // the last count line not written yet
  Clock::time_point lastCount_{};
  std::FILE *file_ = nullptr;
};

}  // namespace

std::string exhaustiveCostNotice(int nrows, int searches, int threads) {
  struct Cost {
    long long trees;
    double mib;  // the tree stores of one search
  };
  // Trees of 13, 14 and 15 rows, and the tree stores of one such search.
  static constexpr Cost kCosts[] = {{9410772, 511}, {54174212, 3 * 1024}, {316038060, 18 * 1024}};
  if (nrows < 13 || nrows > 15) return {};
  const Cost &c = kCosts[nrows - 13];
  constexpr double kTreesPerSecond = 1.5e6;
  const double perSearch = static_cast<double>(c.trees) / kTreesPerSecond;
  const int parallel = std::max(1, std::min(threads, searches));
  const double total = perSearch * std::max(searches, 1) / parallel;
  auto duration = [](double seconds) {
    char buf[64];
    if (seconds < 120) {
      std::snprintf(buf, sizeof buf, "%.0f s", seconds);
    } else if (seconds < 7200) {
      std::snprintf(buf, sizeof buf, "%.0f min", seconds / 60);
    } else {
      std::snprintf(buf, sizeof buf, "%.1f h", seconds / 3600);
    }
    return std::string(buf);
  };
  auto memory = [](double mib) {
    char buf[64];
    if (mib < 1024) {
      std::snprintf(buf, sizeof buf, "%.0f MiB", mib);
    } else {
      std::snprintf(buf, sizeof buf, "%.0f GiB", mib / 1024);
    }
    return std::string(buf);
  };
  return "the exhaustive search of " + std::to_string(nrows) + " sequences scores " +
         groupedCount(c.trees) + " trees: about " + duration(perSearch) +
         " per search on one core, about " + duration(total) + " for " + std::to_string(searches) +
         (searches == 1 ? " search on " : " searches on ") + std::to_string(parallel) + " thread" +
         (parallel == 1 ? "" : "s") + ", and its tree stores take about " + memory(c.mib) +
         " per thread (" + memory(c.mib * parallel) +
         " in all); --search exact is usually much faster";
}

ReplicateResult searchReplicate(SearchWorkspace &workspace, const Replicate &rep, int ncols,
                                std::FILE *progress, const std::atomic<bool> *stop) {
  WorkspaceSearch how;
  how.subject = replicateLabel(rep.index);
  how.progress = progress;
  how.stop = stop;
  SearchResult found = workspace.search(rep.rows, ncols, how);
  if (found.stopped) throw SearchStopped();
  ReplicateResult result;
  result.index = rep.index;
  result.score = found.score;
  result.trees = std::move(found.trees);
  return result;
}

void searchInProcess(const std::vector<Replicate> &todo, int nrows, int ncols, int threads,
                     bool verbose, const std::function<void(ReplicateResult &&)> &onResult,
                     const std::atomic<bool> *stop) {
  std::mutex resultLock;
  auto makeRunner = [&]() -> JobRunner {
    auto workspace = std::make_shared<SearchWorkspace>(nrows);
    return [&, workspace](std::size_t i) {
      ReplicateResult result;
      try {
        if (verbose) {
          LabelledLines lines(replicateLabel(todo[i].index));
          result = searchReplicate(*workspace, todo[i], ncols, lines.file(), stop);
        } else {
          result = searchReplicate(*workspace, todo[i], ncols, nullptr, stop);
        }
      } catch (const SearchStopped &) {
        return;  // the stop flag is set: no more jobs are taken; the caller says what is kept
      }
      std::lock_guard<std::mutex> lock(resultLock);
      onResult(std::move(result));
    };
  };
  runJobsOnThreads(todo.size(), threads, makeRunner,
                   [stop] { return stop == nullptr || !stop->load(); });
}

}  // namespace brenvik::driver
