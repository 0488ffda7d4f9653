// The one file that speaks to NCL. Its headers need C++17 with clang (they
// do not compile as C++20 there), so this file includes nothing else of ours
// that needs more (see the CMake list).
#include "driver/alignment_input/nexus.h"

#include <ncl/ncl.h>

#include <cctype>
#include <cstdio>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>

#include "driver/alignment_input/alignment.h"  // InputError, kMaxAlignmentRows

namespace brenvik::driver {

namespace {

// NCL's reader, silent: its status lines ("storing read block: DATA") would
// go to standard output, and its warnings to standard error. What NCL takes
// for probably wrong still raises an exception.
class QuietNexusReader : public PublicNexusReader {
 public:
  QuietNexusReader()
      : PublicNexusReader(NEXUS_TAXA_BLOCK_BIT | NEXUS_CHARACTERS_BLOCK_BIT,
                          NxsReader::IGNORE_WARNINGS) {}
  ~QuietNexusReader() override { DeleteBlocksFromFactories(); }
  void statusMessage(const std::string &) const override {}
};

// NCL's message on one line: line ends become "; ", control bytes \xNN, and
// the closing full stop goes (ours follow the source and line).
std::string oneLine(const std::string &message) {
  std::string out;
  for (char c : message) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r') {
      if (!out.empty() && out.back() != ' ') out += out.back() == ':' ? " " : "; ";
    } else if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ';' || out.back() == '.'))
    out.pop_back();
  return out.empty() ? "the NEXUS reader refused the file without saying why" : out;
}

[[noreturn]] void fail(const std::string &source, long line, const std::string &problem) {
  std::string text = source + ":";
  if (line > 0) text += std::to_string(line) + ":";
  throw InputError(text + " " + problem);
}

const char *datatypeName(NxsCharactersBlock::DataTypesEnum type) {
  switch (type) {
    case NxsCharactersBlock::standard:
      return "standard";
    case NxsCharactersBlock::dna:
      return "DNA";
    case NxsCharactersBlock::rna:
      return "RNA";
    case NxsCharactersBlock::nucleotide:
      return "nucleotide";
    case NxsCharactersBlock::protein:
      return "protein";
    case NxsCharactersBlock::continuous:
      return "continuous";
    case NxsCharactersBlock::codon:
      return "codon";
    case NxsCharactersBlock::mixed:
      return "mixed";
  }
  return "unknown";
}

// The one DATA or CHARACTERS block of the file, with its taxa.
std::pair<NxsTaxaBlock *, NxsCharactersBlock *> onlyCharactersBlock(QuietNexusReader &reader,
                                                                    const std::string &source) {
  std::pair<NxsTaxaBlock *, NxsCharactersBlock *> found{nullptr, nullptr};
  unsigned count = 0;
  for (unsigned t = 0; t < reader.GetNumTaxaBlocks(); ++t) {
    NxsTaxaBlock *taxa = reader.GetTaxaBlock(t);
    const unsigned here = reader.GetNumCharactersBlocks(taxa);
    if (here > 0 && count == 0) found = {taxa, reader.GetCharactersBlock(taxa, 0)};
    count += here;
  }
  if (count == 0) fail(source, 0, "the NEXUS file has no DATA or CHARACTERS block");
  if (count > 1) {
    fail(source, 0,
         "the NEXUS file has " + std::to_string(count) +
             " DATA or CHARACTERS blocks; brenvik reads a file with one alignment");
  }
  return found;
}

// One cell as a character of the row: one of `bases` (the four states in
// NCL's order: ACGT, or ACGU for RNA, whose U the common reading counts and
// takes as T), '-', '?', or the IUPAC code of its set of states (an uncertain
// {CT} and a polymorphic (CT) alike: Y).
char cellCharacter(const NxsDiscreteDatatypeMapper &mapper, NxsDiscreteStateCell code,
                   const char *bases) {
  if (code == NXS_GAP_STATE_CODE) return '-';
  if (code == NXS_MISSING_CODE) return '?';
  if (code >= 0 && code < 4) return bases[code];
  // Bit s of `mask` for state s (A C G T = 0 1 2 3).
  unsigned mask = 0;
  for (const NxsDiscreteStateCell state : mapper.GetStateSetForCode(code)) {
    if (state >= 0 && state < 4) mask |= 1U << state;
  }
  return "?ACMGRSVTWYHKDBN"[mask];
}

