// The alignment and replicate file readers: the row-line layout, the blocks
// and separator lines, the replicate ends, line ends, and every refusal with
// its message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/files.h"
#include "tree/native_readers/readers.h"
#include "tree/tree.h"

namespace {

using brenvik::input::Alignment;
using brenvik::input::ReplicateSet;
using brenvik::test::streamOf;

// The value ends with a slash, so tests append a bare file name to it.
const std::string kDataDir = std::string(BRENVIK_TEST_DATA) + "/readers/";

// Rewinding first lets the same stream be read back after it was written, which C requires between
// output and input. The byte is held in an int so that 0xFF, a valid Latin-1 byte, differs from
// EOF. The caller still owns and closes the stream.
std::string contentsOf(std::FILE *fp) {
  std::rewind(fp);
  std::string s;
  int c;
  while ((c = std::getc(fp)) != EOF) s.push_back(static_cast<char>(c));
  return s;
}

// A carriage return goes in front of each newline, so the text passed in must have plain LF ends:
// a line already ending in CRLF would get a second one. A last line without a newline stays as it
// is.
std::string withCrlf(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Copies the rows into strings, so the result outlives the release of the originals. Each of the n
// rows must have l + 1 readable characters, the last being the terminator.
std::vector<std::string> rowsOf(char **rows, int n, int l) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(rows[i][l], '\0') << "row " << i << " is not terminated after " << l << " characters";
    // The explicit length keeps a stray null character inside the row, where it shows up as a
    // difference instead of shortening the string.
    out.emplace_back(rows[i], static_cast<std::size_t>(l));
  }
  return out;
}

// Holds copies, not the reader's pointers, so it stays valid after parseAlignment has released the
// rows.
struct ParsedAlignment {
  int n = 0;
  int l = 0;
  std::vector<std::string> rows;
  std::string printed;  // what loadData prints for it
};

// Reads the text through a stream and sends the reader's printed output to a temporary file
// instead of standard output. The text must be one the reader accepts, since a refusal ends the
// whole process with exit code 1.
ParsedAlignment parseAlignment(const std::string &text) {
  std::FILE *in = streamOf(text);
  std::FILE *out = std::tmpfile();
  const Alignment a = brenvik::input::readAlignment(in, "essai.phy", out);
  ParsedAlignment p;
  p.n = a.nbSpecies;
  p.l = a.seqLength;
  // The rows and the printed text are copied out before the rows are released and the streams
  // closed.
  p.rows = rowsOf(a.rows, a.nbSpecies, a.seqLength);
  p.printed = contentsOf(out);
  brenvik::input::releaseRows(a.rows, a.nbSpecies);
  std::fclose(in);
  std::fclose(out);
  return p;
}

struct ParsedReplicates {
  int n = 0;
  int l = 0;
  std::vector<std::vector<std::string>> sets;
  std::string rest;  // what the reader left unread
};

// Like parseAlignment, but it also keeps what follows the last replicate read, so a test can tell
// how far the reader went.
ParsedReplicates parseReplicates(const std::string &text, int nbsets) {
  std::FILE *in = streamOf(text);
  const ReplicateSet s = brenvik::input::readReplicates(in, "essai.phy", nbsets);
  ParsedReplicates p;
  p.n = s.nbSpecies;
  p.l = s.seqLength;
  for (int r = 0; r < s.nbsets; ++r) p.sets.push_back(rowsOf(s.sets[r], s.nbSpecies, s.seqLength));
  // Goes on from the position where readReplicates stopped, so this must come before fclose and
  // without a rewind.
  int c;
  while ((c = std::getc(in)) != EOF) p.rest.push_back(static_cast<char>(c));
  brenvik::input::releaseReplicates(s.sets, s.nbsets, s.nbSpecies);
  std::fclose(in);
  return p;
}

