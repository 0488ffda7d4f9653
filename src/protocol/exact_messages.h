// The messages between a parent task and a brenvik_exact_worker, packed and
// unpacked here and nowhere else: the worker, the driver's farm and the tests'
// parent all use these functions. Header-only, like protocol/dataset_messages.h.
//
// Problem message (tag BRENVIK_TAG_EXACT_PROBLEM, parent to worker, once per
// problem and worker, before the first unit of that problem):
//   problemId, nrows, ncols, keepWithin      one int each
//   nrows row strings                        A C G T - only, each ncols long
// Unit message (tag BRENVIK_TAG_EXACT_UNIT, parent to worker):
//   unitId, problemId, bound, byteCount      one int each (bound -1: none)
//   byteCount bytes                          brenvik::serializeUnit's bytes
// Bound message (tag BRENVIK_TAG_EXACT_BOUND, both ways):
//   problemId, score                         one int each
// Answer message (tag BRENVIK_TAG_EXACT_ANSWER, worker to parent, one per unit):
//   unitId, problemId, finished (0/1), best  one int each (best -1: no tree)
//   explored, completeTrees                  two ints each: the high and the
//                                            low 32 bits (a long of PVM's
//                                            portable encoding holds 32 bits)
//   keptCount                                int
//   keptCount times: score, reductionCount (ints), then the bytes of each
//   reduction (rules/reduction.h: position, then half), the first first
// Refusal message (tag BRENVIK_TAG_EXACT_REFUSAL, worker to parent):
//   unitId (-1 when the message refused was not a unit), text (string)
// Stop message (tag BRENVIK_TAG_EXACT_STOP, parent to worker): no fields.
//
// Ids are 0 or more. Packing works on the active send buffer, packs the fields
// as they are and returns 0 or the first negative PVM code met; unpacking
// works on the active receive buffer and checks every count and length
// against its range and against the size of the message before anything is
// sized from it. An unpack returns an empty text, or one line naming what is
// wrong ("problem message: nrows is 70; the exact search serves 1 to 64 rows").
#ifndef BRENVIK_PROTOCOL_EXACT_MESSAGES_H
#define BRENVIK_PROTOCOL_EXACT_MESSAGES_H

#include <pvm3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config.h"
#include "engines/exact/exact.h"
#include "protocol/dataset_messages.h"
#include "protocol/quiet_errors.h"
#include "rules/alphabet.h"
#include "rules/limits.h"
#include "rules/reduction.h"

