// The rows of an alignment as a reader of one format found them, before the
// character rules and the shape checks that every format shares are applied
// (see alignment.h): each row's text comes in pieces, each with the line it
// stands on, so that a refused character is reported at its line.
#ifndef BRENVIK_DRIVER_ALIGNMENT_INPUT_RAW_ROWS_H
#define BRENVIK_DRIVER_ALIGNMENT_INPUT_RAW_ROWS_H

#include <cstddef>
#include <string>
#include <vector>

namespace brenvik::driver {

struct RawRows {
  struct Piece {
    std::size_t row;   // index into names
    int line;          // from 1; 0 when the reader cannot tell
    std::string text;  // characters of the row, in order; spaces and tabs are dropped later
  };
  std::vector<std::string> names;  // one per row, as written
  std::vector<int> nameLines;      // the line of each name (0: unknown)
  std::vector<Piece> pieces;       // in reading order

  // The whole text of row r, pieces joined (what tests compare).
  std::string joined(std::size_t r) const {
    std::string out;
    for (const Piece &p : pieces) {
      if (p.row == r) out += p.text;
    }
    return out;
  }
};

}  // namespace brenvik::driver

#endif