// A regular expression that matches `text` literally (the death tests match
// standard error, to which the child's standard output is redirected).
std::string literally(const std::string &text) {
  std::string out;
  for (char c : text) {
    // The backslash is in the list too, so one in a path or message is also matched as itself. For
    // example, "(3" becomes "\(3".
    if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Saves the readers' globals and puts them back.
class ReadersWithGlobals : public testing::Test {
 protected:
  // Saves just the pointers and counts, not the rows behind them. A test that loads data must
  // release it itself before it ends, because TearDown overwrites the pointers to it.
  void SetUp() override {
    savedSpecies_ = nb_species;
    savedLength_ = seq_length;
    savedData_ = data;
    savedSets_ = bst_data;
  }
  void TearDown() override {
    // GoogleTest runs this even after a fatal assertion, so a failed test does not leave its
    // globals to the next one.
    nb_species = savedSpecies_;
    seq_length = savedLength_;
    data = savedData_;
    bst_data = savedSets_;
  }

 private:
  int savedSpecies_ = 0;
  int savedLength_ = 0;
  char **savedData_ = nullptr;
  char ***savedSets_ = nullptr;
};

// ---------------------------------------------------------------------------
// Row lines
// ---------------------------------------------------------------------------

struct RowLineCase {
  // One input with the rows expected from it; the number of rows is also the sequence count the
  // header must yield.
  const char *what;
  std::string text;
  std::vector<std::string> rows;
};

// The first 11 characters of a row line are skipped, whatever they are. In "Name567890GACGT" the
// name takes 10 and the G is the eleventh, so ACGT remains. In the case with short lines, the
// first block adds nothing to either row, the empty line is its separator, and the second block
// brings AC and GT.
TEST(ReadersRowLines, KeepFromTheTwelfthCharacterAndDropSpaces) {
  const RowLineCase cases[] = {
      {"10-character name, one blank", "1 4\nName567890 ACGT\n", {"ACGT"}},
      {"10-character name glued to the sequence loses its first character",
       "1 4\nName567890GACGT\n",
       {"ACGT"}},
      {"blanks inside the skipped field count as skipped characters",
       "1 4\n  a  b     ACGT\n",
       {"ACGT"}},
      {"blanks after the field are dropped anywhere",
       "1 6\nName567890  AC  GT A C  \n",
       {"ACGTAC"}},
      {"a tab is kept like a letter", "1 3\nName567890 A\tC\n", {"A\tC"}},
      {"a carriage return not before the newline is kept", "1 3\nName567890 A\rC\n", {"A\rC"}},
      {"a line of 11 characters or fewer adds nothing",
       "2 2\nName567890 \nshort\n\nName567890 AC\nName567890 GT\n",
       {"AC", "GT"}},
      {"rows of zero columns", "2 0\nAlpha\nBeta\n", {"", ""}},
      {"header numbers may be signed and spread over lines, the rest of the line is ignored",
       "\n +2\n\t3 whatever 9 9\nName567890 ACG\nName567890 TTT\n",
       {"ACG", "TTT"}},
  };
  for (const RowLineCase &c : cases) {
    SCOPED_TRACE(c.what);
    const ParsedAlignment p = parseAlignment(c.text);
    // The count comes from the header and is compared before the rows, so a misread header shows
    // up separately from misread row lines.
    EXPECT_EQ(p.n, static_cast<int>(c.rows.size()));
    EXPECT_EQ(p.rows, c.rows);
  }
}

// ---------------------------------------------------------------------------
// Alignment files
// ---------------------------------------------------------------------------

const char kTwoBlocksPrinted[] =
    "n=3, l=14\n"
    "chaine=ACGTACGTAC;\n"
    "chaine=AC-TACGTTC;\n"
    "chaine=TCGTACGAAC;\n"
    "chaine=ACGTACGTACACGT;\n"
    "chaine=AC-TACGTTCACGA;\n"
    "chaine=TCGTACGAACTTGA;\n"
    // The file ends with a newline: one more pass prints every row again.
    "chaine=ACGTACGTACACGT;\n"
    "chaine=AC-TACGTTCACGA;\n"
    "chaine=TCGTACGAACTTGA;\n";

// Flushing before the capture keeps text buffered earlier out of it, and flushing after the call
// puts all that loadData printed into it. The expected text shows each row as it stands after its
// line: 10 characters after the first block, 14 after the second.
TEST_F(ReadersWithGlobals, LoadDataReadsBlocksAndPrintsEveryRowLine) {
  const std::string path = kDataDir + "two_blocks.phy";
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  loadData(path.c_str());
  std::fflush(stdout);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, kTwoBlocksPrinted);
  // These must be fatal: the counts are the bounds with which the rows are read and released
  // below.
  ASSERT_EQ(nb_species, 3);
  ASSERT_EQ(seq_length, 14);
  EXPECT_EQ(rowsOf(data, 3, 14),
            (std::vector<std::string>{"ACGTACGTACACGT", "AC-TACGTTCACGA", "TCGTACGAACTTGA"}));
  brenvik::input::releaseRows(data, nb_species);
}

// The extra pass adds no character to the rows; it just prints them again. With two sequences, the
// output grows from two "chaine" lines to four.
TEST(ReadersAlignment, FinalNewlineMakesOneMorePass) {
  // It ends without a newline, so the two inputs compared differ by that one byte.
  const std::string block = "2 3\nName567890 ACG\nName567890 TTA";
  const std::string once = "n=2, l=3\nchaine=ACG;\nchaine=TTA;\n";
  EXPECT_EQ(parseAlignment(block).printed, once);
  EXPECT_EQ(parseAlignment(block + "\n").printed, once + "chaine=ACG;\nchaine=TTA;\n");
  // Rows are the same either way.
  EXPECT_EQ(parseAlignment(block + "\n").rows, parseAlignment(block).rows);
}

// The third line after the header has the shape of a row line. If it were taken as one, its eight
// X would overflow the 4 columns and the reader would refuse the text.
TEST(ReadersAlignment, SeparatorLineIsIgnoredWhateverItHolds) {
  const ParsedAlignment p = parseAlignment(
      "2 4\nName567890 AC\nName567890 GG\nName567890 XXXXXXXX\nName567890 GT\nName567890 TT\n");
  EXPECT_EQ(p.rows, (std::vector<std::string>{"ACGT", "GGTT"}));
}

TEST(ReadersAlignment, LongHeaderAndSeparatorLinesAreReadWhole) {
  // Past 1024 bytes, the rest of these lines must not be taken as row lines.
  const std::string longTail(1500, 'x');
  // Both long lines pass 1024 bytes by hundreds of characters. A remainder taken as a row line
  // would far exceed the 4 columns, so the mistake could not go unnoticed.
  const std::string longSeparator = "Name567890 " + std::string(2000, 'T');
  const ParsedAlignment p = parseAlignment("2 4 " + longTail + "\nName567890 AC\nName567890 GG\n" +
                                           longSeparator + "\nName567890 GT\nName567890 TT\n");
  EXPECT_EQ(p.rows, (std::vector<std::string>{"ACGT", "GGTT"}));
}

// Rows and printed text are compared with those of the LF reading, then with the fixed expected
// output, so two readings wrong in the same way would still fail.
TEST(ReadersAlignment, CrlfFileReadsLikeTheSameFileWithLf) {
  std::FILE *fp = std::fopen((kDataDir + "two_blocks.phy").c_str(), "r");
  ASSERT_NE(fp, nullptr);
  const std::string lf = contentsOf(fp);
  std::fclose(fp);
  const ParsedAlignment a = parseAlignment(lf);
  const ParsedAlignment b = parseAlignment(withCrlf(lf));
  EXPECT_EQ(b.rows, a.rows);
  EXPECT_EQ(b.printed, a.printed);
  EXPECT_EQ(b.printed, kTwoBlocksPrinted);
}

// ---------------------------------------------------------------------------
// Replicate files
// ---------------------------------------------------------------------------

std::vector<std::string> replicateOfFile(char first) {
  // Rows of 12 columns that differ between replicates in their first column alone, which is how a
  // test recognises the replicate it got.
  return {std::string(1, first) + "CGTACGTACGT", std::string(1, first) + "CGTTCGTACGA",
          std::string(1, first) + "CGTACGAACGT"};
}

TEST_F(ReadersWithGlobals, LoadBootstrapDataReadsReplicatesWithTheirOwnHeaders) {
  // Five replicates of one block each; every later replicate starts with its
  // own header line where the separator line stands.
  const std::string path = kDataDir + "five_replicates_own_headers.phy";
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  loadBootstrapData(path.c_str(), 5);
  std::fflush(stdout);
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(nb_species, 3);
  ASSERT_EQ(seq_length, 12);
  const char firsts[] = "ACGT-";
  // The character at index r of "ACGT-" opens every row of replicate r.
  for (int r = 0; r < 5; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(rowsOf(bst_data[r], 3, 12), replicateOfFile(firsts[r]));
  }
  // The current alignment is the fourth replicate, the very same rows.
  EXPECT_EQ(data, bst_data[3]);
  // Loading prints the current replicate alone, here the one at index 3 whose rows begin with T,
  // and without the "chaine=" prefix that loadData uses.
  EXPECT_EQ(printed, "TCGTACGTACGT\nTCGTTCGTACGA\nTCGTACGAACGT\n");

  std::fflush(stdout);
  testing::internal::CaptureStdout();
  // The index counts from zero: 4 is the fifth replicate, with rows that begin with '-'. The
  // replicates must still be loaded here.
  showDataset(4);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "-CGTACGTACGT\n-CGTTCGTACGA\n-CGTACGAACGT\n");
  // data points into bst_data, so this one call releases its rows too; releasing data separately
  // would free them twice.
  brenvik::input::releaseReplicates(bst_data, 5, 3);
}

