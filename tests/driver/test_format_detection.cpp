// Telling the format of an alignment from its content: every file written by
// a real tool reads to its FASTA twin, told from the content and when named;
// a reading that has to make up a name or that starts a sequence at a line
// led by blanks does not fit; two layouts that fit with different alignments
// are refused; and the messages of the common mistakes say what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/replicate_files.h"

using namespace brenvik::driver;

namespace {

const std::string kFormats = std::string(BRENVIK_DRIVER_TEST_DATA) + "/formats/";

Alignment fastaTwin() {
  return readAlignment(std::string(BRENVIK_EXAMPLES) + "/tandem6.fasta", {});
}

ReadOptions as(Format format) {
  ReadOptions options;
  options.format = format;
  return options;
}

std::string refusal(const std::string &text, Format format = Format::Auto) {
  try {
    parseAlignment(text, "in", as(format));
  } catch (const InputError &e) {
    return e.what();
  }
  return "(read without error)";
}

}  // namespace

TEST(FormatDetection, FilesWrittenByRealToolsReadToTheirFastaTwin) {
  struct Case {
    const char *file;
    Format format;  // the format that names it
  };
  const Case cases[] = {
      {"seqboot_sequential.phy", Format::PhylipSequential},  // continuation lines indented
      {"seqboot_interleaved.phy", Format::PhylipInterleaved},
      {"biopython_sequential.phy", Format::Phylip},
      {"biopython.nex", Format::Nexus},
      {"seqboot_interleaved.nex", Format::Nexus},
      {"biopython.aln", Format::Clustal},
      {"biopython.aln.gz", Format::Clustal},
  };
  const Alignment twin = fastaTwin();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    for (Format format : {Format::Auto, c.format}) {
      const Alignment a = readAlignment(kFormats + c.file, as(format));
      EXPECT_EQ(a.names, twin.names);
      EXPECT_EQ(a.rows, twin.rows);
    }
  }
}

// The layout PHYLIP's own tools write: each sequence over several lines, the
// continuation lines indented past the name field. Read as the native layout
// it would make up names for the continuation lines.
TEST(FormatDetection, IndentedContinuationLinesAreReadAsOneSequence) {
  const std::string text =
      "3 20\n"
      "a          ACGTACGTAC\n"
      "           GGGGGGGGGG\n"
      "b          ACGTACGTTC\n"
      "           GGGGGGGGGG\n"
      "c          ACGAACGTAC\n"
      "           GGGGGGGGGA\n";
  const Alignment a = parseAlignment(text, "in", {});
  EXPECT_EQ(a.names, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(a.rows, (std::vector<std::string>{"ACGTACGTACGGGGGGGGGG", "ACGTACGTTCGGGGGGGGGG",
                                              "ACGAACGTACGGGGGGGGGA"}));
}

TEST(FormatDetection, LayoutsThatFitWithDifferentAlignmentsAreRefused) {
  // Interleaved: AA and GG, their second halves below. Sequential: AA over
  // two lines, then CC over two lines.
  const std::string text = "2 6\nAA CC\nGG TT\nCC AA\nTT GG\n";
  EXPECT_EQ(refusal(text),
            "in: the file reads as PHYLIP interleaved and as PHYLIP sequential, with different "
            "alignments; say "
            "which it is with --format phylip-interleaved or --format phylip-sequential");
  EXPECT_EQ(refusal(text, Format::Phylip), refusal(text));
  const Alignment interleaved = parseAlignment(text, "in", as(Format::PhylipInterleaved));
  EXPECT_EQ(interleaved.names, (std::vector<std::string>{"AA", "GG"}));
  EXPECT_EQ(interleaved.rows, (std::vector<std::string>{"CCCCAA", "TTTTGG"}));
  const Alignment sequential = parseAlignment(text, "in", as(Format::PhylipSequential));
  EXPECT_EQ(sequential.names, (std::vector<std::string>{"AA", "CC"}));
  EXPECT_EQ(sequential.rows, (std::vector<std::string>{"CCGGTT", "AATTGG"}));
}

TEST(FormatDetection, CommonMistakesAreNamed) {
  struct Case {
    const char *what;
    std::string text;
    std::string message;
  };
  const std::string six = "a ACGT\nb ACGT\nc ACGA\nd ACGT\ne TCGT\nf ACGT\n";
  const Case cases[] = {
      {"more rows than the header says", "5 4\n" + six,
       "in:1: the header announces 5 sequences, but the file has 6 (of 4 columns each); the "
       "header's counts "
       "must match the file"},
      {"fewer rows than the header says", "7 4\n" + six,
       "in:1: the header announces 7 sequences, but the file has 6 (of 4 columns each); the "
       "header's counts "
       "must match the file"},
      {"more columns than the rows have", "6 5\n" + six,
       "in:1: the header announces 5 columns, but each of the 6 sequences has 4; the header's "
       "counts must "
       "match the file"},
      {"a file of replicates", "2 2\na AC\nb AG\n2 2\na AA\nb GG\n",
       "in:4: a second header line: the file holds several replicate alignments (as seqboot writes "
       "them); give "
       "it with --replicates, and the alignment itself as ALIGNMENT"},
      {"a FASTA record without a name", ">a\nACGT\n> \nACGT\n",
       "in:3: a '>' line without a name; every sequence needs one"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refusal(c.text), c.message);
  }
}

TEST(FormatDetection, EveryLineEndIsRead) {
  const Alignment twin = parseAlignment(">a\nACGT\n>b\nACGA\n", "in", {});
  for (const char *text :
       {">a\rACGT\r>b\rACGA\r", ">a\r\nACGT\r\n>b\r\nACGA", "2 4\ra ACGT\rb ACGA\r"}) {
    SCOPED_TRACE(text);
    const Alignment a = parseAlignment(text, "in", {});
    EXPECT_EQ(a.names, twin.names);
    EXPECT_EQ(a.rows, twin.rows);
  }
}

// seqboot's replicates, in its sequential and its interleaved layout, are the
// same three replicates (one seed) of the alignment.
TEST(FormatDetection, SeqbootReplicatesAreReadInBothLayouts) {
  const Alignment twin = fastaTwin();
  const auto sequential =
      readReplicates(kFormats + "seqboot_replicates_sequential.phy", {}, 6, 300, twin.names);
  const auto interleaved =
      readReplicates(kFormats + "seqboot_replicates_interleaved.phy", {}, 6, 300, twin.names);
  ASSERT_EQ(sequential.size(), 3U);
  ASSERT_EQ(interleaved.size(), 3U);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(sequential[k].index, static_cast<int>(k));
    EXPECT_EQ(sequential[k].rows, interleaved[k].rows);
    EXPECT_NE(sequential[k].rows, twin.rows);
  }
}
