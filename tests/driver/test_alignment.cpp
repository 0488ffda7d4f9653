// The driver's alignment readers, replicate files and bootstrap resampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/alignment_statistics.h"
#include "driver/alignment_input/bootstrap.h"
#include "driver/alignment_input/bootstrap_random.h"
#include "driver/alignment_input/replicate_files.h"
#include "driver/alignment_input/row_order.h"

using namespace brenvik::driver;

namespace {

// Fixtures live in tests/data/driver, beside this directory.
std::string dataPath(const std::string &name) {
  std::string here = __FILE__;
  // Drops the file name and its slash, leaving this directory. __FILE__ has to hold a '/' for
  // this: without one, find_last_of returns npos and erase throws std::out_of_range.
  here.erase(here.find_last_of('/'));
  // An empty name gives the fixture directory itself, which UnreadableFilesNameTheirPath relies
  // on. When the compiler was given a relative path, the result is relative too and the tests have
  // to run from the directory it was relative to.
  return here + "/../data/driver/" + name;
}

// Row k of kRows belongs to name k. The names have at most 5 characters, so they fit the name
// field of every layout and the same four can be expected from all of them.
const std::vector<std::string> kNames{"Alpha", "Beta", "Gamma", "Delta"};
// Four rows of 24 columns. Gamma's last column is a gap, so each layout also has to carry a '-'
// through at the very end of a row. The texts below that use blocks split these rows into 12 and
// 12 columns.
const std::vector<std::string> kRows{
    "ACGTACGTACGTACGTACGTACGT",
    "ACGTTCGTACGTACGAACGTACGA",
    "ACGAACGTACGTTCGTACGTACG-",
    "TCGTACGTACGTACGTACCTACGT",
};

// The source name "in.txt" opens no file: it is only the prefix that the expected messages start
// with.
Alignment parse(const std::string &text, ReadOptions options = {}) {
  return parseAlignment(text, "in.txt", options);
}

// The message of the InputError that `f` throws, or a note that none came.
template <typename F>
std::string errorOf(F f) {
  // Only InputError is turned into text. An exception of another type leaves this function and
  // fails the test that called it, so a wrong exception type cannot pass as a wrong message.
  try {
    f();
  } catch (const InputError &e) {
    return e.what();
  }
  // This text equals no expected message and holds none of the fragments searched for, so a reader
  // that accepts bad input fails the comparison instead of passing unnoticed.
  return "(no InputError)";
}

// Puts a carriage return before every newline. The text must have bare newlines to begin with, or
// they would get a second one; a last line without a newline stays without an ending.
std::string crlf(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// One alignment in every layout reads to the same names and rows.
// ---------------------------------------------------------------------------

TEST(AlignmentFormats, EveryLayoutReadsToTheSameAlignment) {
  struct Case {
    const char *name;
    std::string text;
    Format format;
  };
  // A name field of 11 characters, then the sequence, in two blocks with a blank line between
  // them. The blanks inside the sequence stand at different places in the two blocks and have to
  // be dropped: 10 + 2 characters in the first, 8 + 4 in the second, 24 columns in all.
  const std::string native =
      "4 24\n"
      "Alpha      ACGTACGTAC GT\n"
      "Beta       ACGTTCGTAC GT\n"
      "Gamma      ACGAACGTAC GT\n"
      "Delta      TCGTACGTAC GT\n"
      "\n"
      "Alpha      ACGTACGT ACGT\n"
      "Beta       ACGAACGT ACGA\n"
      "Gamma      TCGTACGT ACG-\n"
      "Delta      ACGTACCT ACGT\n";
  // The field of the later blocks may hold anything, blank included.
  const std::string nativeBlankFields =
      "4 24\n"
      "Alpha      ACGTACGTACGT\n"
      "Beta       ACGTTCGTACGT\n"
      "Gamma      ACGAACGTACGT\n"
      "Delta      TCGTACGTACGT\n"
      "\n"
      "           ACGTACGTACGT\n"
      "xxxxxxxxxxxACGAACGTACGA\n"
      "           TCGTACGTACG-\n"
      "           ACGTACCTACGT\n";
  // The name field is 10 characters wide here and the sequence starts in the 11th. Read with the
  // native field of 11, each row would lose its first base to the name and keep 23 of the 24
  // columns, which is how the two layouts can be told apart.
  const std::string strictSequential =
      "4 24\n"
      "Alpha     ACGTACGTACGTACGTACGTACGT\n"
      "Beta      ACGTTCGTACGTACGAACGTACGA\n"
      "Gamma     ACGAACGTACGTTCGTACGTACG-\n"
      "Delta     TCGTACGTACGTACGTACCTACGT\n";
  // The names end at the first blank or tab, and a sequence goes on over the next lines until it
  // has its 24 columns: Alpha has 10 on its first line and 14 on the next, Gamma 20 and 4. The
  // header is indented as well.
  const std::string relaxedSequentialWrapped =
      " 4 24\n"
      "Alpha ACGTACGTAC\n  GTACGTACGT ACGT\n"
      "Beta ACGTTCGTACGTACGAACGTACGA\n"
      "Gamma\tACGAACGTACGTTCGTACGT\nACG-\n"
      "Delta TCGTACGTACGTACGTACCT\nACGT\n";
  // Nothing marks the start of the second block: after four named lines the fifth has to be taken
  // as Alpha's next 12 columns, because the header announces four sequences.
  const std::string interleavedNoBlank =
      "4 24\n"
      "Alpha ACGTACGTACGT\n"
      "Beta ACGTTCGTACGT\n"
      "Gamma ACGAACGTACGT\n"
      "Delta TCGTACGTACGT\n"
      "ACGTACGTACGT\n"
      "ACGAACGTACGA\n"
      "TCGTACGTACG-\n"
      "ACGTACCTACGT\n";
  // Holds what a FASTA reader has to see past: a ';' comment, a description after the name,
  // lower-case bases, a blank line, a blank inside a sequence, and a last line with no newline.
  const std::string fasta =
      ";a comment line\n"
      ">Alpha first copy\nacgtacgtacgt\nacgtacgtacgt\n\n"
      ">Beta\nACGTTCGTACGTACGAACGTACGA\n"
      ">Gamma\nACGAACGTACGT TCGTACGTACG-\n"
      ">Delta\nTCGTACGTACGTACGTACCTACGT";
  // Layouts told from the content stand beside the same texts with the format forced, so both ways
  // in have to give the same result. The last case puts a UTF-8 byte order mark before the first
  // character, where it would otherwise hide the start of the FASTA text.
  const std::vector<Case> cases = {
      {"native", native, Format::Auto},
      {"native, forced", native, Format::Native},
      {"native, CRLF", crlf(native), Format::Auto},
      {"native, blank fields in later blocks", nativeBlankFields, Format::Auto},
      {"strict sequential, sequence right after the name", strictSequential, Format::Auto},
      {"strict sequential, forced", strictSequential, Format::Phylip},
      {"relaxed sequential over several lines", relaxedSequentialWrapped, Format::Auto},
      {"interleaved without blank lines", interleavedNoBlank, Format::Auto},
      {"interleaved, CRLF", crlf(interleavedNoBlank), Format::Phylip},
      {"FASTA", fasta, Format::Auto},
      {"FASTA, CRLF and forced", crlf(fasta), Format::Fasta},
      {"byte order mark", "\xEF\xBB\xBF" + fasta, Format::Auto},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ReadOptions options;
    options.format = c.format;
    Alignment a;
    // The alignment is declared before this line because the macro puts its statement in a block
    // of its own. A throw ends the whole test here, so the layouts after the failing one are not
    // tried.
    ASSERT_NO_THROW(a = parse(c.text, options));
    EXPECT_EQ(a.names, kNames);
    EXPECT_EQ(a.rows, kRows);
  }
}

TEST(AlignmentFormats, FixtureFilesReadAlike) {
  for (const char *file : {"four_rows.aln", "four_rows.phy", "four_rows.fasta"}) {
    SCOPED_TRACE(file);
    // No format is passed, so each file's layout has to come from its content; the three files
    // hold the alignment of kNames and kRows.
    const Alignment a = readAlignment(dataPath(file), {});
    EXPECT_EQ(a.names, kNames);
    EXPECT_EQ(a.rows, kRows);
  }
}

// Blank native names are numbered when the native layout is asked for; told
// from the content, a reading that has to make up names does not fit.
TEST(AlignmentFormats, BlankNativeNamesAreNumbered) {
  // The first and third rows leave all 11 characters of the name field blank, so the sequence
  // still starts where the native layout expects it.
  const std::string text =
      "3 4\n"
      "           ACGT\n"
      "Second     ACGA\n"
      "           ACGG\n";
  ReadOptions native;
  native.format = Format::Native;
  // The made-up number is the row's place and not a count of the blank names: the second blank
  // name is on row 3 and becomes seq3.
  EXPECT_EQ(parse(text, native).names, (std::vector<std::string>{"seq1", "Second", "seq3"}));
  EXPECT_EQ(errorOf([&] { parse(text); }),
            "in.txt:2: sequence 1 has a blank name field; read as the native layout its name would "
            "be made up "
            "(add --format native to read it so)");
}

// A strict PHYLIP name may hold blanks and run into the sequence; a relaxed
// one may be longer than 10 characters.
TEST(AlignmentFormats, StrictAndRelaxedNames) {
  // Only a fixed field of 10 characters gives both rows their 6 columns. Ending the name at the
  // first blank would put "sap" into the first sequence and leave the second row with no sequence
  // at all, since "Pan_troglo" fills its field and runs straight into the bases.
  const Alignment strict = parse(
      "2 6\n"
      "Homo sap  ACGTAC\n"
      "Pan_trogloACGTAA\n");
  EXPECT_EQ(strict.names, (std::vector<std::string>{"Homo sap", "Pan_troglo"}));
  EXPECT_EQ(strict.rows, (std::vector<std::string>{"ACGTAC", "ACGTAA"}));

  // The names are 18 characters long and differ only in their last one. A field of 10 would cut
  // both to "Homo_sapie" and read the rest of the name as sequence.
  const Alignment relaxed = parse(
      "2 6\n"
      "Homo_sapiens_copy1 ACGTAC\n"
      "Homo_sapiens_copy2 ACGTAA\n");
  EXPECT_EQ(relaxed.names, (std::vector<std::string>{"Homo_sapiens_copy1", "Homo_sapiens_copy2"}));
  EXPECT_EQ(relaxed.rows, (std::vector<std::string>{"ACGTAC", "ACGTAA"}));
}

TEST(AlignmentFormats, UnknownBasesReadAsGapsOnlyWhenAsked) {
  // Both cases of N, two ambiguity codes and '?' stand between two plain bases. Five unknowns
  // become five gaps, so the row keeps its 7 columns and still matches the length of the second
  // row.
  const std::string text = ">a\nANnR?yT\n>b\nACGTACG\n";
  ReadOptions options;
  options.unknownAsGap = true;
  const Alignment a = parse(text, options);
  EXPECT_EQ(a.rows[0], "A-----T");
  // Without the option the same text is an error, and the message has to name the option that
  // would accept it.
  EXPECT_NE(errorOf([&] { parse(text); }).find("--unknown-as-gap"), std::string::npos);
  // Other characters stay refused.
  EXPECT_NE(errorOf([&] { parse(">a\nAXT\n>b\nACG\n", options); }).find("character 'X'"),
            std::string::npos);
}

// U is read as T and unknown bases as gaps (when asked), each counted for
// the run's notes; what is read as written gives no note.
TEST(AlignmentFormats, WhatIsReadAsAnotherCharacterIsCounted) {
  struct Case {
    const char *name;
    std::string text;
    bool unknownAsGap;
    // The first row as read; the counts in the notes cover both rows.
    std::string firstRow;
    std::vector<std::string> notes;
  };
  // The RNA case has one U in each row, the second in lower case, and gives a count of 2; it needs
  // no option. The unknowns case counts N and n together over both rows, hence 2 N, with one ?, R
  // and Y. Plain DNA gives no note even with the option on. When both kinds occur, the note about
  // U comes first.
  const std::vector<Case> cases = {
      {"plain DNA", ">a\nACGT\n>b\nACGA\n", true, "ACGT", {}},
      {"RNA in both cases",
       ">a\nACGU\n>b\nuCGA\n",
       false,
       "ACGT",
       {"read 2 U as T (RNA is scored as DNA)"}},
      {"unknowns as gaps",
       ">a\nANn?\n>b\nRCGy\n",
       true,
       "A---",
       {"read 2 N, 1 ?, 1 R and 1 Y as gaps (--unknown-as-gap)"}},
      {"both",
       ">a\nUNGT\n>b\nACGA\n",
       true,
       "T-GT",
       {"read 1 U as T (RNA is scored as DNA)", "read 1 N as gaps (--unknown-as-gap)"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ReadOptions options;
    options.unknownAsGap = c.unknownAsGap;
    const Alignment a = parse(c.text, options);
    EXPECT_EQ(a.rows[0], c.firstRow);
    EXPECT_EQ(readingNotes(a.readAsOther), c.notes);
  }
}

TEST(AlignmentFormats, LimitsOfRowsAndColumns) {
  std::string fifteen = "15 1\n";
  // Fifteen rows of a single column, with the names s0 to s14: a count inside the 2 to 64 that the
  // readers accept.
  for (int r = 0; r < 15; ++r) fifteen += "s" + std::to_string(r) + " A\n";
  EXPECT_EQ(parse(fifteen).rows.size(), 15u);
  // The smallest alignment there is: one sequence, or no columns, is refused by the cases of
  // EachProblemIsNamedWithItsLine.
  EXPECT_EQ(parse("2 1\na A\nb C\n").rows, (std::vector<std::string>{"A", "C"}));
}

// ---------------------------------------------------------------------------
// Errors: the source, the line and what is wrong.
// ---------------------------------------------------------------------------

TEST(AlignmentErrors, EachProblemIsNamedWithItsLine) {
  struct Case {
    const char *name;
    std::string text;
    Format format;
    std::string message;  // the whole message
  };
  std::string sixtyFiveFasta;
  for (int r = 0; r < 65; ++r) sixtyFiveFasta += ">s" + std::to_string(r) + "\nA\n";
  const std::vector<Case> cases = {
      {"empty", "", Format::Auto, "in.txt: no alignment: the input is empty"},
      {"blank lines only", "\n  \n\t\n", Format::Auto, "in.txt: no alignment: the input is empty"},
      {"unknown layout", "\nhello world\n", Format::Auto,
       "in.txt:2: cannot tell the format: expected a header line with the numbers of sequences and "
       "columns "
       "(PHYLIP or the native layout), a FASTA '>' line, \"#NEXUS\" or a CLUSTAL header"},
      {"header missing, PHYLIP forced", ">a\nA\n>b\nC\n", Format::Phylip,
       "in.txt:1: expected a header line with the number of sequences and the number of columns"},
      {"one row", "1 4\na ACGT\n", Format::Auto,
       "in.txt:1: the header announces 1 sequence; an alignment has 2 to 64"},
      {"sixty-five rows", "65 4\n", Format::Auto,
       "in.txt:1: the header announces 65 sequences; an alignment has 2 to 64"},
      {"no columns", "2 0\na\nb\n", Format::Auto,
       "in.txt:1: the header announces 0 columns; an alignment needs at least one"},
      {"bad character", "2 4\nAlpha ACGT\nBeta  AXGT\n", Format::Auto,
       "in.txt:3: sequence \"Beta\", column 2: character 'X' cannot be scored (expected A, C, G, T "
       "or -)"},
      {"control byte", ">a\nAC\x01T\n>b\nACGT\n", Format::Auto,
       "in.txt:2: sequence \"a\", column 3: character byte 0x01 cannot be scored (expected A, C, "
       "G, T or -)"},
      {"dot", ">a\nAC.T\n>b\nACGT\n", Format::Auto,
       "in.txt:2: sequence \"a\", column 3: '.' is not read; write a gap as '-'"},
      {"ambiguity code", ">a\nACGT\n>b\nACKT\n", Format::Auto,
       "in.txt:4: sequence \"b\", column 3: 'K' (an unknown or ambiguous base) cannot be scored; "
       "--unknown-as-gap "
       "reads N, ? and the ambiguity codes R Y S W K M B D H V as unknown, scored like a gap"},
      {"short row", "3 4\nAlpha ACGT\nBeta  ACG\nGamma ACGT\n", Format::Auto,
       "in.txt:3: sequence \"Beta\" has 3 characters; the header says 4"},
      {"long row, native", "2 4\nAlpha      ACGTA\nBeta       ACGT\n", Format::Native,
       "in.txt:2: sequence \"Alpha\" runs past the 4 columns that the header announces"},
      {"missing row line in a later block, native",
       "3 4\nAlpha      AC\nBeta       AC\nGamma      AC\n\nAlpha      GT\nBeta       GT\n",
       Format::Native, "in.txt:7: block 2 has 2 row lines; expected 3, one per sequence"},
      {"line after the last block, native", "2 2\nAlpha      AC\nBeta       AC\n\nGamma      AC\n",
       Format::Native,
       "in.txt:5: a line after the last block: every sequence already has its 2 columns"},
      {"sequence right after a 10-character name, read as native",
       "2 4\nAlpha     ACGT\nBeta      ACGA\n", Format::Native,
       "in.txt:2: sequence \"Alpha\" has 3 characters; the header says 4"},
      {"duplicate names", "3 2\nAlpha AC\nBeta  AC\nAlpha AG\n", Format::Auto,
       "in.txt:4: the name \"Alpha\" is given to two sequences (rows 1 and 3); names must be "
       "distinct"},
      {"generated name meets a given one", "2 2\n           AC\nseq1       AG\n", Format::Native,
       "in.txt:3: the name \"seq1\" is given to two sequences (rows 1 and 2); names must be "
       "distinct"},
      {"FASTA, unequal lengths", ">a\nACGT\n>b\nACG\n", Format::Auto,
       "in.txt:3: sequence \"b\" has 3 columns but \"a\" has 4; the rows of an alignment have "
       "equal lengths"},
      {"FASTA, one sequence", ">a\nACGT\n", Format::Auto,
       "in.txt: FASTA input with 1 sequence; an alignment has 2 to 64"},
      {"FASTA, sixty-five sequences", sixtyFiveFasta, Format::Auto,
       "in.txt:129: a sequence more than the 64 that an alignment may have"},
      {"FASTA, empty sequence", ">a\n>b\nA\n", Format::Auto, "in.txt:1: sequence \"a\" is empty"},
      {"FASTA forced, no '>' first", "ACGT\n>a\nA\n", Format::Fasta,
       "in.txt:1: expected a '>' line naming the first sequence"},
  };
  for (const Case &c : cases) {
    ReadOptions options;
    options.format = c.format;
    // The whole message is compared, so rewording one in the readers means changing it here too. A
    // mismatch does not stop the loop, and the case's name tells which one failed.
    EXPECT_EQ(errorOf([&] { parse(c.text, options); }), c.message) << c.name;
  }
}

// The column of a bad character counts the columns of earlier blocks; the
// line is that of the character.
TEST(AlignmentErrors, ColumnsCountAcrossBlocks) {
  // Beta has 4 columns in the first block, and the '?' is the third character of its line in the
  // second, so it is column 4 + 3 = 7. The blank line counts, which puts that line at 6.
  const std::string text =
      "2 8\n"
      "Alpha ACGT\n"
      "Beta  ACGT\n"
      "\n"
      "ACGT\n"
      "AC?T\n";
  // The first 44 characters hold the line, the name and the column; the rest of this message is
  // checked in full by the ambiguity code case above.
  EXPECT_EQ(errorOf([&] { parse(text); }).substr(0, 44),
            "in.txt:6: sequence \"Beta\", column 7: '?' (an");
}

// When no layout fits, the message comes from the reading that completed the
// most sequences: here the interleaved one, whose third row is short.
TEST(AlignmentErrors, TheClosestReadingExplainsTheProblem) {
  const std::string text =
      "3 8\n"
      "Alpha     ACGT\n"
      "Beta      ACGT\n"
      "Gamma     ACGT\n"
      "\n"
      "ACGT\n"
      "ACGT\n"
      "ACG\n";
  EXPECT_EQ(errorOf([&] { parse(text); }),
            "in.txt:8: sequence \"Gamma\" has 7 characters; the header says 8");
}

// A letter only proteins use says what the whole file is: it is named
// before any other refused character met earlier, in every layout.
TEST(AlignmentErrors, ProteinIsNamedAsSuch) {
  // The '%' is a placeholder that the function below replaces, so it must stay the first '%' in
  // this text.
  const std::string protein =
      "this looks like protein: brenvik scores DNA ('%' is a letter that only proteins use; bases "
      "are A, C, G, T, and U read as T)";
  // Puts the letter in as it was written: a lower-case letter in the input is expected in lower
  // case in the message.
  auto named = [&](char letter) {
    std::string text = protein;
    text[text.find('%')] = letter;
    return text;
  };
  // The std::string matters: looping over the bare literal would also visit its terminating null
  // character.
  for (char letter : std::string("EFILPQefilpq")) {
    SCOPED_TRACE(letter);
    const std::string row = std::string("AC") + letter + "T";
    EXPECT_EQ(errorOf([&] { parse(">a\nACGT\n>b\n" + row + "\n"); }),
              "in.txt:4: sequence \"b\", column 3: " + named(letter));
  }
  ReadOptions asGaps;
  asGaps.unknownAsGap = true;
  EXPECT_EQ(errorOf([&] { parse("2 4\nAlpha AXGT\nBeta  MKLV\n", asGaps); }),
            "in.txt:3: sequence \"Beta\", column 3: " + named('L'));
}

// A relaxed PHYLIP name that holds a space is named as the cause only when
// it explains the failure: every other row reads whole.
TEST(AlignmentErrors, ANameHoldingASpaceIsNamedWhenItIsTheFault) {
  // The expected text offers two ways out: a name without the space, or names of exactly 10
  // characters.
  const std::string spaced =
      "in.txt:3: the name \"Pan troglodytes\" holds a space: a relaxed PHYLIP name ends at the "
      "first blank, so \"troglodytes\" was read as sequence; write the name without spaces "
      "(Pan_troglodytes), or give every name exactly 10 characters (strict PHYLIP)";
  struct Case {
    const char *name;
    std::string text;
    std::string message;
  };
  // In the third case Gorilla has 5 of its 6 columns, so the space does not explain everything and
  // the plain message about the overlong row stands. In the last case the blank in "AC GT" sits in
  // a sequence line of the second block and is no name at all; Beta is short by one column, 4 + 3
  // of 8.
  const std::vector<Case> cases = {
      {"sequential", "3 6\nHomo ACGTAA\nPan troglodytes ACGTAC\nGorilla ACGTTT\n", spaced},
      {"interleaved", "3 6\nHomo ACGT\nPan troglodytes ACGT\nGorilla ACGT\n\nAA\nAC\nTT\n", spaced},
      {"another row short as well", "3 6\nHomo ACGTAA\nPan troglodytes ACGTAC\nGorilla ACGTT\n",
       "in.txt:3: sequence \"Pan\" runs past the 6 columns that the header announces"},
      {"another row is the fault", "2 8\nAlpha ACGT\nBeta  ACGT\nAC GT\nACG\n",
       "in.txt:5: sequence \"Beta\" has 7 characters; the header says 8"},
  };
  for (const Case &c : cases) EXPECT_EQ(errorOf([&] { parse(c.text); }), c.message) << c.name;
}

TEST(AlignmentErrors, UnreadableFilesNameTheirPath) {
  // The path takes the place of the source name and no line number follows, since nothing was
  // read. The end of the message is the system's own text for a missing file.
  const std::string missing = dataPath("no_such_file.phy");
  EXPECT_EQ(errorOf([&] { readAlignment(missing, {}); }),
            missing + ": cannot open: No such file or directory");
  // On Linux a directory can be opened for reading and fails only when it is read, hence "cannot
  // read" here where the missing file gives "cannot open". The system's reason after it is not
  // compared.
  const std::string dir = dataPath("");
  EXPECT_NE(errorOf([&] { readAlignment(dir, {}); }).find(dir + ": cannot read"),
            std::string::npos);
}

// ---------------------------------------------------------------------------
// What an alignment holds, and the order of its rows.
// ---------------------------------------------------------------------------

// Informative columns hold at least two bases each in at least two rows,
// gaps aside; a base in one row only makes a column variable, not
// informative.
TEST(AlignmentStatistics, ColumnsAreCountedGapsAside) {
  struct Case {
    const char *name;
    std::vector<std::string> rows;
    int variable, informative;
    double gapFraction;
  };
  // In the case where gaps are no state, column 1 holds A, A, gap, C and is variable with C in one
  // row only; column 2 holds just C beside two gaps and is constant. Its 3 gaps among 8 cells give
  // 0.375. In the last case columns 1 and 2 split the rows two against two, column 3 has a lone G,
  // column 4 is all T and column 5 is one base among gaps, so 3 are variable, 2 informative, and 3
  // of 20 cells are gaps.
  const std::vector<Case> cases = {
      {"constant", {"AA", "AA", "AA", "AA"}, 0, 0, 0.0},
      {"one row differs", {"A", "A", "A", "C"}, 1, 0, 0.0},
      {"two and two", {"A", "A", "C", "C"}, 1, 1, 0.0},
      {"two, one, one", {"A", "A", "C", "G"}, 1, 0, 0.0},
      {"gaps do not count as a state", {"A-", "A-", "-C", "CC"}, 1, 0, 0.375},
      {"two pairs among gaps", {"A-", "A-", "CA", "C-"}, 1, 1, 0.375},
      {"every column kind", {"AACT-", "AACT-", "CGCTA", "CGGT-"}, 3, 2, 0.15},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const AlignmentStatistics s = alignmentStatistics(c.rows);
    EXPECT_EQ(s.columns, static_cast<int>(c.rows[0].size()));
    EXPECT_EQ(s.variable, c.variable);
    EXPECT_EQ(s.informative, c.informative);
    EXPECT_DOUBLE_EQ(s.gapFraction, c.gapFraction);
  }
  // Takes the last case of the table, so a new case has to go before it or this text has to
  // change. The fraction 0.15 is printed as a percentage with one decimal.
  EXPECT_EQ(statisticsText(alignmentStatistics(cases.back().rows)),
            "5 columns, 3 variable, 2 parsimony-informative, 15.0% gaps");
}

// Rows no column can place are named with their row numbers: all-gap rows
// (not also called identical to each other), and each group of equal rows.
TEST(AlignmentStatistics, RowsThatNoColumnPlacesAreWarnedOf) {
  const std::vector<std::string> names{"a", "b", "c", "d", "e", "f", "g"};
  // Rows 2 and 5 are equal to each other but all gaps, so they get one warning each and form no
  // group. The other rows form two groups, rows 1, 4 and 7 and rows 3 and 6.
  const std::vector<std::string> rows{"AC", "--", "GT", "AC", "--", "GT", "AC"};
  const AlignmentStatistics s = alignmentStatistics(rows);
  // The order is fixed as well: the all-gap rows come first, then the groups by their first row,
  // with rows numbered from 1.
  EXPECT_EQ(statisticsWarnings(s, names),
            (std::vector<std::string>{
                "sequence \"b\" (row 2) is all gaps: no column places it, so it sits anywhere in "
                "the best trees at no cost",
                "sequence \"e\" (row 5) is all gaps: no column places it, so it sits anywhere in "
                "the best trees at no cost",
                "sequences \"a\", \"d\" and \"g\" (rows 1, 4 and 7) are identical: no column "
                "tells them apart, so trees that differ only in where they sit tie",
                "sequences \"c\" and \"f\" (rows 3 and 6) are identical: no column tells them "
                "apart, so trees that differ only in where they sit tie"}));
  // The four shared rows all differ and none is all gaps, so an ordinary alignment gives no
  // warning.
  EXPECT_TRUE(statisticsWarnings(alignmentStatistics(kRows), kNames).empty());
}

// Names numbered out of order raise one warning naming the first pair out
// of order and --order; names without numbers, or in order, none.
TEST(RowOrder, NamesNumberedOutOfOrderAreWarnedOf) {
  // The numbers run 2, 4, 12, 3: the first fall is from row 3 to row 4. Comparing the names as
  // text would already object to Amy12 after Amy4.
  const auto warning = numberingWarning({"Amy2", "Amy4", "Amy12", "Amy3"});
  // Stops the test when no warning came, because the next check dereferences the optional.
  ASSERT_TRUE(warning.has_value());
  EXPECT_EQ(*warning,
            "the rows may not be in chromosome order: the numbers in the names do not increase "
            "down the rows (\"Amy12\" on row 3, then \"Amy3\" on row 4); brenvik takes the rows "
            "in chromosome order, and rows in another order give a wrong tree (some aligners "
            "reorder rows by default); put the rows in chromosome order, or give the order with "
            "--order FILE (the names, one per line, in chromosome order)");
  // None of these lists may raise a warning. In the ZNF names the first numbers fall, 9, 2, 1,
  // while the last ones rise, 1, 2, 10, so only the last run of digits can be what is compared.
  for (const std::vector<std::string> &names : std::vector<std::vector<std::string>>{
           {"Amy2", "Amy4", "Amy12"},        // numeric, not textual, order
           {"ZNF9_1", "ZNF2_2", "ZNF1_10"},  // the last run of digits counts
           {"Amy2", "Amy12", "Beta"},        // a name without a number
           {"Alpha", "Beta", "Gamma"}}) {
    // A failure is labelled with the list's second name, which differs between the four lists.
    EXPECT_EQ(numberingWarning(names), std::nullopt) << names[1];
  }
  // The counterpart of the first list above: the same three names with the last two exchanged, so
  // that 12 is followed by 4.
  EXPECT_TRUE(numberingWarning({"Amy2", "Amy12", "Amy4"}).has_value());
  EXPECT_TRUE(numberingWarning({"Amy2", "Amy2"}).has_value());  // not increasing
}

// The order file names every row once; each fault names the name and line.
TEST(RowOrder, AnOrderFileGivesEveryRowOnce) {
  const std::vector<std::string> names{"Amy2", "Amy12", "Amy4"};
  // Windows line endings, a blank line and blanks around a name are all passed over. Rows are
  // numbered from 0 here: Amy4, row 2, stands second and Amy12, row 1, stands third.
  EXPECT_EQ(parseRowOrder("Amy2\r\n\n  Amy4 \r\nAmy12\r\n", "order.txt", names),
            (std::vector<int>{0, 2, 1}));
  EXPECT_EQ(inRowOrder({"x", "y", "z"}, {0, 2, 1}), (std::vector<std::string>{"x", "z", "y"}));
  EXPECT_TRUE(isIdentityOrder({0, 1, 2}));
  EXPECT_FALSE(isIdentityOrder({0, 2, 1}));
  struct Case {
    std::string text;
    std::string message;
  };
  // A name given twice is reported at its second place together with the line of the first. A
  // missing name has no line of its own, so the message gives the last line read, 2, and the
  // name's row in the alignment counted from 1. A file without names gets no line number.
  const std::vector<Case> cases = {
      {"Amy2\nAmy3\nAmy4\nAmy12\n",
       "order.txt:2: the name \"Amy3\" is not a sequence of the alignment; the order file lists "
       "the alignment's names, one per line"},
      {"Amy2\nAmy4\nAmy2\nAmy12\n",
       "order.txt:3: the name \"Amy2\" is given twice (lines 1 and 3); each sequence stands once"},
      {"Amy2\nAmy4\n",
       "order.txt:2: the order file ends without \"Amy12\" (row 2 of the alignment); it must "
       "list every sequence once"},
      {"\n\n", "order.txt: no names: the order file lists none"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(errorOf([&] { parseRowOrder(c.text, "order.txt", names); }), c.message) << c.text;
  }
}

// ---------------------------------------------------------------------------
// Replicate files
// ---------------------------------------------------------------------------

namespace {

// Leaves out the index of each replicate and keeps their order, so that a whole file can be
// compared with plain lists of rows.
std::vector<std::vector<std::string>> rowsOf(const std::vector<Replicate> &reps) {
  std::vector<std::vector<std::string>> out;
  for (const auto &r : reps) out.push_back(r.rows);
  return out;
}

// The row and column counts are those of the alignment, and every header in the text has to agree
// with them. With no names given, the replicates are only held to the names of the first one.
std::vector<Replicate> replicates(const std::string &text, int rows, int cols,
                                  ReadOptions options = {},
                                  const std::vector<std::string> &names = {}) {
  return parseReplicates(text, "reps.txt", options, rows, cols, names);
}

}  // namespace

TEST(ReplicateFiles, SeqbootFileWithAHeaderPerReplicate) {
  const std::vector<Replicate> reps =
      readReplicates(dataPath("four_rows.seqboot"), {}, 4, 24, kNames);
  // The checks below index three replicates, so a wrong count has to end the test here.
  ASSERT_EQ(reps.size(), 3u);
  // Indexes start at 0 and follow the order of the file; the error messages count replicates from
  // 1.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(reps[static_cast<std::size_t>(k)].index, k);
  EXPECT_EQ(reps[0].rows[0], "AAAAAAAAAACCCCCCCCCCGGGG");
  EXPECT_EQ(reps[0].rows[3], "TTTTTTTTTTCCCCCCCCCCGGGG");
  // The second replicate in the file is the alignment itself, which checks all four rows; the
  // other two are checked by single rows.
  EXPECT_EQ(reps[1].rows, kRows);
  EXPECT_EQ(reps[2].rows[3], "TTTTTTTTTTTTTTTTTTTATTTT");
}

TEST(ReplicateFiles, LayoutsReadToTheSameReplicates) {
  const std::vector<std::vector<std::string>> expected{
      {"ACGT", "ACGA"}, {"CCGG", "CCGT"}, {"TTTT", "TTTA"}};
  struct Case {
    const char *name;
    std::string text;
    Format format;
  };
  // The native streams have one header for the whole file, so a new replicate begins once every
  // row has its 4 columns. With two blocks each, blank lines separate blocks and replicates alike
  // and only the count tells them apart: AC and GT complete a row, and the next block starts
  // replicate 2. The other cases repeat the header, with or without a blank line before it.
  const std::vector<Case> cases = {
      {"native, back to back, one block each",
       "2 4\n"
       "Alpha      ACGT\nBeta       ACGA\n\n"
       "Alpha      CCGG\nBeta       CCGT\n\n"
       "Alpha      TTTT\nBeta       TTTA\n",
       Format::Auto},
      {"native, back to back, two blocks each",
       "2 4\n"
       "Alpha      AC\nBeta       AC\n\n           GT\n           GA\n\n"
       "Alpha      CC\nBeta       CC\n\n           GG\n           GT\n\n"
       "Alpha      TT\nBeta       TT\n\n           TT\n           TA\n",
       Format::Native},
      {"native, a header in place of the separator",
       "2 4\n"
       "Alpha      ACGT\nBeta       ACGA\n"
       "2 4\n"
       "Alpha      CCGG\nBeta       CCGT\n"
       "2 4\n"
       "Alpha      TTTT\nBeta       TTTA\n",
       Format::Auto},
      {"seqboot, interleaved without blank lines, CRLF",
       crlf("2 4\nAlpha     AC\nBeta      AC\nGT\nGA\n"
            "2 4\nAlpha     CC\nBeta      CC\nGG\nGT\n"
            "2 4\nAlpha     TT\nBeta      TT\nTT\nTA\n"),
       Format::Phylip},
      {"seqboot, sequential, relaxed names",
       "  2  4\nAlpha ACGT\nBeta ACGA\n\n  2  4\nAlpha CCGG\nBeta CCGT\n\n  2  4\nAlpha TTTT\nBeta "
       "TTTA\n\n",
       Format::Auto},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ReadOptions options;
    options.format = c.format;
    std::vector<Replicate> reps;
    // The names are passed along, so every replicate's names are checked too, including the native
    // second blocks where the field is blank.
    ASSERT_NO_THROW(reps = replicates(c.text, 2, 4, options, {"Alpha", "Beta"}));
    EXPECT_EQ(rowsOf(reps), expected);
  }
}

TEST(ReplicateFiles, OneReplicateInAnyLayout) {
  // A file with a single replicate looks just like an alignment and still has to come back as a
  // list of one.
  const std::vector<Replicate> reps = replicates("2 4\nAlpha ACGT\nBeta ACGA\n", 2, 4);
  ASSERT_EQ(reps.size(), 1u);
  EXPECT_EQ(reps[0].rows, (std::vector<std::string>{"ACGT", "ACGA"}));
}

// Strict PHYLIP names are cut to 10 characters: such a name stands for the
// longer alignment name that it begins.
TEST(ReplicateFiles, CutNamesMatchTheirAlignmentNames) {
  // "Homo_sapie" fills the 10 characters and runs into its bases, and it begins the alignment's
  // "Homo_sapiens_1"; "Pan_troglo" begins "Pan_troglodytes" in the same way.
  const std::string text = "2 2\nHomo_sapieAC\nPan_troglo AG\n";
  const auto reps = replicates(text, 2, 2, {}, {"Homo_sapiens_1", "Pan_troglodytes"});
  EXPECT_EQ(reps[0].rows, (std::vector<std::string>{"AC", "AG"}));
  // "Homo_sapiX" shares nine characters with the name in the file but does not begin with it, so a
  // near match is refused.
  EXPECT_NE(errorOf([&] {
              replicates(text, 2, 2, {}, {"Homo_sapiX", "Pan_troglodytes"});
            }).find("is named"),
            std::string::npos);
}

TEST(ReplicateFiles, UnknownBasesFollowTheOption) {
  const std::string text = "2 3\nAlpha      ANA\nBeta       A?A\n";
  ReadOptions options;
  options.unknownAsGap = true;
  EXPECT_EQ(replicates(text, 2, 3, options)[0].rows, (std::vector<std::string>{"A-A", "A-A"}));
  // The error names the replicate as well as the line. The 48 characters compared end inside the
  // word "column", which is enough to show where the fault was found.
  EXPECT_EQ(errorOf([&] { replicates(text, 2, 3); }).substr(0, 48),
            "reps.txt:2: replicate 1: sequence \"Alpha\", colum");
}

TEST(ReplicateFiles, EachProblemIsNamedWithItsReplicate) {
  struct Case {
    const char *name;
    std::string text;
    std::vector<std::string> names;
    std::string message;
    // Last and with a default, so that only the cases with another width have to give it; the
    // number of rows is 2 throughout.
    int cols = 2;
  };
  const std::vector<Case> cases = {
      {"empty", "\n", {}, "reps.txt: no replicates: the input is empty"},
      {"FASTA",
       ">a\nAC\n>b\nAC\n",
       {},
       "reps.txt:1: replicate files are read in the native or PHYLIP layout, not FASTA"},
      {"no header",
       "Alpha AC\n",
       {},
       "reps.txt:1: expected a header line with the number of sequences and the number of columns"},
      {"header of another shape",
       "3 2\na AC\nb AC\nc AC\n",
       {},
       "reps.txt:1: the header announces 3 sequences of 2 columns; the alignment has 2 sequences "
       "of 2 columns"},
      {"later header of another shape",
       "2 2\na AC\nb AC\n2 3\na ACG\nb ACG\n",
       {},
       "reps.txt:4: replicate 2: the header announces 2 sequences of 3 columns; the alignment has "
       "2 sequences of "
       "2 columns"},
      {"row too short in the second replicate",
       "2 2\na AC\nb AC\n2 2\na AC\nb A\n",
       {},
       "reps.txt:6: replicate 2: sequence \"b\" has 1 character; the header says 2"},
      {"names out of order",
       "2 2\nAlpha AC\nBeta AC\n2 2\nBeta AC\nAlpha AC\n",
       {"Alpha", "Beta"},
       "reps.txt:5: replicate 2: sequence 1 is named \"Beta\" where the alignment has \"Alpha\"; "
       "replicates keep the "
       "alignment's sequences in the same order"},
      {"names differ from the first replicate",
       "2 2\nAlpha AC\nBeta AC\n2 2\nAlpha AC\nGamma AC\n",
       {},
       "reps.txt:6: replicate 2: sequence 2 is named \"Gamma\" where the first replicate has "
       "\"Beta\"; replicates "
       "keep the alignment's sequences in the same order"},
      {"native stream ends inside a replicate",
       "2 4\nAlpha      ACGT\nBeta       ACGA\n\nAlpha      AC\nBeta       AC\n",
       {},
       "reps.txt:5: replicate 2: sequence \"Alpha\" has 2 characters; the header says 4",
       4},
      {"native stream, block short of a row",
       "2 2\nAlpha      AC\nBeta       AC\n\nAlpha      AC\n",
       {},
       "reps.txt:5: replicate 2: block 1 has 1 row line; expected 2, one per sequence"},
      {"bad character in the third replicate",
       "2 1\na A\nb A\n2 1\na C\nb C\n2 1\na G\nb *\n",
       {},
       "reps.txt:9: replicate 3: sequence \"b\", column 1: character '*' cannot be scored "
       "(expected A, C, G, T "
       "or -)",
       1},
      {"header only", "2 4\n", {}, "reps.txt:1: no replicate after the header", 4},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(errorOf([&] { replicates(c.text, 2, c.cols, {}, c.names); }), c.message) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Bootstrap replicates
// ---------------------------------------------------------------------------

// The published outputs of both generators, from their authors' reference code.
TEST(Bootstrap, GeneratorsMatchTheirReferenceOutputs) {
  // Each call of next() moves the generator on, so the five values have to be compared in this
  // order.
  SplitMix64 sm(1234567);
  const std::array<std::uint64_t, 5> smExpected{6457827717110365317ULL, 3203168211198807973ULL,
                                                9817491932198370423ULL, 4593380528125082431ULL,
                                                16408922859458223821ULL};
  for (std::uint64_t v : smExpected) EXPECT_EQ(sm.next(), v);

  // With this small state the first outputs can be followed by hand: the second word gives 2 * 5 =
  // 10, rotated left by 7 bits it is 1280, and times 9 it is 11520. The step then makes that word
  // 2 xor (3 xor 1) = 0, so the second output is 0.
  Xoshiro256StarStar x({1, 2, 3, 4});
  const std::array<std::uint64_t, 10> xExpected{11520ULL,
                                                0ULL,
                                                1509978240ULL,
                                                1215971899390074240ULL,
                                                1216172134540287360ULL,
                                                607988272756665600ULL,
                                                16172922978634559625ULL,
                                                8476171486693032832ULL,
                                                10595114339597558777ULL,
                                                2904607092377533576ULL};
  for (std::uint64_t v : xExpected) EXPECT_EQ(x.next(), v);
}

// Replicate i's generator is the SplitMix64 stream from mix64(seed), read
// from its output 4i+1 on: reached directly, it must equal the stream read in
// order.
TEST(Bootstrap, ReplicateGeneratorsFollowOneStream) {
  const std::uint64_t seed = 987654321;
  // The stream starts from the mixed seed, not from the seed itself; starting it from the plain
  // number would give other words.
  SplitMix64 stream(SplitMix64::mix(seed));
  for (std::uint64_t i = 0; i < 5; ++i) {
    std::array<std::uint64_t, 4> words{};
    // Each replicate takes exactly four words, its generator's whole state, so the stream stays in
    // step: replicate 0 gets outputs 1 to 4 and replicate 2 gets 9 to 12.
    for (auto &w : words) w = stream.next();
    Xoshiro256StarStar fromStream(words);
    // Reached from the seed and the number alone, so a replicate's generator can be set up without
    // making those before it.
    Xoshiro256StarStar direct = bootstrapGenerator(seed, i);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(direct.next(), fromStream.next()) << "replicate " << i;
  }
}

// Column draws of the documented algorithm, computed by an independent
// implementation of it: they hold on every platform.
TEST(Bootstrap, ColumnDrawsAreTheDocumentedOnes) {
  struct Case {
    std::uint64_t seed;
    std::uint64_t replicate;
    std::uint32_t n;
    std::vector<std::uint32_t> draws;
  };
  // The cases cover a later replicate of the same seed, a seed of zero and a larger bound. They
  // tie together the seeding and the way below() turns raw output into a column, so a change to
  // either shows up here.
  const std::vector<Case> cases = {
      {20240611, 0, 10, {7, 1, 8, 5, 4, 7, 5, 4, 3, 0, 2, 6}},
      {20240611, 5, 10, {2, 7, 4, 7, 7, 3, 3, 3, 5, 2, 7, 7}},
      {0, 0, 7, {4, 5, 0, 2, 5, 6, 2, 3, 5, 6, 0, 0}},
      {42, 3, 1000, {48, 741, 128, 624, 399, 555, 37, 33, 15, 815, 343, 226}},
  };
  for (const Case &c : cases) {
    Xoshiro256StarStar g = bootstrapGenerator(c.seed, c.replicate);
    std::vector<std::uint32_t> got;
    for (std::size_t k = 0; k < c.draws.size(); ++k) got.push_back(g.below(c.n));
    EXPECT_EQ(got, c.draws) << "seed " << c.seed << " replicate " << c.replicate;
  }
}

TEST(Bootstrap, DrawsStayBelowTheBoundAndReachEveryValue) {
  // The bound also serves as the replicate number, which gives each bound its own stream. With a
  // bound of 1 the only possible draw is 0.
  for (std::uint32_t n : {1u, 2u, 7u, 64u, 1000u}) {
    Xoshiro256StarStar g = bootstrapGenerator(1, n);
    std::set<std::uint32_t> seen;
    for (int k = 0; k < 20000; ++k) {
      const std::uint32_t v = g.below(n);
      ASSERT_LT(v, n);
      seen.insert(v);
    }
    // At the largest bound, 1000, each value is expected about 20 times in 20000 draws, so a
    // missing one is very unlikely; the fixed seed makes the outcome the same on every run.
    EXPECT_EQ(seen.size(), n);
  }
  // Bounds near 2^32, where most draws of a biased method would go wrong.
  Xoshiro256StarStar g = bootstrapGenerator(2, 0);
  // The first bound is 2^31 + 1: taking 32-bit numbers modulo it would give the values below 2^31
  // - 1 twice as often as the others. Only the range is checked, since 1000 draws cannot show how
  // they spread over so many values.
  for (std::uint32_t n : {0x80000001u, 0xFFFFFFFFu}) {
    for (int k = 0; k < 1000; ++k) ASSERT_LT(g.below(n), n);
  }
}

// The shuffle and the fraction the heuristic search draws with: every order
// of three comes about equally often (a shuffle that swaps place i only with
// places below it makes the two cyclic orders alone), and fractions fill
// [0, 1) evenly.
TEST(Bootstrap, ShufflesAndFractionsAreUniform) {
  Xoshiro256StarStar g = bootstrapGenerator(3, 0);
  // Counts how often each order of 0, 1, 2 comes up. An order that never comes has no entry, so it
  // shows in the size of the map and not as a zero count.
  std::map<std::array<int, 3>, int> orders;
  for (int k = 0; k < 6000; ++k) {
    std::array<int, 3> a = {0, 1, 2};
    brenvik::shuffle(a.data(), a.size(), g);
    ++orders[a];
  }
  ASSERT_EQ(orders.size(), 6u);
  // 6000 shuffles over 6 orders give 1000 each. The standard deviation is about 29, so a margin of
  // 150 is some five of them.
  for (const auto &[order, count] : orders) EXPECT_NEAR(count, 1000, 150);
  std::array<int, 10> tenths{};
  for (int k = 0; k < 10000; ++k) {
    const double f = g.fraction();
    // Both bounds are asserted before the value is used as an index: a fraction of exactly 1 would
    // give 10, one past the end of the array.
    ASSERT_GE(f, 0.0);
    ASSERT_LT(f, 1.0);
    ++tenths[static_cast<std::size_t>(f * 10)];
  }
  for (int count : tenths) EXPECT_NEAR(count, 1000, 150);
}

TEST(Bootstrap, ReplicatesResampleWholeColumns) {
  const Alignment a{kNames, kRows};
  const std::vector<Replicate> reps = makeBootstrapReplicates(a, 20, 7);
  ASSERT_EQ(reps.size(), 20u);
  // The columns of the alignment, each read down the four rows: the first is "AAAT" and the last
  // "TA-T". Resampling rows separately would break such columns up and make ones that are not in
  // this set.
  std::set<std::string> columns;
  for (std::size_t c = 0; c < kRows[0].size(); ++c) {
    std::string col;
    for (const auto &row : kRows) col += row[c];
    columns.insert(col);
  }
  // One replicate may happen to equal the alignment, so what is required is that at least one of
  // the 20 differs.
  bool anyDiffers = false;
  for (std::size_t i = 0; i < reps.size(); ++i) {
    EXPECT_EQ(reps[i].index, static_cast<int>(i));
    ASSERT_EQ(reps[i].rows.size(), kRows.size());
    for (std::size_t c = 0; c < kRows[0].size(); ++c) {
      std::string col;
      // at() throws when a row came out too short, where plain indexing would read past its end.
      for (const auto &row : reps[i].rows) col += row.at(c);
      EXPECT_EQ(columns.count(col), 1u) << "replicate " << i << " column " << c;
    }
    anyDiffers = anyDiffers || reps[i].rows != kRows;
  }
  EXPECT_TRUE(anyDiffers);
}

TEST(Bootstrap, ASeedGivesTheSameReplicatesWhateverTheCount) {
  const Alignment a{kNames, kRows};
  const auto ten = makeBootstrapReplicates(a, 10, 12345);
  const auto again = makeBootstrapReplicates(a, 10, 12345);
  // Replicate i depends on the seed and on i but not on how many are asked for, so asking for more
  // later keeps the ones already made: these three must equal the first three of the ten.
  const auto three = makeBootstrapReplicates(a, 3, 12345);
  const auto other = makeBootstrapReplicates(a, 10, 12346);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(ten[i].rows, again[i].rows);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(ten[i].rows, three[i].rows);
  int same = 0;
  for (std::size_t i = 0; i < 10; ++i) same += ten[i].rows == other[i].rows ? 1 : 0;
  // Another seed has to change at least one replicate; asking that all ten differ would claim more
  // than random draws can promise.
  EXPECT_LT(same, 10);
  // Replicates of one seed differ from each other.
  EXPECT_NE(ten[0].rows, ten[1].rows);
}

TEST(Bootstrap, RefusesWhatCannotBeResampled) {
  const Alignment a{kNames, kRows};
  // Asking for no replicates is allowed and gives an empty list; a negative count is an error.
  EXPECT_TRUE(makeBootstrapReplicates(a, 0, 1).empty());
  EXPECT_THROW(makeBootstrapReplicates(a, -1, 1), std::invalid_argument);
  // Rows without columns leave nothing to draw from. This and the other refusals here are
  // std::invalid_argument, for a wrong call, and are expected without a file or a line.
  EXPECT_THROW(makeBootstrapReplicates(Alignment{{"a", "b"}, {"", ""}}, 1, 1),
               std::invalid_argument);
  // Rows of unequal length have no whole columns to draw: the second column exists in the first
  // row only.
  EXPECT_THROW(makeBootstrapReplicates(Alignment{{"a", "b"}, {"AC", "A"}}, 1, 1),
               std::invalid_argument);
}