TEST_F(ReadersWithGlobals, FewerThanFourReplicatesMakeTheLastOneCurrent) {
  const std::string path = kDataDir + "two_replicates_two_blocks.phy";
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  loadBootstrapData(path.c_str(), 2);
  std::fflush(stdout);
  const std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(nb_species, 2);
  ASSERT_EQ(seq_length, 7);
  EXPECT_EQ(rowsOf(bst_data[0], 2, 7), (std::vector<std::string>{"ACGTACG", "AC-TTTT"}));
  EXPECT_EQ(rowsOf(bst_data[1], 2, 7), (std::vector<std::string>{"CCCCCCC", "GGGGAAA"}));
  // Compares pointers, not contents: with two replicates the current one is at index 1, and its
  // rows are shared, not copied.
  EXPECT_EQ(data, bst_data[1]);
  EXPECT_EQ(printed, "CCCCCCC\nGGGGAAA\n");
  brenvik::input::releaseReplicates(bst_data, 2, 2);
}

TEST(ReadersReplicates, CurrentReplicateIndex) {
  // Pairs of replicate count and expected index. The last replicate is current up to a count of
  // four, and index 3 from there on: 3 gives 2, 100 gives 3.
  const int cases[][2] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {100, 3}};
  for (const auto &c : cases) EXPECT_EQ(brenvik::input::currentReplicateIndex(c[0]), c[1]) << c[0];
}

