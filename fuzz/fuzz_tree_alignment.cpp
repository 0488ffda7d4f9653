// Fuzz target: the alignment file reader of the tree module (what loadData
// runs on an open file), progress lines included.
//
// Every input is either read into nb_species rows of exactly seq_length
// characters, or refused with the clean one-line failure; nothing stays
// allocated either way.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fuzz_support.h"
#include "tree/native_readers/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
  using namespace brenvik;
  fuzz::throwOnFailure();
  static std::FILE *const progress = std::fopen("/dev/null", "w");
  fuzz::InputStream in(bytes, size);
  try {
    const input::Alignment a = input::readAlignment(in.get(), fuzz::kSource, progress);
    if (a.nbSpecies < 1 || a.seqLength < 0) fuzz::broken("counts out of range");
    if (a.rows == nullptr) fuzz::broken("no row array");
    for (int i = 0; i < a.nbSpecies; ++i) fuzz::expectRow(a.rows[i], a.seqLength);
    input::releaseRows(a.rows, a.nbSpecies);
  } catch (const FailureRaised &failure) {
    fuzz::expectCleanFailure(failure.text);
  }
  return 0;
}
