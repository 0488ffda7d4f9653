/*
 * Recognises FASTA by its first visible character, and tries the other layouts one after another
 * on the same lines. The first attempt without a failure ends the search; otherwise the
 * best-ranked failure is returned.
 */
#include "driver/input/format_detection.h"

#include <optional>
#include <tuple>
#include <utility>

#include "driver/input/native_reader.h"
#include "driver/input/phylip_reader.h"
#include "driver/input/text_lines.h"

namespace brenvik::driver::input {

bool startsFasta(std::string_view text) {
  text = trim(text);
  return !text.empty() && (text.front() == '>' || text.front() == ';');
}

Reading readAfterHeader(const Lines &lines, std::size_t begin, std::size_t end, int n,
                        long long length, const ReadOptions &options, Format format) {
  std::optional<Reading> best;
  auto consider = [&](Reading rd, Format layout) -> bool {
    rd.format = layout;
    if (!rd.failure) {
      best = std::move(rd);
      return true;
    }
    // Compared left to right, so more complete rows outweigh a later line: (false, 3, 12) beats
    // (false, 2, 40). Only failed readings get here, so failure is set on both sides.
    const auto rank = [](const Reading &x) {
      return std::make_tuple(x.atEnd, x.completeRows(), x.failure->line);
    };
    // Strictly greater: on a tie the layout tried earlier keeps its message.
    if (!best || rank(rd) > rank(*best)) {
      best = std::move(rd);
    }
    return false;
  };
  if (format != Format::Phylip &&
      consider(readNative(lines, begin, end, n, length, options, false), Format::Native))
    return *best;
  if (format != Format::Native) {
    for (bool relaxed : {true, false}) {
      if (consider(readInterleaved(lines, begin, end, n, length, options, relaxed),
                   Format::Phylip)) {
        return *best;
      }
    }
    for (bool relaxed : {true, false}) {
      if (consider(readSequential(lines, begin, end, n, length, options, relaxed),
                   Format::Phylip)) {
        return *best;
      }
    }
  }
  // Holds a value for any format, since Native and Phylip each skip only the other's attempts.
  return *best;
}

}  // namespace brenvik::driver::input