TEST(ReadersReplicates, ReplicateEndsWhereRowZeroIsFull) {
  // Replicate 0 takes two blocks, replicate 1 one block; the line after each
  // block is skipped whatever it holds.
  const ParsedReplicates p = parseReplicates(
      "2 4\nName567890 AC\nName567890 GG\nanything\nName567890 GT\nName567890 TT\n"
      "  2  4\nName567890 CCCC\nName567890 AAAA\n",
      2);
  // Row 0 holds AC after the first block, 2 of 4 characters, so "anything" is skipped and another
  // block follows. GT fills it and ends replicate 0, and the second "2 4" line is then skipped as
  // a separator.
  ASSERT_EQ(p.sets.size(), 2u);
  EXPECT_EQ(p.sets[0], (std::vector<std::string>{"ACGT", "GGTT"}));
  EXPECT_EQ(p.sets[1], (std::vector<std::string>{"CCCC", "AAAA"}));
}

TEST(ReadersReplicates, ReadsOnlyTheReplicatesAskedFor) {
  std::FILE *fp = std::fopen((kDataDir + "five_replicates_own_headers.phy").c_str(), "r");
  ASSERT_NE(fp, nullptr);
  const std::string text = contentsOf(fp);
  std::fclose(fp);
  // Asks for two of the five replicates. The unread text must then begin with a row of the
  // replicate at index 2: 11 skipped characters, then columns starting with G.
  const ParsedReplicates p = parseReplicates(text, 2);
  ASSERT_EQ(p.sets.size(), 2u);
  EXPECT_EQ(p.sets[1], replicateOfFile('C'));
  // The header of replicate 2 was consumed as the separator of replicate 1.
  EXPECT_EQ(p.rest.substr(0, 16), "row1       GCGTA");
}

