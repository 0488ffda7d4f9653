/*
 * Turns search counters into text and puts that text on a stream, either as one line redrawn in
 * place or as whole lines written at an interval. The text functions depend on their arguments
 * alone and share small helpers for times, grouped counts and best scores, where a negative score
 * or bound means there is none yet. The two in-place displays keep a drawn flag: drawing sets it,
 * clear() wipes the line and resets it, and finish() also turns further drawing off. The periodic
 * writer has its own thread, which its destructor wakes and joins.
 */
#include "driver/execution/progress.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace brenvik::driver {

namespace {

// Rounds to the nearest second before choosing the form, so 3599.6 gives 1:00:00 and not 60:00;
// 3725 gives 1:02:05. Negative times count as 0.
std::string clock(double seconds) {
  const long long s = std::llround(std::max(seconds, 0.0));
  char buf[32];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
  }
  return buf;
}

constexpr int kBarWidth = 30;

}  // namespace

std::string progressLine(int done, int total, double seconds) {
  // Needs done within 0..total, since the padding below is cast to an unsigned size. The product
  // is taken in long long so that it cannot overflow, and the division rounds down, so the bar is
  // full only at the end: 7 of 20 fills 210 / 20 = 10 cells. A total of 0 gives a full bar.
  const int filled =
      total > 0 ? static_cast<int>(static_cast<long long>(kBarWidth) * done / total) : kBarWidth;
  std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "] ";
  line += std::to_string(done) + "/" + std::to_string(total) + " replicates";
  char buf[96];
  // No rate exists before the first replicate is done, and the time left divides by it. With 20 of
  // 50 done in 10 s, the rate is 2.0/s and 30 / 2 gives 0:15 left.
  if (seconds > 0 && done > 0) {
    const double rate = done / seconds;
    std::snprintf(buf, sizeof buf, "  %.1f/s  %s left", rate, clock((total - done) / rate).c_str());
    line += buf;
  }
  return line;
}

std::string groupedCount(long long count) {
  const std::string digits = std::to_string(std::max(count, 0LL));
  std::string out;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one at
    // k = 1 (6 left) and k = 4 (3 left). Testing k > 0 keeps 123456 from starting with a comma.
    if (k > 0 && (digits.size() - k) % 3 == 0) out.push_back(',');
    out.push_back(digits[k]);
  }
  return out;
}

std::string bestAndBoundText(int best, int lowerBound) {
  if (best < 0) return "best score -";
  std::string text = "best score " + std::to_string(best);
  if (lowerBound >= 0) {
    text +=
        ", lower bound " + std::to_string(lowerBound) + " (gap " + gapText(best, lowerBound) + ")";
  }
  return text;
}

std::string exactProgressLine(long long explored, int best, int lowerBound, double seconds) {
  return "exact search of the alignment: " + groupedCount(explored) + " partial histories, " +
         bestAndBoundText(best, lowerBound) + ", " + clock(seconds);
}

namespace {

std::string unitsAnswered(const SearchProgress &p) {
  return groupedCount(static_cast<long long>(p.answered)) + " of " +
         groupedCount(static_cast<long long>(p.units)) + " units answered";
}

std::string replicatesDone(const SearchProgress &p, int replicates) {
  return std::to_string(p.searchesDone) + " of " + std::to_string(replicates) + " replicates done";
}

}  // namespace

std::string exactUnitsLine(const SearchProgress &p, int replicates, double seconds) {
  std::string line = "exact search over PVM: " + unitsAnswered(p) + ", " +
                     bestAndBoundText(p.best, p.lowerBound) + ", bound " +
                     (p.bound < 0 ? std::string("-") : std::to_string(p.bound));
  if (replicates > 0) line += ", " + replicatesDone(p, replicates);
  return line + ", " + clock(seconds);
}

namespace {

std::string workDone(const SearchProgress &p) {
  return p.kind == SearchProgress::Kind::Units ? unitsAnswered(p)
                                               : groupedCount(p.explored) + " partial histories";
}

}  // namespace

// Writes p.best as it stands, without the dash for a missing score, so call it only once there is
// a score.
std::string newBestLine(const SearchProgress &p, double seconds) {
  std::string line = "new best score " + std::to_string(p.best) + " of the alignment";
  if (p.lowerBound >= 0) {
    line += ", lower bound " + std::to_string(p.lowerBound) + " (gap " +
            gapText(p.best, p.lowerBound) + ")";
  }
  return line + ", after " + workDone(p) + ", " + clock(seconds);
}

