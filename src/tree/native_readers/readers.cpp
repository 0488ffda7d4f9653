// The alignment and replicate file readers.
//
// Both files share one layout: a header line "<sequences> <columns> ...", then
// blocks of one row line per sequence separated by exactly one ignored line.
// A row line's first 11 characters (a 10-character name and one blank, say)
// are skipped; from the twelfth on, every character but the space is appended
// to the row. A replicate file holds several alignments one after another,
// each made of as many blocks as it takes for its row 0 to hold exactly
// <columns> characters, each block followed by one ignored line (so that the
// header line of a later replicate, where there is one, is skipped).
//
// Nothing here trusts the file: a file that cannot be opened, a bad header, a
// row that would overflow, a row left short, an end of file in the middle of
// a replicate: each ends the process with one line naming the file, the line
// and the problem. The loops only go round while they consume characters, so
// no file makes them run for ever.
#include "tree/native_readers/readers.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tree/model/failure.h"
#include "tree/tree.h"

namespace brenvik::input {

namespace {

// Characters skipped at the start of every row line: positions 0 to 10.
constexpr int kSkippedField = 11;

[[noreturn]] void refuse(const char *format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  brenvik::endWithMessage(text.c_str());
}

template <typename T>
T *copyToMalloc(const std::vector<T> &v) {
  T *p = static_cast<T *>(std::malloc(sizeof(T) * (v.empty() ? 1 : v.size())));
  if (p == nullptr) brenvik::endWithAllocFailure();
  if (!v.empty()) std::memcpy(p, v.data(), sizeof(T) * v.size());
  return p;
}

// One row being read: a malloc'd zeroed buffer that always holds a terminated
// string. It grows with the characters that arrive, up to seqLength + 1
// bytes, so a header that announces long rows costs memory only as the file
// delivers their characters; a complete row sits in a buffer of exactly
// seqLength + 1 bytes.
struct Row {
  char *text = nullptr;
  int len = 0;
  long long cap = 0;  // bytes of `text`, the terminator included (up to INT_MAX + 1)
};

constexpr int kFirstRowBytes = 64;

// Makes room for one more character in `row`, which may hold `max`.
void growRow(Row &row, int max) {
  const long long wanted = std::min<long long>(std::max<long long>(2LL * row.cap, kFirstRowBytes),
                                               static_cast<long long>(max) + 1);
  void *p = std::realloc(row.text, static_cast<std::size_t>(wanted));
  if (p == nullptr) brenvik::endWithAllocFailure();
  row.text = static_cast<char *>(p);
  std::memset(row.text + row.cap, 0, static_cast<std::size_t>(wanted - row.cap));
  row.cap = wanted;
}

// The rows of one alignment being read. They are released here unless they
// have been handed over, so that a failure which unwinds through a reader
// (a failure handler that throws) leaves nothing behind.
class RowSet {
 public:
  explicit RowSet(int seqLength) : seqLength_(seqLength) {}
  ~RowSet() {
    for (Row &r : rows_) std::free(r.text);
  }
  RowSet(const RowSet &) = delete;
  RowSet &operator=(const RowSet &) = delete;

  int size() const { return static_cast<int>(rows_.size()); }
  Row &operator[](int i) { return rows_[static_cast<std::size_t>(i)]; }

  // Adds an empty row.
  void add() {
    rows_.emplace_back();
    growRow(rows_.back(), seqLength_);
  }

  // Hands the rows over as a malloc'd array of row pointers.
  char **release() {
    std::vector<char *> texts;
    texts.reserve(rows_.size());
    for (const Row &r : rows_) texts.push_back(r.text);
    char **out = copyToMalloc(texts);
    rows_.clear();
    return out;
  }

