// Temporary directories, files and alignments for the tests that run whole
// runs.
#ifndef BRENVIK_TESTS_DRIVER_RUN_FIXTURE_H
#define BRENVIK_TESTS_DRIVER_RUN_FIXTURE_H

#include <string>
#include <vector>

#include "common/files.h"

namespace driver_fixtures {

// The shared file helpers (tests/common/files.h), under the names these
// tests use.
using brenvik::test::filesOf;
using brenvik::test::slurp;
using brenvik::test::spit;
using brenvik::test::TempDir;

// A relaxed PHYLIP file of the given rows, named s1, s2, ...
inline std::string phylipText(const std::vector<std::string> &rows) {
  std::string text = std::to_string(rows.size()) + " " + std::to_string(rows[0].size()) + "\n";
  for (std::size_t k = 0; k < rows.size(); ++k)
    text += "s" + std::to_string(k + 1) + " " + rows[k] + "\n";
  return text;
}

}  // namespace driver_fixtures

#endif
