// Replays inputs through a fuzz target outside the fuzzer: in the normal and
// sanitizer builds, each target is linked with this entry and run over its
// seed corpus and its regression cases.
//
//   <target>_replay PATH...
// Each PATH is a file or a directory (its regular files, in name order); a
// directory that does not exist is noted and passed over. Every input must be
// read or refused cleanly: the target aborts otherwise. Ends with status 0
// when every input passed and at least one was replayed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsOf(const fs::path &path) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    for (const auto &entry : fs::directory_iterator(path)) {
      if (entry.is_regular_file()) out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
  } else if (fs::exists(path, ec)) {
    out.push_back(path);
  } else {
    std::printf("%s: no such file or directory, nothing replayed from it\n", path.c_str());
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  int replayed = 0;
  for (int a = 1; a < argc; ++a) {
    for (const fs::path &file : inputsOf(argv[a])) {
      std::ifstream in(file, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", file.c_str());
        return 2;
      }
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      std::printf("replaying %s (%zu bytes)\n", file.c_str(), bytes.size());
      std::fflush(stdout);
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
      ++replayed;
    }
  }
  std::printf("%d inputs replayed\n", replayed);
  return replayed > 0 ? 0 : 1;
}