TEST(ReadersReplicates, CrlfFileReadsLikeTheSameFileWithLf) {
  for (const char *name : {"five_replicates_own_headers.phy", "two_replicates_two_blocks.phy"}) {
    SCOPED_TRACE(name);
    std::FILE *fp = std::fopen((kDataDir + name).c_str(), "r");
    ASSERT_NE(fp, nullptr);
    const std::string lf = contentsOf(fp);
    std::fclose(fp);
    // The number of replicates each file holds; asking for more would make the reader exit.
    const int nbsets = std::string(name) == "five_replicates_own_headers.phy" ? 5 : 2;
    const ParsedReplicates a = parseReplicates(lf, nbsets);
    const ParsedReplicates b = parseReplicates(withCrlf(lf), nbsets);
    EXPECT_EQ(b.sets, a.sets);
    for (const auto &set : b.sets) {
      for (const std::string &row : set) EXPECT_EQ(row.find('\r'), std::string::npos) << row;
    }
  }
}

// With zero columns row 0 is full from the start, yet each replicate still takes its two row
// lines. The names are shorter than the skipped field, so they add no character, which would be
// refused.
TEST(ReadersReplicates, ZeroColumnsTakeOneBlockPerReplicate) {
  const ParsedReplicates p = parseReplicates("2 0\nAlpha\nBeta\n\nAlpha\nBeta\n", 2);
  ASSERT_EQ(p.sets.size(), 2u);
  EXPECT_EQ(p.sets[1], (std::vector<std::string>{"", ""}));
}

// ---------------------------------------------------------------------------
// Refusals: one line on standard output naming the file, the line and the
// problem, and a non-zero exit.
// ---------------------------------------------------------------------------

struct RefusalCase {
  // The message starts at the line number; the test puts the common prefix and the file name in
  // front of it.
  const char *what;
  std::string text;
  std::string message;
};

// Runs in the child process of a death test. EXPECT_EXIT matches standard error only, so
// descriptor 1 is first pointed at descriptor 2; the parent's output is untouched. The stream is
// not closed because the reader is expected to exit, and a plain return fails the test.
void readAlignmentOf(const std::string &text) {
  dup2(2, 1);
  std::FILE *in = streamOf(text);
  brenvik::input::readAlignment(in, "essai.phy", nullptr);
}

void readReplicatesOf(const std::string &text, int nbsets) {
  dup2(2, 1);
  std::FILE *in = streamOf(text);
  brenvik::input::readReplicates(in, "essai.phy", nbsets);
}

// Goes through the real file opening. Any change to the readers' globals happens in the child, so
// these tests need no ReadersWithGlobals.
void loadDataOf(const std::string &path) {
  dup2(2, 1);
  loadData(path.c_str());
}

void loadBootstrapDataOf(const std::string &path, int nbsets) {
  dup2(2, 1);
  loadBootstrapData(path.c_str(), nbsets);
}

// The messages are Latin-1, one byte per accented letter. A hex escape runs on through every
// following hex digit, so an accented letter followed by a to f would need the literal split in
// two.
const char kNotTwoInts[] = "l'en-t\xEAte ne commence pas par deux entiers\n";

TEST(ReadersRefusalsDeathTest, AlignmentFile) {
  const RefusalCase cases[] = {
      {"empty file", "", std::string("ligne 1: ") + kNotTwoInts},
      {"header of words", "abc 3\n", std::string("ligne 1: ") + kNotTwoInts},
      {"one number, then a row line", "3\nAlpha      ACG\n",
       std::string("ligne 2: ") + kNotTwoInts},
      {"letters glued to the first number", "5abc 7\n", std::string("ligne 1: ") + kNotTwoInts},
      {"number beyond an int", "99999999999 3\n", "ligne 1: nombre trop grand dans l'en-t\xEAte\n"},
      {"no rows", "0 3\n", "ligne 1: nombre de s\xE9quences 0 (il en faut au moins une)\n"},
      {"negative rows", "-2 3\n", "ligne 1: nombre de s\xE9quences -2 (il en faut au moins une)\n"},
      {"negative columns", "2 -1\n", "ligne 1: nombre de colonnes -1 n\xE9gatif\n"},
      {"counts found on a later line", "\n\n-1 3\n",
       "ligne 3: nombre de s\xE9quences -1 (il en faut au moins une)\n"},
      {"row too long in the first block", "1 3\nName567890 ACGT\n",
       "ligne 2: la s\xE9quence 0 re\xE7oit plus de 3 caract\xE8res\n"},
      {"row too long in a later block",
       "2 3\nName567890 AC\nName567890 AC\n\nName567890 G\nName567890 GT\n",
       "ligne 6: la s\xE9quence 1 re\xE7oit plus de 3 caract\xE8res\n"},
      {"zero columns but a character", "1 0\nName567890 A\n",
       "ligne 2: la s\xE9quence 0 re\xE7oit plus de 0 caract\xE8res\n"},
      {"first block cut short", "3 2\nName567890 AC\nName567890 AC\n",
       "ligne 3: fin du fichier avant la ligne de la s\xE9quence 2\n"},
      {"row left short at the end", "2 3\nName567890 ACG\nName567890 AC\n",
       "ligne 3: fin du fichier, mais la s\xE9quence 1 n'a que 2 caract\xE8res sur 3\n"},
      {"later block cut short", "2 4\nName567890 AC\nName567890 AC\n\nName567890 GT\n",
       "ligne 5: fin du fichier, mais la s\xE9quence 1 n'a que 2 caract\xE8res sur 4\n"},
  };
  for (const RefusalCase &c : cases) {
    SCOPED_TRACE(c.what);
    // The match is a search within the output, so the newline that ends each message makes sure
    // nothing follows it on its line.
    EXPECT_EXIT(readAlignmentOf(c.text), testing::ExitedWithCode(1),
                literally("Probl\xE8me: essai.phy, " + c.message));
  }
}

