// Entry of the PVM tests. CTest hands over the private daemon's directory as
// BRENVIK_PVM_TMP; the PVM library reads its settings from the environment.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv) {
  if (const char *dir = std::getenv("BRENVIK_PVM_TMP")) {
    setenv("PVM_TMP", dir, 1);
    setenv("PVM_ROOT", "/usr/lib/pvm3", 0);
    setenv("PVM_ALLOW_ROOT", "1", 1);  // CI runs as root
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
