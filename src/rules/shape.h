// The shape of the rows handed to a search, checked by every search before
// it starts: nrows rows, each of ncols columns. Stated once, with one
// message, for the module's workspace, the exact runs and both farms.
#ifndef BRENVIK_RULES_SHAPE_H
#define BRENVIK_RULES_SHAPE_H

#include <string>
#include <vector>

namespace brenvik {

// What is wrong with the shape of `rows` ("replicate 4 has 6 rows, not 7";
// "replicate 4 has a row of 99 columns, not 100"), or empty when they are
// nrows rows of ncols columns. `subject` names them in the message.
inline std::string shapeProblem(const std::string &subject, const std::vector<std::string> &rows,
                                int nrows, int ncols) {
  if (static_cast<int>(rows.size()) != nrows) {
    return subject + " has " + std::to_string(rows.size()) + " rows, not " + std::to_string(nrows);
  }
  for (const std::string &row : rows) {
    if (static_cast<int>(row.size()) != ncols) {
      return subject + " has a row of " + std::to_string(row.size()) + " columns, not " +
             std::to_string(ncols);
    }
  }
  return {};
}

}  // namespace brenvik

#endif
