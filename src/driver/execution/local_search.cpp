#include "driver/execution/local_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "search/engine.h"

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

std::string replicateLabel(int index) {
  return index == kAlignmentIndex ? std::string("alignment") : "replicate " + std::to_string(index);
}

SearchWorkspace::SearchWorkspace(int nrows) : nrows_(nrows) {
  if (nrows < 2 || nrows > kMaxSearchRows) {
    throw std::invalid_argument("the search serves alignments of 2 to " +
                                std::to_string(kMaxSearchRows) + " rows, not " +
                                std::to_string(nrows));
  }
  stores_.assign(static_cast<std::size_t>(nrows) + 1, nullptr);
  for (int L = 1; L <= nrows; ++L) stores_[static_cast<std::size_t>(L)] = allocSuffixTree(L);
  start_.reset(allocTree(nrows));
}

SearchWorkspace::~SearchWorkspace() {
  for (suffixtree_ptr s : stores_) {
    if (s == nullptr) continue;
    destroySuffixTree(s);
    std::free(s);
  }
}

ReplicateResult SearchWorkspace::search(const Replicate &rep, int ncols, std::FILE *progress,
                                        const std::atomic<bool> *stop) {
  if (static_cast<int>(rep.rows.size()) != nrows_) {
    throw std::invalid_argument(replicateLabel(rep.index) + " has " +
                                std::to_string(rep.rows.size()) + " rows, not " +
                                std::to_string(nrows_));
  }
  std::vector<const char *> rows;
  for (const std::string &row : rep.rows) {
    if (static_cast<int>(row.size()) != ncols) {
      throw std::invalid_argument(replicateLabel(rep.index) + " has a row of " +
                                  std::to_string(row.size()) + " columns, not " +
                                  std::to_string(ncols));
    }
    rows.push_back(row.c_str());
  }
  for (int L = 1; L <= nrows_; ++L) reInitSuffixTree(stores_[static_cast<std::size_t>(L)]);
  initTree(start_.get(), nrows_);
  long long counter = 0;

  SearchSettings settings;
  settings.rows = rows.data();
  settings.nrows = nrows_;
  settings.ncols = ncols;
  settings.stores = stores_.data();
  settings.counter = &counter;
  settings.progress = progress;
  settings.stop = stop;
  TreeSearch search(settings);  // refuses rows it cannot score
  int minpars = INT_MAX;
  search.run(start_.get(), nrows_, minpars);
  if (search.stopped()) throw SearchStopped();

  ReplicateResult result;
  result.index = rep.index;
  result.score = minpars;
  const std::size_t slots = static_cast<std::size_t>(2 * nrows_ - 1);
  for (std::size_t pos = 0; pos < search.bestCount(); ++pos) {
    const std::size_t k = search.listIndex(pos);
    TreeArrays t;
    t.nodes.assign(search.bestNodes(k), search.bestNodes(k) + slots);
    t.children.assign(search.bestChildren(k), search.bestChildren(k) + 2 * slots);
    result.trees.push_back(std::move(t));
  }
  return result;
}

void searchInProcess(const std::vector<Replicate> &todo, int nrows, int ncols, int threads,
                     bool verbose, const std::function<void(ReplicateResult &&)> &onResult,
                     const std::atomic<bool> *stop) {
  if (todo.empty()) return;
  const std::size_t nthreads =
      std::min(static_cast<std::size_t>(std::max(threads, 1)), todo.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex resultLock;
  std::exception_ptr failure;

  auto work = [&]() {
    try {
      SearchWorkspace workspace(nrows);
      while (!failed.load() && (stop == nullptr || !stop->load())) {
        const std::size_t i = next.fetch_add(1);
        if (i >= todo.size()) break;
        ReplicateResult result;
        if (verbose) {
          LabelledLines lines(replicateLabel(todo[i].index));
          result = workspace.search(todo[i], ncols, lines.file(), stop);
        } else {
          result = workspace.search(todo[i], ncols, nullptr, stop);
        }
        // A result that is complete is handed on even when another thread
        // has failed meanwhile: nothing finished is lost.
        std::lock_guard<std::mutex> lock(resultLock);
        onResult(std::move(result));
      }
    } catch (const SearchStopped &) {
      // The stop flag: the caller says what is kept.
    } catch (...) {
      std::lock_guard<std::mutex> lock(resultLock);
      if (!failure) failure = std::current_exception();
      failed.store(true);
    }
  };

  if (nthreads == 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    pool.reserve(nthreads);
    for (std::size_t t = 0; t < nthreads; ++t) pool.emplace_back(work);
    for (std::thread &t : pool) t.join();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace brenvik::driver