namespace brenvik::protocol {

inline constexpr int kExactProblemTag = BRENVIK_TAG_EXACT_PROBLEM;
inline constexpr int kExactUnitTag = BRENVIK_TAG_EXACT_UNIT;
inline constexpr int kExactBoundTag = BRENVIK_TAG_EXACT_BOUND;
inline constexpr int kExactAnswerTag = BRENVIK_TAG_EXACT_ANSWER;
inline constexpr int kExactRefusalTag = BRENVIK_TAG_EXACT_REFUSAL;
inline constexpr int kExactStopTag = BRENVIK_TAG_EXACT_STOP;

// The most bytes a unit takes: its count byte and the bytes of at most
// nrows - 1 reductions.
inline constexpr int kMaxUnitBytes = 1 + static_cast<int>(kReductionBytes) * (kMaxExactRows - 1);

struct ExactProblem {
  int id = 0;
  int nrows = 0;
  int ncols = 0;
  int keepWithin = 0;
  std::vector<std::string> rows;
};

struct ExactUnitOrder {
  int unitId = 0;
  int problemId = 0;
  int bound = -1;                   // a score some tree of the problem reaches, or -1
  std::vector<std::uint8_t> bytes;  // serializeUnit's bytes
};

struct ExactBound {
  int problemId = 0;
  int score = 0;
};

struct ExactAnswer {
  int unitId = 0;
  int problemId = 0;
  brenvik::UnitResult result;
};

namespace exact_detail {

// The size in bytes of the active receive buffer (0 when there is none).
inline int receivedBytes() {
  int bytes = 0, tag = 0, tid = 0;
  if (pvm_bufinfo(pvm_getrbuf(), &bytes, &tag, &tid) < 0) return 0;
  return bytes;
}

inline int packBytes(const std::uint8_t *bytes, int count) {
  if (count == 0) return 0;
  const int rc = pvm_pkbyte(reinterpret_cast<char *>(const_cast<std::uint8_t *>(bytes)), count, 1);
  return rc < 0 ? rc : 0;
}

// A count of up to 63 bits as two ints: the high and the low 32 bits.
inline int packCount(long long value) {
  const auto bits = static_cast<unsigned long long>(value);
  const int halves[2] = {static_cast<int>(static_cast<std::uint32_t>(bits >> 32)),
                         static_cast<int>(static_cast<std::uint32_t>(bits))};
  return packInts(halves, 2);
}

inline bool unpackCount(long long &value) {
  int halves[2] = {};
  if (pvm_upkint(halves, 2, 1) < 0) return false;
  const unsigned long long bits =
      (static_cast<unsigned long long>(static_cast<std::uint32_t>(halves[0])) << 32) |
      static_cast<std::uint32_t>(halves[1]);
  value = static_cast<long long>(bits);
  return true;
}

// Unpacks count ints named by `names`; returns the name of the first that
// cannot be unpacked, or nullptr.
template <std::size_t N>
const char *unpackHead(std::array<int, N> &values, const std::array<const char *, N> &names) {
  for (std::size_t i = 0; i < N; ++i) {
    if (pvm_upkint(&values[i], 1, 1) < 0) return names[i];
  }
  return nullptr;
}

inline std::string is(const char *message, const char *field, long long value,
                      const std::string &wanted) {
  return std::string(message) + " message: " + field + " is " + std::to_string(value) + "; " +
         wanted;
}

inline std::string rowCharacterProblem(const std::string &row, int r) {
  for (std::size_t c = 0; c < row.size(); ++c) {
    const char ch = row[c];
    if (isScoredCharacter(ch)) continue;
    return "problem message: row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) +
           ": character code " + std::to_string(static_cast<unsigned char>(ch)) +
           " is not one of " + kScoredCharactersText;
  }
  return {};
}

// What is wrong with the reductions of a kept history of an alignment of
// nrows rows: each must lie inside the nodes left, and together they must
// join every node into one.
inline std::string historyProblem(const std::vector<Reduction> &reductions, int nrows,
                                  long long tree) {
  const HistoryFit fit = fitOfHistory(reductions, nrows);
  if (fit.fitting < reductions.size()) {
    const Reduction r = reductions[fit.fitting];
    return "answer message: tree " + std::to_string(tree + 1) + ", reduction " +
           std::to_string(fit.fitting + 1) + " (position " + std::to_string(r.position) +
           ", half " + std::to_string(r.half) + ") lies outside its " + std::to_string(fit.nodes) +
           " nodes";
  }
  if (fit.nodes != 1) {
    return "answer message: tree " + std::to_string(tree + 1) + " is not a complete history (" +
           std::to_string(fit.nodes) + " nodes left)";
  }
  return {};
}

}  // namespace exact_detail

// ---------------------------------------------------------------------------
// Packing
// ---------------------------------------------------------------------------

inline int packExactProblem(const ExactProblem &p) {
  const int head[4] = {p.id, p.nrows, p.ncols, p.keepWithin};
  int rc = packInts(head, 4);
  for (std::size_t r = 0; r < p.rows.size() && rc == 0; ++r) rc = packString(p.rows[r]);
  return rc;
}

inline int packExactUnit(const ExactUnitOrder &u) {
  const int head[4] = {u.unitId, u.problemId, u.bound, static_cast<int>(u.bytes.size())};
  int rc = packInts(head, 4);
  if (rc == 0) rc = exact_detail::packBytes(u.bytes.data(), static_cast<int>(u.bytes.size()));
  return rc;
}

inline int packExactBound(const ExactBound &b) {
  const int head[2] = {b.problemId, b.score};
  return packInts(head, 2);
}

inline int packExactAnswer(const ExactAnswer &a) {
  const UnitResult &r = a.result;
  const int head[4] = {a.unitId, a.problemId, r.finished ? 1 : 0, r.best};
  int rc = packInts(head, 4);
  if (rc == 0) rc = exact_detail::packCount(r.explored);
  if (rc == 0) rc = exact_detail::packCount(r.completeTrees);
  const int kept = static_cast<int>(r.kept.size());
  if (rc == 0) rc = packInts(&kept, 1);
  std::vector<std::uint8_t> bytes;
  for (const ScoredHistory &h : r.kept) {
    if (rc != 0) break;
    const int pair[2] = {h.score, static_cast<int>(h.reductions.size())};
    rc = packInts(pair, 2);
    bytes.clear();
    appendReductionBytes(h.reductions, bytes);
    if (rc == 0) rc = exact_detail::packBytes(bytes.data(), static_cast<int>(bytes.size()));
  }
  return rc;
}

inline int packExactRefusal(int unitId, const std::string &text) {
  int rc = packInts(&unitId, 1);
  if (rc == 0) rc = packString(text);
  return rc;
}

// ---------------------------------------------------------------------------
// Unpacking
// ---------------------------------------------------------------------------

inline std::string unpackExactProblem(ExactProblem &p) {
  using namespace exact_detail;
  const QuietPvmErrors quiet;  // the text returned names the fault
  const int bytes = receivedBytes();
  std::array<int, 4> head{};
  if (const char *missing = unpackHead(head, {"problemId", "nrows", "ncols", "keepWithin"})) {
    return std::string("problem message: cannot unpack ") + missing;
  }
  p = ExactProblem{head[0], head[1], head[2], head[3], {}};
  if (p.id < 0) return is("problem", "problemId", p.id, "ids are 0 or more");
  if (p.nrows < 1 || p.nrows > kMaxExactRows) {
    return is("problem", "nrows", p.nrows,
              "the exact search serves 1 to " + std::to_string(kMaxExactRows) + " rows");
  }
  if (p.ncols < 0) return is("problem", "ncols", p.ncols, "it must be 0 or more");
  if (p.keepWithin < 0 || p.keepWithin > kMaxKeepWithin) {
    return is("problem", "keepWithin", p.keepWithin,
              "it must be 0 to " + std::to_string(kMaxKeepWithin));
  }
  // Every row string takes at least 8 bytes (its length and its padded
  // terminator) and holds no more characters than the message has bytes.
  if (8LL * p.nrows > bytes || p.ncols > bytes) {
    return "problem message: " + std::to_string(p.nrows) + " rows of " + std::to_string(p.ncols) +
           " columns announced, but the message holds " + std::to_string(bytes) + " bytes";
  }
  std::vector<char> buffer = stringBuffer(bytes);
  p.rows.reserve(static_cast<std::size_t>(p.nrows));
  for (int r = 0; r < p.nrows; ++r) {
    if (!unpackString(buffer)) {
      return "problem message: row " + std::to_string(r + 1) + " of " + std::to_string(p.nrows) +
             " is missing";
    }
    const std::size_t len = std::strlen(buffer.data());
    if (len != static_cast<std::size_t>(p.ncols)) {
      return "problem message: row " + std::to_string(r + 1) + " has " + std::to_string(len) +
             " characters, not ncols " + std::to_string(p.ncols);
    }
    p.rows.emplace_back(buffer.data(), len);
    const std::string bad = rowCharacterProblem(p.rows.back(), r);
    if (!bad.empty()) return bad;
  }
  if (!nothingFollows()) return "problem message: data follows the last row";
  return {};
}

// Checks the byte count against its range and the message's size only: the
// worker reads the bytes with brenvik::parseUnit and the problem's nrows.
inline std::string unpackExactUnit(ExactUnitOrder &u) {
  using namespace exact_detail;
  const QuietPvmErrors quiet;  // the text returned names the fault
  const int bytes = receivedBytes();
  std::array<int, 4> head{};
  if (const char *missing = unpackHead(head, {"unitId", "problemId", "bound", "byteCount"})) {
    return std::string("unit message: cannot unpack ") + missing;
  }
  u = ExactUnitOrder{head[0], head[1], head[2], {}};
  const int count = head[3];
  if (u.unitId < 0) return is("unit", "unitId", u.unitId, "ids are 0 or more");
  if (u.problemId < 0) return is("unit", "problemId", u.problemId, "ids are 0 or more");
  if (u.bound < -1) return is("unit", "bound", u.bound, "it must be a score, or -1");
  if (count < 1 || count > kMaxUnitBytes) {
    return is("unit", "byteCount", count,
              "a unit takes 1 to " + std::to_string(kMaxUnitBytes) + " bytes");
  }
  if (count > bytes - 16) {
    return "unit message: byteCount " + std::to_string(count) + " exceeds what the message (" +
           std::to_string(bytes) + " bytes) holds";
  }
  u.bytes.resize(static_cast<std::size_t>(count));
  if (pvm_upkbyte(reinterpret_cast<char *>(u.bytes.data()), count, 1) < 0) {
    return "unit message: cannot unpack its " + std::to_string(count) + " unit bytes";
  }
  if (!nothingFollows()) return "unit message: data follows the unit bytes";
  return {};
}

inline std::string unpackExactBound(ExactBound &b) {
  using namespace exact_detail;
  const QuietPvmErrors quiet;  // the text returned names the fault
  std::array<int, 2> head{};
  if (const char *missing = unpackHead(head, {"problemId", "score"})) {
    return std::string("bound message: cannot unpack ") + missing;
  }
  b = ExactBound{head[0], head[1]};
  if (b.problemId < 0) return is("bound", "problemId", b.problemId, "ids are 0 or more");
  if (b.score < 0) return is("bound", "score", b.score, "it must be 0 or more");
  if (!nothingFollows()) return "bound message: data follows the score";
  return {};
}

// `nrows` is the row count of the answer's problem (the parent knows it from
// the unit it sent): every kept history must be a complete history of it.
inline std::string unpackExactAnswer(ExactAnswer &a, int nrows) {
  using namespace exact_detail;
  const QuietPvmErrors quiet;  // the text returned names the fault
  const int bytes = receivedBytes();
  if (nrows < 1 || nrows > kMaxExactRows) {
    return "answer message: read for " + std::to_string(nrows) +
           " rows; the exact search serves 1 to " + std::to_string(kMaxExactRows);
  }
  std::array<int, 4> head{};
  if (const char *missing = unpackHead(head, {"unitId", "problemId", "finished", "best"})) {
    return std::string("answer message: cannot unpack ") + missing;
  }
  a = ExactAnswer{head[0], head[1], {}};
  UnitResult &r = a.result;
  if (head[2] != 0 && head[2] != 1) return is("answer", "finished", head[2], "it must be 0 or 1");
  r.finished = head[2] == 1;
  r.best = head[3];
  if (r.best < -1) return is("answer", "best", r.best, "it must be a score, or -1");
  if (!unpackCount(r.explored)) return "answer message: cannot unpack explored";
  if (!unpackCount(r.completeTrees)) return "answer message: cannot unpack completeTrees";
  if (r.explored < 0) return is("answer", "explored", r.explored, "it must be 0 or more");
  if (r.completeTrees < 0) {
    return is("answer", "completeTrees", r.completeTrees, "it must be 0 or more");
  }
  int kept = 0;
  if (pvm_upkint(&kept, 1, 1) < 0) return "answer message: cannot unpack keptCount";
  // Every kept tree takes at least 8 bytes: its score and its reduction count.
  if (kept < 0 || 8LL * kept > bytes) {
    return "answer message: keptCount is " + std::to_string(kept) + "; the message holds " +
           std::to_string(bytes) + " bytes";
  }
  r.kept.reserve(static_cast<std::size_t>(kept));
  std::array<std::uint8_t, kReductionBytes * kMaxExactRows> buffer{};
  for (int t = 0; t < kept; ++t) {
    int pair[2] = {};
    if (pvm_upkint(pair, 2, 1) < 0) {
      return "answer message: tree " + std::to_string(t + 1) + " of " + std::to_string(kept) +
             " is missing";
    }
    if (pair[0] < 0) {
      return "answer message: tree " + std::to_string(t + 1) + " has score " +
             std::to_string(pair[0]);
    }
    const int count = pair[1];
    if (count < 0 || count > nrows - 1) {
      return "answer message: tree " + std::to_string(t + 1) + " has " + std::to_string(count) +
             " reductions; a history of " + std::to_string(nrows) + " rows has at most " +
             std::to_string(nrows - 1);
    }
    const int byteCount = static_cast<int>(kReductionBytes) * count;
    if (count > 0 && pvm_upkbyte(reinterpret_cast<char *>(buffer.data()), byteCount, 1) < 0) {
      return "answer message: the reductions of tree " + std::to_string(t + 1) + " are missing";
    }
    ScoredHistory h{
        pair[0], readReductionBytes(buffer.data(), static_cast<std::size_t>(count)), {}};
    const std::string bad = historyProblem(h.reductions, nrows, t);
    if (!bad.empty()) return bad;
    r.kept.push_back(std::move(h));
  }
  if (!nothingFollows()) return "answer message: data follows the last tree";
  return {};
}

inline std::string unpackExactRefusal(int &unitId, std::string &text) {
  using namespace exact_detail;
  const QuietPvmErrors quiet;  // the text returned names the fault
  const int bytes = receivedBytes();
  if (pvm_upkint(&unitId, 1, 1) < 0) return "refusal message: cannot unpack unitId";
  if (unitId < -1) return is("refusal", "unitId", unitId, "it must be an id, or -1");
  std::vector<char> buffer = stringBuffer(bytes);
  if (!unpackString(buffer)) return "refusal message: its text is missing";
  text = buffer.data();
  if (!nothingFollows()) return "refusal message: data follows the text";
  return {};
}

}  // namespace brenvik::protocol

#endif
