#include "driver/alignment_input/format_detection.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "driver/alignment_input/clustal.h"
#include "driver/alignment_input/native_reader.h"
#include "driver/alignment_input/nexus.h"
#include "driver/alignment_input/phylip_reader.h"
#include "driver/alignment_input/text_lines.h"

namespace brenvik::driver::input {

namespace {

// One layout's reading, with what messages and --format call the layout.
struct LayoutReading {
  std::string layout;      // "the native layout", ...
  std::string formatName;  // the --format value that picks it alone
  Reading reading;
};

// The first row whose name was made up (blank in the input), if any.
std::optional<std::size_t> madeUpName(const Reading &rd) {
  for (std::size_t r = 0; r < rd.named.size(); ++r) {
    if (!rd.named[r]) return r;
  }
  return std::nullopt;
}

bool sameAlignment(const Reading &a, const Reading &b) {
  return a.names == b.names && a.rows == b.rows;
}

// The common length of n rows read as PHYLIP interleaved with relaxed names
// and any number of columns, when every row has it.
std::optional<long long> interleavedLength(const Lines &lines, std::size_t begin, long long n) {
  std::vector<long long> lengths(static_cast<std::size_t>(n), 0);
  std::size_t j = 0;
  for (std::size_t i = begin; i < lines.size(); ++i) {
    std::string_view text = lines[i].text;
    if (isBlank(text)) continue;
    const std::size_t row = j % lengths.size();
    if (j++ < lengths.size()) {
      if (isSpace(text.front())) return std::nullopt;
      text = firstWord(text).second;
    }
    for (char c : text) lengths[row] += isSpace(c) ? 0 : 1;
  }
  if (j == 0 || j % lengths.size() != 0 || lengths[0] == 0) return std::nullopt;
  for (long long k : lengths) {
    if (k != lengths[0]) return std::nullopt;
  }
  return lengths[0];
}

// The characters of a sequence on `text`, blanks left out.
long long sequenceCharacters(std::string_view text) {
  long long n = 0;
  for (char c : text) n += isSpace(c) ? 0 : 1;
  return n;
}

// The characters of the row on `rowLines` (its name line first), its name
// taken as the first word.
long long rowCharacters(const Lines &lines, const std::vector<std::size_t> &rowLines) {
  long long n = sequenceCharacters(firstWord(lines[rowLines.front()].text).second);
  for (std::size_t k = 1; k < rowLines.size(); ++k)
    n += sequenceCharacters(lines[rowLines[k]].text);
  return n;
}

// The row of `rowLines` (indices into lines, its name line first) whose name
// holds a space: `length` columns when the name is its first two words and
// not when it is its first word alone.
std::optional<Problem> spacedRow(const Lines &lines, const std::vector<std::size_t> &rowLines,
                                 long long length) {
  const Line &top = lines[rowLines.front()];
  long long rest = 0;
  for (std::size_t k = 1; k < rowLines.size(); ++k)
    rest += sequenceCharacters(lines[rowLines[k]].text);
  const auto [name, afterName] = firstWord(top.text);
  const auto [second, afterSecond] = firstWord(afterName);
  if (second.empty() || sequenceCharacters(afterName) + rest == length ||
      sequenceCharacters(afterSecond) + rest != length) {
    return std::nullopt;
  }
  const auto spacedEnd = static_cast<std::size_t>(second.data() + second.size() - top.text.data());
  const std::string_view spaced = top.text.substr(0, spacedEnd);
  const std::string joined = std::string(name) + "_" + std::string(second);
  return Problem{top.number,
                 "the name " + quoted(spaced) +
                     " holds a space: a relaxed PHYLIP name ends at the first blank, so " +
                     quoted(second) + " was read as sequence; write the name without spaces (" +
                     joined + "), or give every name exactly 10 characters (strict PHYLIP)"};
}

}  // namespace

bool startsFasta(std::string_view text) {
  text = trim(text);
  return !text.empty() && (text.front() == '>' || text.front() == ';');
}

bool isPhylip(Format format) {
  return format == Format::Phylip || format == Format::PhylipInterleaved ||
         format == Format::PhylipSequential;
}

Format formatNamedByContent(std::string_view text, std::string_view firstLine) {
  if (startsFasta(firstLine)) return Format::Fasta;
  if (looksLikeNexus(text)) return Format::Nexus;
  if (looksLikeClustal(text)) return Format::Clustal;
  return Format::Auto;
}

Reading readAfterHeader(const Lines &lines, std::size_t begin, std::size_t end, int n,
                        long long length, const ReadOptions &options, Format format,
                        bool madeUpNames) {
  std::vector<LayoutReading> fits;
  std::optional<Reading> best;  // the failure to report when nothing fits
  auto consider = [&](Format layoutFormat, Reading rd) {
    if (!rd.failure) {
      rd.format = layoutFormat;
      // "the native layout", "PHYLIP interleaved": a name read as a phrase.
      const std::string title = formatTitle(layoutFormat);
      fits.push_back({layoutFormat == Format::Native ? "the " + title : title,
                      formatValue(layoutFormat), std::move(rd)});
      return true;
    }
    const auto rank = [](const Reading &x) {
      return std::make_tuple(x.atEnd, x.completeRows(), x.failure->line);
    };
    if (!best || rank(rd) > rank(*best)) best = std::move(rd);
    return false;
  };
  const bool any = format == Format::Auto;
  if (any || format == Format::Native) {
    consider(Format::Native, readNative(lines, begin, end, n, length, options, false));
  }
  if (any || format == Format::Phylip || format == Format::PhylipInterleaved) {
    for (bool relaxed : {true, false}) {
      if (consider(Format::PhylipInterleaved,
                   readInterleaved(lines, begin, end, n, length, options, relaxed))) {
        break;
      }
    }
  }
  if (any || format == Format::Phylip || format == Format::PhylipSequential) {
    for (bool relaxed : {true, false}) {
      if (consider(Format::PhylipSequential,
                   readSequential(lines, begin, end, n, length, options, relaxed))) {
        break;
      }
    }
  }

  // Made-up names: the native layout's own rule when it is asked for, a last
  // resort where allowed, else no fit.
  if (format != Format::Native) {
    const bool someWritten = std::any_of(fits.begin(), fits.end(), [](const LayoutReading &f) {
      return !madeUpName(f.reading).has_value();
    });
    for (auto it = fits.begin(); it != fits.end();) {
      const auto row = madeUpName(it->reading);
      if (!row || (madeUpNames && !someWritten)) {
        ++it;
        continue;
      }
      Reading &rd = it->reading;
      rd.fails(rd.nameLine[*row], "sequence " + std::to_string(*row + 1) +
                                      " has a blank name field; read as the native layout its name "
                                      "would be made up (add --format native to read it so)");
      rd.atEnd = true;
      const Format layoutFormat = rd.format;
      consider(layoutFormat, std::move(rd));
      it = fits.erase(it);
    }
  }
  if (fits.empty()) return std::move(*best);

  const bool someClean = std::any_of(fits.begin(), fits.end(),
                                     [](const LayoutReading &f) { return !f.reading.badChar; });
  if (someClean) {
    fits.erase(std::remove_if(fits.begin(), fits.end(),
                              [](const LayoutReading &f) { return f.reading.badChar.has_value(); }),
               fits.end());
  } else {
    // Every layout meets a character it refuses, so the file is refused for
    // that whichever it is: name the character, and --unknown-as-gap when one
    // layout needs no more than that.
    const auto onlyUnknown = std::find_if(fits.begin(), fits.end(), [](const LayoutReading &f) {
      return f.reading.badChar->message.find(kUnknownAsGapOption) != std::string::npos;
    });
    return std::move((onlyUnknown != fits.end() ? *onlyUnknown : fits.front()).reading);
  }
  for (std::size_t k = 1; k < fits.size(); ++k) {
    if (sameAlignment(fits[0].reading, fits[k].reading)) continue;
    Reading ambiguous = std::move(fits[0].reading);
    ambiguous.fails(0, std::string("the file reads as ") + fits[0].layout + " and as " +
                           fits[k].layout + ", with different alignments; say which it is with " +
                           "--format " + fits[0].formatName + " or --format " + fits[k].formatName);
    return ambiguous;
  }
  return std::move(fits[0].reading);
}

std::optional<Problem> headerMismatch(const Lines &lines, std::size_t first, const Header &header) {
  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    const auto again = parseHeader(lines[i].text, true);
    if (again && again->rows == header.rows && again->cols == header.cols) {
      return Problem{lines[i].number,
                     "a second header line: the file holds several replicate alignments (as "
                     "seqboot writes them); give it with --replicates, and the alignment itself "
                     "as ALIGNMENT"};
    }
  }
  // The sequences of the first block: up to its first blank line, or every
  // line when there is none.
  long long rows = 0;
  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    if (!isBlank(lines[i].text)) {
      ++rows;
    } else if (rows > 0) {
      break;
    }
  }
  const int top = lines[first].number;
  if (rows >= 2 && rows != header.rows) {
    if (const auto length = interleavedLength(lines, first + 1, rows)) {
      return Problem{top, "the header announces " + counted(header.rows, "sequence") +
                              ", but the file has " + std::to_string(rows) + " (of " +
                              counted(*length, "column") +
                              " each); the header's counts must match the file"};
    }
  }
  const auto length = interleavedLength(lines, first + 1, header.rows);
  if (length && *length != header.cols) {
    return Problem{top, "the header announces " + counted(header.cols, "column") +
                            ", but each of the " + std::to_string(header.rows) + " sequences has " +
                            std::to_string(*length) + "; the header's counts must match the file"};
  }
  return std::nullopt;
}

std::optional<Problem> nameWithSpace(const Lines &lines, std::size_t first, const Header &header) {
  std::vector<std::size_t> data;
  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    if (!isBlank(lines[i].text)) data.push_back(i);
  }
  const auto n = static_cast<std::size_t>(header.rows);
  if (data.empty() || data.size() % n != 0) return std::nullopt;
  const std::size_t perRow = data.size() / n;
  for (bool interleaved : {true, false}) {
    // One spaced name explains the failure only when every other row of the
    // layout reads whole with its name taken as its first word.
    std::optional<Problem> found;
    bool othersFit = true;
    for (std::size_t r = 0; r < n && othersFit; ++r) {
      std::vector<std::size_t> rowLines;
      for (std::size_t k = 0; k < perRow; ++k) {
        rowLines.push_back(data[interleaved ? k * n + r : r * perRow + k]);
      }
      if (isSpace(lines[rowLines.front()].text.front())) {
        othersFit = false;
      } else if (auto problem = spacedRow(lines, rowLines, header.cols)) {
        if (!found) found = problem;
      } else {
        othersFit = rowCharacters(lines, rowLines) == header.cols;
      }
    }
    if (found && othersFit) return found;
  }
  return std::nullopt;
}

}  // namespace brenvik::driver::input