 private:
  int seqLength_;
  std::vector<Row> rows_;
};

// Replicates read so far (each an array of nbSpecies rows), released here
// unless they have been handed over.
class SetList {
 public:
  explicit SetList(int nbSpecies) : nbSpecies_(nbSpecies) {}
  ~SetList() {
    for (char **set : sets_) releaseRows(set, nbSpecies_);
  }
  SetList(const SetList &) = delete;
  SetList &operator=(const SetList &) = delete;

  void add(RowSet &rows) {
    sets_.reserve(sets_.size() + 1);
    sets_.push_back(rows.release());
  }

  char ***release() {
    char ***out = copyToMalloc(sets_);
    sets_.clear();
    return out;
  }

 private:
  int nbSpecies_;
  std::vector<char **> sets_;
};

// Character reader over one stream, which counts lines and remembers whether
// a read has met the end of the stream. A carriage return right before a
// newline is taken as part of the line end.
class Reader {
 public:
  enum class RowLine { kRead, kAbsent, kOverflow };

  Reader(std::FILE *in, const char *source) : in_(in), source_(source) {}

  const char *source() const { return source_; }
  // The line of the next character to be read, from 1.
  int line() const { return line_; }
  // The last line that holds a character (for messages about the end).
  int lastLine() const { return atLineStart_ && line_ > 1 ? line_ - 1 : line_; }
  bool metEnd() const { return metEnd_; }

  // True when no character is left (counts as a read that meets the end).
  bool atEnd() {
    const int c = std::getc(in_);
    if (c == EOF) {
      metEnd_ = true;
      return true;
    }
    std::ungetc(c, in_);
    return false;
  }

  // Reads the two header integers as "%d %d" does: blanks and line ends may
  // precede each of them. Refuses a header that does not start so.
  void readHeader(int *first, int *second) {
    *first = readHeaderInt();
    *second = readHeaderInt();
  }

  // Consumes the rest of the current line, its line end included, whatever
  // its length.
  void skipLine() {
    int c;
    do {
      c = get();
    } while (c != '\n' && c != EOF);
  }

  // Reads one row line into `row`, which may hold `max` characters.
  // kAbsent: the stream had ended before the line (nothing read).
  // kOverflow: the line would take the row past `max` characters; reading
  // stops there.
  RowLine readRowLine(Row &row, int max) {
    int c = get();
    if (c == EOF) return RowLine::kAbsent;
    int pos = 0;
    while (c != '\n' && c != EOF) {
      if (c != ' ' && pos >= kSkippedField) {
        if (row.len >= max) return RowLine::kOverflow;
        if (row.len + 1LL >= row.cap) growRow(row, max);
        row.text[row.len++] = static_cast<char>(c);
      }
      c = get();
      ++pos;
    }
    return RowLine::kRead;
  }

 private:
  int get() {
    int c = std::getc(in_);
    if (c == EOF) {
      metEnd_ = true;
      return EOF;
    }
    if (c == '\r') {
      const int d = std::getc(in_);
      if (d == '\n') {
        c = '\n';
      } else if (d != EOF) {
        std::ungetc(d, in_);
      }
    }
    if (c == '\n') {
      ++line_;
      atLineStart_ = true;
    } else {
      atLineStart_ = false;
    }
    return c;
  }

  int peek() {
    const int c = std::getc(in_);
    if (c != EOF) std::ungetc(c, in_);
    return c;
  }

  static bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }

  int readHeaderInt() {
    while (isBlank(peek())) get();
    bool negative = false;
    int c = peek();
    if (c == '+' || c == '-') {
      negative = c == '-';
      get();
      c = peek();
    }
    if (c < '0' || c > '9') {
      refuse("Probl\xE8me: %s, ligne %d: l'en-t\xEAte ne commence pas par deux entiers\n", source_,
             c == EOF ? lastLine() : line_);
    }
    long long value = 0;
    while (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value > static_cast<long long>(INT_MAX) + 1) {
        refuse("Probl\xE8me: %s, ligne %d: nombre trop grand dans l'en-t\xEAte\n", source_, line_);
      }
      get();
      c = peek();
    }
    if (negative) value = -value;
    if (value > INT_MAX) {
      refuse("Probl\xE8me: %s, ligne %d: nombre trop grand dans l'en-t\xEAte\n", source_, line_);
    }
    return static_cast<int>(value);
  }

