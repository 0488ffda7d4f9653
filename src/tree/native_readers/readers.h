// The parsers behind loadData and loadBootstrapData, over an open stream, so
// that they can be run on any source (a file, a temporary file holding a
// string). The public readers in tree.h open the file, call these and set the
// globals.
//
// Layout read (alignment file and replicate file alike):
//   - a header line beginning with two integers, the number of sequences and
//     the number of columns; the rest of the line is ignored;
//   - blocks of one row line per sequence, row 0 first; the first 11
//     characters of a row line are skipped, spaces are dropped, every other
//     character is appended to the row of that line;
//   - exactly one separator line after a block, ignored whatever it holds
//     (and read whole, however long it is).
// A carriage return right before a newline belongs to the line end.
//
// Every malformed input ends the process (brenvik::endWithMessage) with one
// line on standard output naming the source, the line and the problem. When a
// failure handler that throws is installed (brenvik::setFailureHandler), the
// exception passes through the reader, which then holds no memory.
#ifndef BRENVIK_TREE_NATIVE_READERS_READERS_H
#define BRENVIK_TREE_NATIVE_READERS_READERS_H

#include <cstdio>

namespace brenvik::input {

// What a reader hands back. `rows` / `sets` are malloc'd; every row is a
// zeroed buffer of seqLength + 1 bytes holding exactly seqLength characters
// and its terminator. The caller owns them (releaseRows / releaseReplicates).
struct Alignment {
  int nbSpecies = 0;
  int seqLength = 0;
  char **rows = nullptr;  // nbSpecies rows
};

struct ReplicateSet {
  int nbSpecies = 0;
  int seqLength = 0;
  int nbsets = 0;
  char ***sets = nullptr;  // nbsets replicates of nbSpecies rows
};

// Reads an alignment file from `in`; `source` names it in messages.
// When `progress` is not null, prints on it "n=%d, l=%d\n" right after the
// header numbers and "chaine=%s;\n" after every row line, block after block,
// including the one further pass made when the last row line ends with a
// newline (every row printed once more, unchanged).
Alignment readAlignment(std::FILE *in, const char *source, std::FILE *progress);

// Reads `nbsets` replicates from a replicate file `in`; prints nothing.
// A replicate ends after the first of its blocks (and the separator line
// after it) at which its row 0 holds exactly seqLength characters.
ReplicateSet readReplicates(std::FILE *in, const char *source, int nbsets);

// The replicate that loadBootstrapData makes the current alignment: index 3
// when there are at least four replicates, otherwise the last one.
int currentReplicateIndex(int nbsets);

void releaseRows(char **rows, int nbSpecies);
void releaseReplicates(char ***sets, int nbsets, int nbSpecies);

}  // namespace brenvik::input

#endif