TEST(ReadersRefusalsDeathTest, ReplicateFile) {
  struct Case {
    const char *what;
    std::string text;
    int nbsets;
    // Includes the file name, unlike in RefusalCase, because the refusal of a zero replicate count
    // names no line.
    std::string message;
  };
  // One complete replicate of three lines. substr(4) drops its header, so the case asking for
  // three replicates has 3 + 1 + 2 = 6 lines and ends before replicate 2.
  const std::string two = "2 3\nName567890 ACG\nName567890 TTT\n";
  const Case cases[] = {
      {"no replicate asked for", two, 0,
       "essai.phy: nombre de r\xE9plicats demand\xE9 0 (il en faut au moins un)\n"},
      {"bad header", "2 x\n", 1, std::string("essai.phy, ligne 1: ") + kNotTwoInts},
      {"file ends before the replicates asked for", two + "  2 3\n" + two.substr(4), 3,
       "essai.phy, ligne 6: fin du fichier avant la fin du r\xE9plicat 2 (3 r\xE9plicats "
       "attendus)\n"},
      {"file ends inside a replicate", "2 4\nName567890 AC\nName567890 AC\n\n", 1,
       "essai.phy, ligne 4: fin du fichier avant la fin du r\xE9plicat 0 (1 r\xE9plicats "
       "attendus)\n"},
      {"row 0 passes the column count inside a block", "1 3\nName567890 AC\n\nName567890 GT\n", 1,
       "essai.phy, ligne 4: la s\xE9quence 0 du r\xE9plicat 0 re\xE7oit plus de 3 caract\xE8res\n"},
      {"another row too long", "2 3\nName567890 ACG\nName567890 ACGT\n", 1,
       "essai.phy, ligne 3: la s\xE9quence 1 du r\xE9plicat 0 re\xE7oit plus de 3 caract\xE8res\n"},
      {"another row left short", "2 3\nName567890 ACG\nName567890 AC\n", 1,
       "essai.phy, ligne 3: le r\xE9plicat 0 se termine ici, mais sa s\xE9quence 1 n'a que 2 "
       "caract\xE8res sur 3\n"},
      {"zero columns, file ends before the second replicate", "2 0\nAlpha\nBeta\n", 2,
       "essai.phy, ligne 3: fin du fichier avant la fin du r\xE9plicat 1 (2 r\xE9plicats "
       "attendus)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(readReplicatesOf(c.text, c.nbsets), testing::ExitedWithCode(1),
                literally("Probl\xE8me: " + c.message));
  }
}

// The expected text stops inside the system's own error wording, and the match is partial, so the
// rest of that wording is left open. Both loaders must give the same message.
TEST(ReadersRefusalsDeathTest, FileThatCannotBeOpened) {
  const std::string path = kDataDir + "no_such_file.phy";
  const std::string message =
      literally("Probl\xE8me: " + path + ": impossible d'ouvrir le fichier (No such file");
  EXPECT_EXIT(loadDataOf(path), testing::ExitedWithCode(1), message);
  EXPECT_EXIT(loadBootstrapDataOf(path, 4), testing::ExitedWithCode(1), message);
}

}  // namespace