  std::FILE *in_;
  const char *source_;
  int line_ = 1;
  bool atLineStart_ = true;
  bool metEnd_ = false;
};

// Reads the header line whole and checks its counts.
void readCounts(Reader &reader, int *nbSpecies, int *seqLength, std::FILE *progress) {
  reader.readHeader(nbSpecies, seqLength);
  const int headerLine = reader.line();  // the line of the second number
  if (progress != nullptr) std::fprintf(progress, "n=%d, l=%d\n", *nbSpecies, *seqLength);
  if (*nbSpecies < 1) {
    refuse("Probl\xE8me: %s, ligne %d: nombre de s\xE9quences %d (il en faut au moins une)\n",
           reader.source(), headerLine, *nbSpecies);
  }
  if (*seqLength < 0) {
    refuse("Probl\xE8me: %s, ligne %d: nombre de colonnes %d n\xE9gatif\n", reader.source(),
           headerLine, *seqLength);
  }
  reader.skipLine();
}

}  // namespace

Alignment readAlignment(std::FILE *in, const char *source, std::FILE *progress) {
  Reader reader(in, source);
  Alignment out;
  readCounts(reader, &out.nbSpecies, &out.seqLength, progress);
  const int n = out.nbSpecies;
  const int l = out.seqLength;

  // Rows are made as their lines appear, and grow as their characters do, so
  // that a header announcing more or longer rows than the file holds is
  // refused before it costs memory.
  RowSet rows(l);
  bool firstBlock = true;
  do {
    if (!firstBlock) reader.skipLine();  // the separator line
    for (int i = 0; i < n; ++i) {
      if (firstBlock) {
        if (reader.atEnd()) {
          refuse("Probl\xE8me: %s, ligne %d: fin du fichier avant la ligne de la s\xE9quence %d\n",
                 source, reader.lastLine(), i);
        }
        rows.add();
      }
      const int line = reader.line();
      if (reader.readRowLine(rows[i], l) == Reader::RowLine::kOverflow) {
        refuse("Probl\xE8me: %s, ligne %d: la s\xE9quence %d re\xE7oit plus de %d caract\xE8res\n",
               source, line, i, l);
      }
      if (progress != nullptr) std::fprintf(progress, "chaine=%s;\n", rows[i].text);
    }
    firstBlock = false;
    // Only a read that has met the end of the file stops the blocks: when the
    // last row line ends with a newline, one more pass reads empty lines and
    // prints every row once more.
  } while (!reader.metEnd());

  for (int i = 0; i < n; ++i) {
    if (rows[i].len != l) {
      refuse(
          "Probl\xE8me: %s, ligne %d: fin du fichier, mais la s\xE9quence %d n'a que %d "
          "caract\xE8res sur %d\n",
          source, reader.lastLine(), i, rows[i].len, l);
    }
  }
  out.rows = rows.release();
  return out;
}