RawRows rowsOf(NxsTaxaBlock &taxa, NxsCharactersBlock &block, const std::string &source) {
  const auto type = block.GetDataType();
  if (type == NxsCharactersBlock::protein) {
    fail(source, 0,
         "the NEXUS matrix holds protein data (FORMAT DATATYPE=PROTEIN); brenvik scores DNA");
  }
  if (type != NxsCharactersBlock::dna && type != NxsCharactersBlock::nucleotide &&
      type != NxsCharactersBlock::rna) {
    fail(source, 0,
         std::string("the NEXUS matrix holds ") + datatypeName(type) +
             " data; brenvik reads DNA or RNA (FORMAT DATATYPE=DNA)");
  }
  const char *bases = type == NxsCharactersBlock::rna ? "ACGU" : "ACGT";
  RawRows raw;
  const unsigned ntax = taxa.GetNumTaxonLabels();
  const unsigned nchar = block.GetNumChar();
  for (unsigned t = 0; t < ntax; ++t) {
    const std::string name = taxa.GetTaxonLabel(t);
    if (!block.TaxonIndHasData(t))
      fail(source, 0, "taxon \"" + oneLine(name) + "\" has no row in the NEXUS matrix");
    const NxsDiscreteStateRow &cells = block.GetDiscreteMatrixRow(t);
    std::string row;
    row.reserve(nchar);
    for (unsigned c = 0; c < nchar && c < cells.size(); ++c) {
      row += cellCharacter(block.GetDatatypeMapperForCharRef(c), cells[c], bases);
    }
    raw.names.push_back(name);
    raw.nameLines.push_back(0);
    raw.pieces.push_back({t, 0, std::move(row)});
  }
  return raw;
}

// Whether a word starts at text[i]: `word` (lower case) in any case, not
// preceded by a letter or digit. What may follow is the caller's to check.
bool wordAt(std::string_view text, std::size_t i, std::string_view word) {
  if (text.size() - i < word.size()) return false;
  if (i > 0 && std::isalnum(static_cast<unsigned char>(text[i - 1])) != 0) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    const char c = text[i + k];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[k]) return false;
  }
  return true;
}

// NCL sizes its tables from NTAX and NCHAR before it reads the matrix, so a
// file that announces billions would exhaust memory before any error. Counts
// that no alignment of this file could have are refused first: more taxa
// than the search takes, or more characters than the file has bytes.
void checkDimensions(std::string_view text, const std::string &source) {
  // What NCL passes over between the word, '=' and the count: any control
  // byte or blank, and bracketed comments. NCL nests comments, but the byte
  // right after a comment's opening '[' never opens another ("[[a] b] 3"
  // ends the comment before b; "[a[b] c] 3" reads 3). A count is checked
  // as NCL reads it and as plainly nested comments would have it, so that
  // neither reading can slip past.
  auto skipGap = [&text](std::size_t j, bool asTheLibrary) {
    for (;;) {
      while (j < text.size() && static_cast<unsigned char>(text[j]) <= ' ') ++j;
      if (j == text.size() || text[j] != '[') return j;
      ++j;
      if (asTheLibrary && j < text.size() && text[j] != ']') ++j;
      for (int depth = 1; j < text.size() && depth > 0; ++j) {
        depth += text[j] == '[' ? 1 : text[j] == ']' ? -1 : 0;
      }
    }
  };
  struct Limit {
    std::string_view word;
    unsigned long long most;
    std::string what;
  };
  const Limit limits[] = {
      {"ntax", static_cast<unsigned long long>(kMaxAlignmentRows),
       "taxa; an alignment has 2 to " + std::to_string(kMaxAlignmentRows)},
      {"nchar", text.size(), "characters, more than the file holds"},
  };
  long line = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') ++line;
    for (const Limit &limit : limits) {
      if (!wordAt(text, i, limit.word)) continue;
      for (const bool asTheLibrary : {true, false}) {
        std::size_t j = skipGap(i + limit.word.size(), asTheLibrary);
        if (j == text.size() || text[j] != '=') continue;
        j = skipGap(j + 1, asTheLibrary);
        unsigned long long value = 0;
        bool digits = false, huge = false;
        for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
          digits = true;
          if (value > std::numeric_limits<unsigned long long>::max() / 10 - 1) huge = true;
          if (!huge) value = value * 10 + static_cast<unsigned>(text[j] - '0');
        }
        if (digits && (huge || value > limit.most)) {
          fail(source, line,
               std::string(limit.word == "ntax" ? "NTAX" : "NCHAR") + " announces " +
                   (huge ? std::string("too many") : std::to_string(value)) + " " + limit.what);
        }
      }
    }
  }
}

