/*
 * Turns the state of an exact search into text and back, refusing text whose counts, ranges or end
 * digest do not agree. Writing composes the whole text in memory before it is handed over to
 * replace the file. Reading splits the text into lines and takes one HeaderReader through the
 * owner, the state and the end line in that order, since histories are checked against the rows
 * read earlier and trees against the best score. These steps throw LineError, and parseCheckpoint
 * turns that into a CheckpointFileError whose line number comes from the reader's place.
 */
#include "driver/results/checkpoint_file.h"

#include <climits>

#include "driver/output/atomic_file.h"
#include "driver/results/record_text.h"
#include "driver/results/results_file.h"
#include "rules/limits.h"

namespace brenvik::driver {

namespace {

using record_text::fields;
using record_text::HeaderReader;
using record_text::LineError;
using record_text::parseInt;

constexpr const char kMagic[] = "brenvik checkpoint 1";
// More units or trees than any search makes: a count beyond is a fault, not
// something to make room for.
constexpr long long kMaxCount = 1LL << 24;

// Each pair brings its own leading blank, so an empty history adds nothing and the line stays a
// bare "unit", which parseHistory reads back as no reductions.
void appendHistory(std::string &out, const std::vector<Reduction> &reductions) {
  for (const Reduction &r : reductions) {
    out += ' ' + std::to_string(r.position) + ',' + std::to_string(r.half);
  }
}

// The reductions in f[from..]: "position,half" each, a block of a state of at
// most `rows` nodes.
std::vector<Reduction> parseHistory(const std::vector<std::string> &f, std::size_t from, int rows) {
  std::vector<Reduction> out;
  // `from` must not exceed f.size(), or the unsigned subtraction wraps. The callers keep to this:
  // fields() returns at least one entry, and the tree reader checks for two. With 5 rows, 4
  // reductions pass and 5 are refused.
  if (f.size() - from >= static_cast<std::size_t>(rows)) {
    throw LineError("a history of " + std::to_string(rows) + " rows has at most " +
                    std::to_string(rows - 1) + " reductions");
  }
  for (std::size_t k = from; k < f.size(); ++k) {
    // For 6 rows, position runs from 0 to 4 and half from 1 to 3, both checked before the
    // narrowing casts below. "1,2,3" fails as well, because parseInt must use up everything after
    // the first comma.
    const std::size_t comma = f[k].find(',');
    long long position = 0, half = 0;
    if (comma == std::string::npos || !parseInt(f[k].substr(0, comma), 0, rows - 2, position) ||
        !parseInt(f[k].substr(comma + 1), 1, rows / 2, half)) {
      throw LineError("reduction " + std::to_string(k - from + 1) +
                      " is not written as position,half of a block of " + std::to_string(rows) +
                      " rows");
    }
    out.push_back(Reduction{static_cast<std::uint8_t>(position), static_cast<std::uint8_t>(half)});
  }
  return out;
}

// "<key> <count>" then `count` lines of `item`, each read by `read`; the
// reader's place moves past them.
template <typename Read>
void parseList(HeaderReader &h, const char *key, const char *item, Read read) {
  const long long count = h.number(key, 0, kMaxCount);
  // h.next moves on only after `read` returns, so an error thrown for an item still points at that
  // item's line.
  for (long long k = 0; k < count; ++k, ++h.next) {
    if (h.next >= h.lines.size()) {
      throw LineError(std::string("the file ends before the ") + std::to_string(count) + " " +
                      item + " lines announced");
    }
    const std::vector<std::string> f = fields(h.lines[h.next]);
    if (f[0] != item) throw LineError(std::string("expected '") + item + " ...'");
    read(f);
  }
}

void parseOwner(HeaderReader &h, CheckpointOwner &o) {
  o.digest = h.value("digest");
  if (!record_text::isDigest(o.digest)) {
    // value() has already moved past the digest line; stepping back makes the error name that
    // line.
    --h.next;
    throw LineError("the digest needs 16 hexadecimal digits");
  }
  o.rows = static_cast<int>(h.number("rows", 2, kMaxExactRows));
  o.columns = static_cast<int>(h.number("columns", 1, kMaxColumns));
  o.keepWithin = static_cast<int>(h.number("keep-within", 0, kMaxKeepWithin));
}

void parseState(HeaderReader &h, const CheckpointOwner &o, ExactCheckpoint &c) {
  // has() also makes sure that a line is there before h.lines is indexed. For "-", c.best keeps
  // its initial value, and the steps below take a negative best to mean that no tree was met.
  if (h.has("best") && h.lines[h.next] == "best -") {
    ++h.next;
  } else {
    c.best = static_cast<int>(h.number("best", 0, kMaxScore));
  }
  // A proven bound cannot lie above a score already met, so the best score caps it: with best 120,
  // a bound of 121 is refused.
  c.lowerBound = static_cast<int>(h.number("lower-bound", 0, c.best < 0 ? kMaxScore : c.best));
  c.explored = h.number("explored", 0, LLONG_MAX);
  parseList(h, "done", "unit", [&](const std::vector<std::string> &f) {
    c.done.push_back(ExactUnit{parseHistory(f, 1, o.rows)});
  });
  parseList(h, "left", "part", [&](const std::vector<std::string> &f) {
    c.left.push_back(ExactUnit{parseHistory(f, 1, o.rows)});
  });
  // With best 120 and keep-within 2, kept trees must score 120 to 122. This has to follow the
  // reading of both numbers.
  const long long highest = static_cast<long long>(c.best) + o.keepWithin;
  parseList(h, "kept", "tree", [&](const std::vector<std::string> &f) {
    long long score = 0;
    if (c.best < 0) throw LineError("a tree without a best score");
    if (f.size() < 2 || !parseInt(f[1], c.best, highest, score)) {
      throw LineError("a tree needs a score from the best, " + std::to_string(c.best) + ", to " +
                      std::to_string(highest));
    }
    // The last member stays empty, as a tree line carries only the score and the reductions.
    c.kept.push_back(ScoredHistory{static_cast<int>(score), parseHistory(f, 2, o.rows), {}});
  });
  // Without a best score the list is empty by now, since any tree line would have thrown.
  // Otherwise one tree must reach it: scores 121 and 122 under best 120 are refused.
  bool bestHeld = c.best < 0;
  for (const ScoredHistory &t : c.kept) bestHeld = bestHeld || t.score == c.best;
  if (!bestHeld) throw LineError("no tree kept has the best score, " + std::to_string(c.best));
}

// The end line: the digest of the text before it, and nothing after it.
void checkEnd(const std::string &text, const record_text::Lines &split, HeaderReader &h) {
  if (h.next >= split.lines.size()) {
    throw LineError("the end line is missing: the file is cut short");
  }
  // Taken before value() moves on, because the sum covers just the lines above the end line. Each
  // adds 1 for the newline that splitLines dropped: lines of 2 and 1 characters make 3 + 2 = 5
  // bytes.
  const std::size_t at = h.next;
  const std::string digest = h.value("end");
  std::size_t before = 0;
  for (std::size_t k = 0; k < at; ++k) before += split.lines[k].size() + 1;
  if (digest != digestText({text.substr(0, before)})) {
    --h.next;
    throw LineError("the end digest does not match the text before it: the file is damaged");
  }
  if (h.next != split.lines.size() || split.torn) throw LineError("text follows the end line");
}

}  // namespace

// The order of the lines is part of the format: parseOwner and parseState expect each key in its
// place, so a change here needs the same change there.
std::string formatCheckpoint(const CheckpointOwner &o, const ExactCheckpoint &c) {
  std::string out = std::string(kMagic) + "\n";
  out += "digest " + o.digest + "\n";
  out += "rows " + std::to_string(o.rows) + "\n";
  out += "columns " + std::to_string(o.columns) + "\n";
  out += "keep-within " + std::to_string(o.keepWithin) + "\n";
  out += "best " + (c.best < 0 ? std::string("-") : std::to_string(c.best)) + "\n";
  out += "lower-bound " + std::to_string(c.lowerBound) + "\n";
  out += "explored " + std::to_string(c.explored) + "\n";
  out += "done " + std::to_string(c.done.size()) + "\n";
  for (const ExactUnit &u : c.done) {
    out += "unit";
    appendHistory(out, u.reductions);
    out += '\n';
  }
  out += "left " + std::to_string(c.left.size()) + "\n";
  for (const ExactUnit &u : c.left) {
    out += "part";
    appendHistory(out, u.reductions);
    out += '\n';
  }
  out += "kept " + std::to_string(c.kept.size()) + "\n";
  for (const ScoredHistory &t : c.kept) {
    out += "tree " + std::to_string(t.score);
    appendHistory(out, t.reductions);
    out += '\n';
  }
  return out + "end " + digestText({out}) + "\n";
}

CheckpointContents parseCheckpoint(const std::string &text, const std::string &source) {
  const record_text::Lines split = record_text::splitLines(text);
  CheckpointContents out;
  // Declared outside the try block because the handler needs its place; `next` counts from 0,
  // hence the 1 added in the message.
  HeaderReader h{split.lines, 0};
  try {
    if (split.lines.empty() || split.lines[0] != kMagic) {
      throw LineError(std::string("expected '") + kMagic + "' (is this a checkpoint?)");
    }
    h.next = 1;
    parseOwner(h, out.owner);
    parseState(h, out.owner, out.state);
    checkEnd(text, split, h);
  } catch (const LineError &e) {
    throw CheckpointFileError(source + ": line " + std::to_string(h.next + 1) + ": " + e.what());
  }
  return out;
}

CheckpointContents readCheckpointFile(const std::string &path) {
  std::string text;
  if (!record_text::readWholeFile(path, text)) {
    throw CheckpointFileError(record_text::systemError("read", path));
  }
  return parseCheckpoint(text, path);
}

void writeCheckpointFile(const std::string &path, const CheckpointOwner &owner,
                         const ExactCheckpoint &state) {
  writeFileAtomically(path, formatCheckpoint(owner, state));
}

// `r` is the recorded owner and `a` the asked one. The keep-within values must be equal, so a
// checkpoint made with a wider margin is refused too.
std::string checkpointMismatch(const CheckpointOwner &r, const CheckpointOwner &a) {
  if (r.digest != a.digest) {
    return "it was made for another alignment (digest " + r.digest + "; this one's is " + a.digest +
           ")";
  }
  if (r.rows != a.rows || r.columns != a.columns) {
    return "it was made for an alignment of " + std::to_string(r.rows) + "x" +
           std::to_string(r.columns) + ", not " + std::to_string(a.rows) + "x" +
           std::to_string(a.columns);
  }
  if (r.keepWithin != a.keepWithin) {
    return "it was made with --keep-within " + std::to_string(r.keepWithin) +
           "; this command asks for " + std::to_string(a.keepWithin);
  }
  return {};
}

}  // namespace brenvik::driver