ReplicateSet readReplicates(std::FILE *in, const char *source, int nbsets) {
  if (nbsets < 1) {
    refuse("Probl\xE8me: %s: nombre de r\xE9plicats demand\xE9 %d (il en faut au moins un)\n",
           source, nbsets);
  }
  Reader reader(in, source);
  ReplicateSet out;
  readCounts(reader, &out.nbSpecies, &out.seqLength, nullptr);
  const int n = out.nbSpecies;
  const int l = out.seqLength;

  SetList sets(n);
  for (int r = 0; r < nbsets; ++r) {
    RowSet rows(l);
    int lastRowLine = 0;
    // Blocks until row 0 holds exactly l characters at the end of one. Row 0
    // cannot pass l (that is refused as an overflow), and every block must
    // consume at least one character per row line, so the loop ends.
    for (;;) {
      for (int k = 0; k < n; ++k) {
        if (reader.atEnd()) {
          refuse(
              "Probl\xE8me: %s, ligne %d: fin du fichier avant la fin du r\xE9plicat %d "
              "(%d r\xE9plicats attendus)\n",
              source, reader.lastLine(), r, nbsets);
        }
        if (k == rows.size()) rows.add();
        lastRowLine = reader.line();
        if (reader.readRowLine(rows[k], l) == Reader::RowLine::kOverflow) {
          refuse(
              "Probl\xE8me: %s, ligne %d: la s\xE9quence %d du r\xE9plicat %d re\xE7oit plus "
              "de %d caract\xE8res\n",
              source, lastRowLine, k, r, l);
        }
      }
      reader.skipLine();  // the separator line, or the next replicate's header
      if (rows[0].len == l) break;
    }
    for (int k = 1; k < n; ++k) {
      if (rows[k].len != l) {
        refuse(
            "Probl\xE8me: %s, ligne %d: le r\xE9plicat %d se termine ici, mais sa s\xE9quence "
            "%d n'a que %d caract\xE8res sur %d\n",
            source, lastRowLine, r, k, rows[k].len, l);
      }
    }
    sets.add(rows);
  }
  out.nbsets = nbsets;
  out.sets = sets.release();
  return out;
}

int currentReplicateIndex(int nbsets) { return nbsets >= 4 ? 3 : nbsets - 1; }

void releaseRows(char **rows, int nbSpecies) {
  if (rows == nullptr) return;
  for (int i = 0; i < nbSpecies; ++i) std::free(rows[i]);
  std::free(rows);
}

void releaseReplicates(char ***sets, int nbsets, int nbSpecies) {
  if (sets == nullptr) return;
  for (int r = 0; r < nbsets; ++r) releaseRows(sets[r], nbSpecies);
  std::free(sets);
}

}  // namespace brenvik::input

namespace {

// The file being read; closed when the reader is done, and also when a
// failure unwinds through it (a failure handler that throws).
struct FileCloser {
  void operator()(std::FILE *fp) const { std::fclose(fp); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

OpenFile openOrEnd(const char *file) {
  std::FILE *fp = std::fopen(file, "r");
  if (fp == nullptr) {
    const int err = errno;
    std::string text = std::string("Probl\xE8me: ") + file + ": impossible d'ouvrir le fichier (" +
                       std::strerror(err) + ")\n";
    brenvik::endWithMessage(text.c_str());
  }
  return OpenFile(fp);
}

}  // namespace

void loadData(const char *file) {
  OpenFile fp = openOrEnd(file);
  const brenvik::input::Alignment a = brenvik::input::readAlignment(fp.get(), file, stdout);
  fp.reset();
  nb_species = a.nbSpecies;
  seq_length = a.seqLength;
  data = a.rows;
}

void loadBootstrapData(const char *file, int nbsets) {
  OpenFile fp = openOrEnd(file);
  const brenvik::input::ReplicateSet s = brenvik::input::readReplicates(fp.get(), file, nbsets);
  fp.reset();
  nb_species = s.nbSpecies;
  seq_length = s.seqLength;
  bst_data = s.sets;
  // The current alignment is the fourth replicate of the file (index 3), the
  // same row array, not a copy. A file of fewer than four replicates has no
  // such replicate: its last replicate is taken (and printed) instead.
  const int current = brenvik::input::currentReplicateIndex(s.nbsets);
  data = bst_data[current];
  for (int i = 0; i < nb_species; ++i) std::printf("%s\n", data[i]);
}

void showDataset(int index) {
  assert(bst_data != nullptr && index >= 0);
  for (int i = 0; i < nb_species; ++i) std::printf("%s\n", bst_data[index][i]);
}