std::string batchProgressLine(const SearchProgress &p, int replicates, double seconds) {
  std::string line = "progress " + clock(seconds) + ": " + bestAndBoundText(p.best, p.lowerBound) +
                     ", " + workDone(p);
  if (replicates > 0) line += ", " + replicatesDone(p, replicates);
  return line;
}

ExactProgress::ExactProgress(bool enabled, std::FILE *out)
    : enabled_(enabled), out_(out), start_(std::chrono::steady_clock::now()), lastDraw_(start_) {}

ExactProgress::~ExactProgress() { finish(); }

// Draws at every call, with no rate limit, so the caller sets the pace.
void ExactProgress::update(long long explored, int best, int lowerBound) {
  if (!enabled_) return;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  draw(exactProgressLine(explored, best, lowerBound, seconds));
}

void ExactProgress::showUnits(const SearchProgress &p, int replicates) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  // Skips redraws within 200 ms of the last, except when nothing is on screen (first call, or
  // after clear()) or when every unit is answered, so the final state is shown.
  if (p.answered < p.units && drawn_ && now - lastDraw_ < std::chrono::milliseconds(200)) return;
  lastDraw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  draw(exactUnitsLine(p, replicates, seconds));
}

void ExactProgress::draw(const std::string &line) {
  // The carriage return goes back to the line's start and the escape sequence erases what a longer
  // earlier line left behind. With no newline written, the flush is what makes the text appear.
  std::fprintf(out_, "\r%s\x1b[K", line.c_str());
  std::fflush(out_);
  drawn_ = true;
}

void ExactProgress::clear() {
  if (!drawn_) return;
  std::fputs("\r\x1b[K", out_);
  std::fflush(out_);
  drawn_ = false;
}

void ExactProgress::finish() {
  clear();
  enabled_ = false;
}

PeriodicLines::PeriodicLines(std::chrono::milliseconds interval, std::function<std::string()> line,
                             std::FILE *out)
    : interval_(interval), line_(std::move(line)), out_(out) {
  try {
    // Started in the body, once the members that loop() reads are initialised.
    thread_ = std::thread([this] { loop(); });
  } catch (...) {
    // No room for a thread more (a limit on memory or on processes): the
    // run goes on without these lines rather than end for them.
  }
}

PeriodicLines::~PeriodicLines() {
  {
    // Setting the flag under the lock keeps the wake-up from falling between the loop's test of it
    // and its wait. The join then keeps the members alive until the thread has ended.
    std::lock_guard<std::mutex> lock(lock_);
    closing_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PeriodicLines::loop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(lock_);
      // True means closing, false that a full interval passed, so the first line comes one
      // interval after the start. The lock is released before line_() runs, on this thread.
      if (wake_.wait_for(lock, interval_, [this] { return closing_; })) return;
    }
    const std::string line = line_();
    std::fprintf(out_, "brenvik: %s\n", line.c_str());
    std::fflush(out_);
  }
}

ProgressBar::ProgressBar(int total, int alreadyDone, bool enabled, std::FILE *out)
    : total_(total),
      done_(alreadyDone),
      startDone_(alreadyDone),
      enabled_(enabled && total > alreadyDone),
      out_(out),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {
  if (enabled_) draw();
}

ProgressBar::~ProgressBar() { finish(); }

// Counts even when drawing is off. It takes no lock, so calls must not overlap.
void ProgressBar::step() {
  ++done_;
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (done_ < total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  draw();
}

// With 100 in total, 40 of them from an earlier run and 10 done since, the bar shows 10/60 and
// fills 5 of its 30 cells.
void ProgressBar::draw() {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // The rate counts only what this run has done.
  std::string line = progressLine(done_ - startDone_, total_ - startDone_, seconds);
  if (startDone_ > 0) line += "  (" + std::to_string(startDone_) + " from the earlier run)";
  std::fprintf(out_, "\r%s\x1b[K", line.c_str());
  std::fflush(out_);
  drawn_ = true;
}

void ProgressBar::clear() {
  if (!drawn_) return;
  std::fputs("\r\x1b[K", out_);
  std::fflush(out_);
  drawn_ = false;
}

void ProgressBar::finish() {
  clear();
  enabled_ = false;
}

}  // namespace brenvik::driver
