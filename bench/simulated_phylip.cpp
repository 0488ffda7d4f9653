// Prints an alignment simulated along a random duplication history
// (tests/simulate) as relaxed PHYLIP, for the benchmarks that run the
// brenvik program itself (exact_over_hosts.sh).
//   simulated_phylip ROWS COLUMNS SEED
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/simulated_alignment.h"

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: simulated_phylip ROWS COLUMNS SEED\n");
    return 2;
  }
  const int rows = std::atoi(argv[1]);
  const int cols = std::atoi(argv[2]);
  if (rows < 2 || rows > 64 || cols < 1) {
    std::fprintf(stderr, "simulated_phylip: 2 to 64 rows and 1 column or more\n");
    return 2;
  }
  const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const auto alignment = brenvik::simulate::simulatedAlignment(rows, cols, seed);
  std::printf("%d %d\n", rows, cols);
  for (std::size_t k = 0; k < alignment.size(); ++k)
    std::printf("s%zu %s\n", k + 1, alignment[k].c_str());
  return 0;
}
