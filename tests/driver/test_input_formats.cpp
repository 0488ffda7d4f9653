// The readers of NEXUS and Clustal files and the sources they read from
// (files, gzip, standard input): files written by real tools read to the rows
// of their FASTA twin; each refusal names the source, the line and the
// problem.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/clustal.h"
#include "driver/alignment_input/nexus.h"
#include "driver/alignment_input/source.h"

using namespace brenvik::driver;

namespace {

// Ends in a slash because file names are appended to it directly, as in kFormats +
// "biopython.aln". BRENVIK_DRIVER_TEST_DATA is a macro that has to be set when the test is
// compiled.
const std::string kFormats = std::string(BRENVIK_DRIVER_TEST_DATA) + "/formats/";

// Does not report a file that cannot be opened: the result is then an empty string, so a misplaced
// test file shows up as failed checks in the caller. Binary mode matters because the same helper
// loads gzip bytes, which must arrive unchanged.
std::string fileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

Alignment fastaTwin() {
  return readAlignment(std::string(BRENVIK_EXAMPLES) + "/tandem6.fasta", {});
}

// Returns void because ASSERT_EQ leaves the function with a plain return. That return ends this
// helper, not the test that called it, so a loop over several files goes on to the next one. Names
// are compared first, so rows are not looked up by index in a reading whose names already differ.
void expectSameRows(const RawRows &raw, const Alignment &twin) {
  ASSERT_EQ(raw.names, twin.names);
  for (std::size_t r = 0; r < twin.rows.size(); ++r)
    EXPECT_EQ(raw.joined(r), twin.rows[r]) << "row " << r;
}

// A template so that either row reader can be passed in. The source is named "in", which is why
// the messages expected below begin with "in:". An exception of another type than InputError is
// not caught here and fails the test.
template <typename Read>
std::string refusal(Read read, const std::string &text) {
  try {
    read(text, "in");
  } catch (const InputError &e) {
    return e.what();
  }
  // Equal to none of the expected messages, so a reader that wrongly accepts a text fails the
  // comparison with a readable reason.
  return "(read without error)";
}

// Makes one complete gzip member in memory, so that tests can join, cut or damage its bytes. No
// header fields are set, so the member starts with the plain 10-byte gzip header.
std::string gzipOf(const std::string &text) {
  z_stream z{};
  // Adding 16 to the window bits asks zlib for a gzip header and trailer in place of its own zlib
  // wrapper.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The bound depends on the settings given to deflateInit2, so it is asked for after that call.
  // With this much room, a single deflate call with Z_FINISH can end the stream, which the check
  // for Z_STREAM_END relies on.
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // The bound is usually larger than the result. Left in place, the unused zero bytes would follow
  // the member as trailing data and spoil the tests that join members or append to one.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

// Each text is put to both detectors, so a format test that also claims the other format's files
// fails here, even if the reader itself gets the rows right.
TEST(InputFormats, FilesWrittenByRealToolsReadToTheirFastaTwin) {
  const Alignment twin = fastaTwin();
  for (const char *name : {"biopython.nex", "seqboot_interleaved.nex"}) {
    SCOPED_TRACE(name);
    const std::string text = fileText(kFormats + name);
    EXPECT_TRUE(looksLikeNexus(text));
    EXPECT_FALSE(looksLikeClustal(text));
    expectSameRows(readNexusRows(text, name), twin);
  }
  const std::string clustal = fileText(kFormats + "biopython.aln");
  EXPECT_TRUE(looksLikeClustal(clustal));
  EXPECT_FALSE(looksLikeNexus(clustal));
  expectSameRows(readClustalRows(clustal, "biopython.aln"), twin);
}

// The brackets in the quoted name belong to the name, while those outside quotes are comments. In
// row b, ".~x" becomes "A-?": the match character copies the A of the first row, the declared gap
// becomes '-' and the declared missing sign '?'. Its second piece "..C" becomes "TTC". In row c,
// the state sets {AG} and (CT) become the ambiguity codes R and Y. The trees block after the
// matrix must not disturb the rows.
TEST(InputFormats, NexusHonoursMissingGapMatchcharCommentsAndInterleave) {
  const std::string text =
      "#NEXUS [written by hand]\n"
      "begin taxa; dimensions ntax=3; taxlabels 'copy (one[])' b c; end;\n"
      "begin characters; dimensions nchar=6;\n"
      "  format datatype=dna missing=x gap=~ matchchar=. interleave;\n"
      "  matrix\n"
      "  'copy (one[])' ACG [a comment] []\n"
      "  b          .~x\n"
      "  c          {AG}(CT)n\n"
      "\n"
      "  'copy (one[])' TTA\n"
      "  b          ..C\n"
      "  c          TTx\n"
      "  ;\n"
      "end;\n"
      "begin trees; tree t = (('copy (one[])',b)[],c); end;\n";
  const RawRows raw = readNexusRows(text, "in.nex");
  EXPECT_EQ(raw.names, (std::vector<std::string>{"copy (one[])", "b", "c"}));
  EXPECT_EQ(raw.joined(0), "ACGTTA");
  EXPECT_EQ(raw.joined(1), "A-?TTC");
  EXPECT_EQ(raw.joined(2), "RYNTT?");
}

TEST(InputFormats, NexusRefusalsNameTheSourceTheLineAndTheProblem) {
  struct Case {
    const char *what;
    std::string text;
    std::string message;
  };
  const std::string head =
      "#NEXUS\nbegin data;\ndimensions ntax=3 nchar=4;\nformat datatype=dna;\nmatrix\n";
  const std::string kEmptyCommentInStateSet =
      "an empty comment \"[]\" inside a state set \"( )\" of the MATRIX, which the NEXUS library "
      "cannot read; remove the comment";
  // The cases with an excessive NTAX or NCHAR stop right after the counts, so the count has to be
  // refused before the missing matrix or end is noticed. With "ntax = 65" on the line below
  // "dimensions", the line reported is that of the number, 4, not that of the command, 3. Problems
  // of the file as a whole, such as protein data or two matrices, carry no line.
  const Case cases[] = {
      {"too few rows", head + "a ACGT\nb ACGT\n;\nend;\n",
       "in:8: Unexpected ; after only 2 taxa were read (expecting characters for 3 taxa)"},
      {"a name given twice", head + "a ACGT\na ACGT\nc ACGT\n;\nend;\n",
       "in:7: Data for this taxon (a) has already been saved"},
      {"no end", head + "a ACGT\nb ACGT\nc ACGT\n",
       "in:9: Unexpected end-of-file while reading DATA block"},
      {"protein",
       "#NEXUS\nbegin data; dimensions ntax=2 nchar=2; format datatype=protein;\nmatrix\na AC\nb "
       "AD\n;end;\n",
       "in: the NEXUS matrix holds protein data (FORMAT DATATYPE=PROTEIN); brenvik scores DNA"},
      {"no matrix", "#NEXUS\nbegin trees; tree t = (a,b); end;\n",
       "in: the NEXUS file has no DATA or CHARACTERS block"},
      {"two matrices",
       "#NEXUS\nbegin data; dimensions ntax=2 nchar=1; format datatype=dna; matrix a A b C; end;\n"
       "begin data; dimensions ntax=2 nchar=1; format datatype=dna; matrix a A b C; end;\n",
       "in: the NEXUS file has 2 DATA or CHARACTERS blocks; brenvik reads a file with one "
       "alignment"},
      {"more taxa than a search takes", "#NEXUS\nbegin data;\ndimensions\n ntax = 65 nchar=4;\n",
       "in:4: NTAX announces 65 taxa; an alignment has 2 to 64"},
      {"a count past every integer",
       "#NEXUS\nbegin data; dimensions ntax=99999999999999999999999 nchar=4;\n",
       "in:2: NTAX announces too many taxa; an alignment has 2 to 64"},
      {"a count after comments as the NEXUS library reads them (found by the fuzzer)",
       "#NEXUS\nbegin data;\ndimensions ntax = [[ a] [b[c] d] 999999999 nchar=4;\n",
       "in:3: NTAX announces 999999999 taxa; an alignment has 2 to 64"},
      {"more characters than the file holds", head.substr(0, 30) + "nchar=100000;\n",
       "in:3: NCHAR announces 100000 characters, more than the file holds"},
      {"not NEXUS", ">a\nACGT\n", "in:1: expected \"#NEXUS\" at the start of a NEXUS file"},
      {"a bad state", head + "a ACGT\nb AC*T\nc ACGT\n;\nend;\n",
       "in:7: Error reading character 3 for taxon 2 (name \"b\"): Invalid state specified \"*\""},
      {"an empty comment in a state set", head + "a ACGT\nb AC(G[])T\nc ACGT\n;\nend;\n",
       "in:7: " + kEmptyCommentInStateSet},
      {"an empty comment in a state set left open",
       "#NEXUS\nbegin data;dimensions ntax=3 nchar=6;\nMatrix\n''([]",
       "in:4: " + kEmptyCommentInStateSet},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The whole message is compared, so any change of wording in a refusal has to be made here
    // too.
    EXPECT_EQ(refusal(readNexusRows, c.text), c.message);
  }
}

// The text has Windows line ends, and its numbers count residues without gaps: "ACGT-A" is
// followed by 5. Neither the numbers, the carriage returns nor the conservation lines may end up
// in the rows.
TEST(InputFormats, ClustalReadsBlocksConservationLinesAndCounts) {
  const std::string text =
      "CLUSTAL W (1.83) multiple sequence alignment\r\n"
      "\r\n"
      "seq_a      ACGT-A 5\r\n"
      "seq_b      ACGTTA 6\r\n"
      "           ****.*\r\n"
      "\r\n"
      "seq_a      GG\r\n"
      "seq_b      G-\r\n"
      "           *\r\n";
  const RawRows raw = readClustalRows(text, "in.aln");
  EXPECT_EQ(raw.names, (std::vector<std::string>{"seq_a", "seq_b"}));
  EXPECT_EQ(raw.joined(0), "ACGT-AGG");
  EXPECT_EQ(raw.joined(1), "ACGTTAG-");
  // The lines are those of the first block, where each name first appears, not of its repeat in
  // the second block.
  EXPECT_EQ(raw.nameLines, (std::vector<int>{3, 4}));
  // Two blocks of two rows give four pieces, stored block by block, so index 3 is seq_b in the
  // second block. The assertion stops the test before that index could run past the end.
  ASSERT_EQ(raw.pieces.size(), 4U);
  EXPECT_EQ(raw.pieces[3].line, 8);  // a refused character is reported at its line
}

TEST(InputFormats, ClustalRefusalsNameTheSourceTheLineAndTheProblem) {
  struct Case {
    const char *what;
    std::string text;
    std::string message;
  };
  const std::string head = "CLUSTAL W\n\n";
  const Case cases[] = {
      {"no header", "a ACGT\nb ACGT\n",
       "in:1: expected the Clustal header line, starting with \"CLUSTAL\""},
      {"empty", "\n\n", "in: no alignment: the input is empty"},
      {"header alone", "CLUSTAL\n\n", "in:2: no sequence lines after the CLUSTAL header"},
      {"names out of order", head + "a AC\nb AC\n\nb GT\na GT\n",
       "in:6: expected sequence \"a\" (row 1 of every block), found \"b\""},
      {"a row missing from a later block", head + "a AC\nb AC\nc AC\n\na GT\nb GT\n",
       "in:8: block 2 has 2 of the 3 sequences of the first block"},
      {"a row too many in a later block", head + "a AC\nb AC\n\na GT\nb GT\nc GT\n",
       "in:8: block 2 has more lines than the 2 sequences of the first block"},
      {"blocks run together", head + "a AC\nb AC\na GT\nb GT\n",
       "in:5: the name \"a\" appears twice in the first block (lines 3 and 5); blocks are "
       "separated by blank lines"},
      {"uneven block", head + "a ACG\nb AC\n",
       "in:4: sequence \"b\" has 2 characters in this block where \"a\" has 3"},
      {"indented sequence line", head + "a AC\n  b AC\n",
       "in:4: a line starting with a blank: expected a conservation line (only '*', ':', '.' and "
       "blanks) under a "
       "block; a sequence line starts with its name"},
      {"no sequence", head + "a\nb AC\n",
       "in:3: sequence line \"a\" without a sequence after the name"},
      {"words in the sequence", head + "a AC GT\nb ACGT\n",
       "in:3: expected a name, a sequence and optionally a count of residues; found 3 words"},
      {"conservation line first", head + "   **\na AC\n",
       "in:3: a conservation line without a block of sequence lines above it"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refusal(readClustalRows, c.text), c.message);
  }
}

TEST(InputSource, GzipIsToldByItsContentAndReadWholeOrRefused) {
  const std::string gz = fileText(kFormats + "biopython.aln.gz");
  ASSERT_TRUE(isGzip(gz));
  EXPECT_EQ(gunzip(gz, "x.gz"), fileText(kFormats + "biopython.aln"));
  // The same file read through readSource, which has to recognise the compression itself and hand
  // back the plain text.
  EXPECT_EQ(readSource(kFormats + "biopython.aln.gz"), fileText(kFormats + "biopython.aln"));
  // Two members back to back, as `cat a.gz b.gz` makes, read as one text.
  EXPECT_EQ(gunzip(gzipOf("ACGT\n") + gzipOf("TTTT\n"), "x.gz"), "ACGT\nTTTT\n");
  // A member that holds no text is still complete, so it gives an empty string and not the error
  // for data that ends too early.
  EXPECT_EQ(gunzip(gzipOf(""), "x.gz"), "");

  struct Case {
    const char *what;
    std::string bytes;
    std::string message;
  };
  const std::string good = gzipOf(std::string(5000, 'A'));
  std::string damaged = good;
  // The header takes bytes 0 to 9, so byte 12 lies in the compressed data and the file is still
  // recognised as gzip. The XOR with a nonzero value guarantees that the byte really changes.
  damaged[12] = static_cast<char>(damaged[12] ^ 0x55);
  const Case cases[] = {
      {"cut short", good.substr(0, good.size() / 2),
       "x.gz: the gzip data ends too early (the file is cut short)"},
      {"header alone", good.substr(0, 10),
       "x.gz: the gzip data ends too early (the file is cut short)"},
      {"damaged", damaged, "x.gz: damaged gzip data ("},  // then what zlib found
      {"trailing bytes", good + "junk",
       "x.gz: data after the end of the gzip stream that is not another gzip member"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    try {
      gunzip(c.bytes, "x.gz");
      ADD_FAILURE() << "no error";
    } catch (const InputError &e) {
      // Compares just the start of the message, as long as the expected text, because the
      // "damaged" case goes on with zlib's own words. A shorter message is no problem for substr
      // and simply compares unequal.
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }
}

TEST(InputSource, NamesAndMissingFiles) {
  // "-" is the argument that stands for standard input; here it is only turned into its name for
  // messages, and nothing is read from it.
  EXPECT_EQ(sourceName("-"), "standard input");
  EXPECT_EQ(sourceName("a.phy"), "a.phy");
  try {
    readSource(kFormats + "no-such-file");
    ADD_FAILURE() << "no error";
  } catch (const InputError &e) {
    // The message opens with the path as it was given and ends with the system's text for a
    // missing file.
    EXPECT_EQ(std::string(e.what()),
              kFormats + "no-such-file: cannot open: No such file or directory");
  }
}
