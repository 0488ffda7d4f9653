// Fuzz target: the replicate file reader of the tree module (what
// loadBootstrapData runs on an open file).
//
// The first byte of an input chooses how many replicates the caller asks
// for: 1 + (byte % 8), so a corpus file starting with the digit '0' asks for
// one replicate, '4' for five, '7' for eight. The rest is the file.
//
// Every input is either read into that many replicates of nb_species rows of
// exactly seq_length characters, or refused with the clean one-line failure;
// nothing stays allocated either way.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "tree/native_readers/readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
  using namespace brenvik;
  if (size == 0) return 0;
  fuzz::throwOnFailure();
  const int nbsets = 1 + bytes[0] % 8;
  fuzz::InputStream in(bytes + 1, size - 1);
  try {
    const input::ReplicateSet s = input::readReplicates(in.get(), fuzz::kSource, nbsets);
    if (s.nbSpecies < 1 || s.seqLength < 0) fuzz::broken("counts out of range");
    if (s.nbsets != nbsets || s.sets == nullptr) fuzz::broken("not the replicates asked for");
    const int current = input::currentReplicateIndex(s.nbsets);
    if (current < 0 || current >= s.nbsets) fuzz::broken("current replicate out of range");
    for (int r = 0; r < s.nbsets; ++r) {
      if (s.sets[r] == nullptr) fuzz::broken("missing replicate");
      for (int i = 0; i < s.nbSpecies; ++i) fuzz::expectRow(s.sets[r][i], s.seqLength);
    }
    input::releaseReplicates(s.sets, s.nbsets, s.nbSpecies);
  } catch (const FailureRaised &failure) {
    fuzz::expectCleanFailure(failure.text);
  }
  return 0;
}