// NCL looks up the MISSING, GAP and MATCHCHAR symbols of a FORMAT command in
// a table indexed by the char, and asserts (ending the process) on a byte
// outside ASCII. Such a symbol is refused first.
void checkFormatSymbols(std::string_view text, const std::string &source) {
  auto isBlankChar = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  static constexpr std::string_view kWords[] = {"missing", "gap", "matchchar"};
  long line = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') ++line;
    for (std::string_view word : kWords) {
      if (!wordAt(text, i, word)) continue;
      std::size_t j = i + word.size();
      while (j < text.size() && isBlankChar(text[j])) ++j;
      if (j == text.size() || text[j] != '=') continue;
      ++j;
      while (j < text.size() && isBlankChar(text[j])) ++j;
      if (j < text.size() && text[j] == '\'') ++j;
      if (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x80) {
        std::string upper;
        for (char c : word) upper += static_cast<char>(c - 'a' + 'A');
        fail(source, line, upper + " names a symbol outside ASCII; NEXUS symbols are ASCII");
      }
    }
  }
}

// NCL ends the process (a plain assert, which the handler below does not
// reach) on an empty comment "[]" inside a state set "( ... )" of a MATRIX.
// Such a comment is refused first. The scan follows NCL's reading: quoted
// words ('' for a quote) and comments (nested) are passed over, and a MATRIX
// command ends at a ';' outside every state set.
void checkStateSetComments(std::string_view text, const std::string &source) {
  static constexpr std::string_view kMatrix = "matrix";
  long line = 1;
  bool inMatrix = false;
  int depth = 0;  // open state sets
  // From the opening quote at i, the closing one ('' inside is a quote).
  auto passQuoted = [&](std::size_t i) {
    for (++i; i < text.size(); ++i) {
      if (text[i] == '\n') ++line;
      if (text[i] != '\'') continue;
      if (i + 1 == text.size() || text[i + 1] != '\'') return i;
      ++i;
    }
    return i;
  };
  // From the '[' at i, the ']' that closes it (comments nest).
  auto passComment = [&](std::size_t i) {
    for (int level = 0; i < text.size(); ++i) {
      if (text[i] == '\n') ++line;
      level += text[i] == '[' ? 1 : text[i] == ']' ? -1 : 0;
      if (level == 0) return i;
    }
    return i;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
    } else if (c == '\'') {
      i = passQuoted(i);
    } else if (c == '[') {
      if (inMatrix && depth > 0 && i + 1 < text.size() && text[i + 1] == ']') {
        fail(source, line,
             "an empty comment \"[]\" inside a state set \"( )\" of the MATRIX, which the "
             "NEXUS library cannot read; remove the comment");
      }
      i = passComment(i);
    } else if (inMatrix) {
      depth += c == '(' ? 1 : c == ')' && depth > 0 ? -1 : 0;
      inMatrix = !(c == ';' && depth == 0);
    } else if (wordAt(text, i, kMatrix)) {
      const std::size_t after = i + kMatrix.size();
      if (after == text.size() || std::isalnum(static_cast<unsigned char>(text[after])) == 0) {
        inMatrix = true;
        depth = 0;
        i = after - 1;
      }
    }
  }
}

}  // namespace

bool looksLikeNexus(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t b = 0;
  while (b < text.size() &&
         (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n'))
    ++b;
  static constexpr std::string_view kMark = "#nexus";
  if (text.size() - b < kMark.size()) return false;
  for (std::size_t i = 0; i < kMark.size(); ++i) {
    char c = text[b + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kMark[i]) return false;
  }
  const std::size_t after = b + kMark.size();
  return after == text.size() || text[after] == ' ' || text[after] == '\t' || text[after] == '\r' ||
         text[after] == '\n';
}

}  // namespace brenvik::driver

// NCL ends the process when one of its own checks fails, and some malformed
// files reach one (a state set left open at the end of a matrix). This
// definition takes the place of the library's, which NCL calls through the
// dynamic linker, so that such a file is refused like any other malformed one.
void ncl_assertion_failed(char const *expr, char const *function, char const *file, long line) {
  (void)expr;
  (void)file;
  (void)line;
  throw std::runtime_error(
      std::string("the NEXUS library stopped at a case it does not handle (a check in ") +
      (function != nullptr ? function : "it") +
      " failed); look for a state set or a MATRIX that is not closed");
}

namespace brenvik::driver {

RawRows readNexusRows(std::string_view text, const std::string &source) {
  if (!looksLikeNexus(text)) fail(source, 1, "expected \"#NEXUS\" at the start of a NEXUS file");
  checkDimensions(text, source);
  checkFormatSymbols(text, source);
  checkStateSetComments(text, source);
  QuietNexusReader reader;
  try {
    reader.ReadStringAsNexusContent(std::string(text));
    auto [taxa, block] = onlyCharactersBlock(reader, source);
    return rowsOf(*taxa, *block, source);
  } catch (const NxsException &e) {
    fail(source, e.line, oneLine(e.msg));
  } catch (const InputError &) {
    throw;
  } catch (const std::exception &e) {
    // NCL signals some problems with standard exceptions.
    fail(source, 0, "the NEXUS file cannot be read: " + oneLine(e.what()));
  }
}

}  // namespace brenvik::driver
