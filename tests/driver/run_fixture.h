// Temporary directories and files for the tests that run whole runs.
#ifndef BRENVIK_TESTS_DRIVER_RUN_FIXTURE_H
#define BRENVIK_TESTS_DRIVER_RUN_FIXTURE_H

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace driver_fixtures {

// A fresh directory under the temporary directory, removed at the end.
class TempDir {
 public:
  explicit TempDir(const std::string &name) {
    path_ = std::filesystem::temp_directory_path() /
            ("brenvik-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  std::string operator/(const std::string &name) const { return (path_ / name).string(); }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every regular file of a directory with its content.
inline std::map<std::string, std::string> filesOf(const std::string &dir) {
  std::map<std::string, std::string> out;
  for (const auto &e : std::filesystem::directory_iterator(dir)) {
    if (e.is_regular_file()) out[e.path().filename().string()] = slurp(e.path().string());
  }
  return out;
}

// The outputs of the run in `dir` that depend on its inputs alone: every file
// but the run log, with what differs from one run of the same inputs to the
// next (dates, times, the command line, the running and the kernel, the output
// directory, the replicates found done by --resume) taken out of summary.json
// and report.html.
inline std::map<std::string, std::string> runOutputsOf(const std::string &dir) {
  std::map<std::string, std::string> files = filesOf(dir);
  files.erase("brenvik.log");
  static const std::regex ownLines(
      R"re((  "(seconds|output_directory|replicates_resumed)": [^\n]*\n))re"
      R"re(|(<tr><th>(command line|started|time taken|running|scoring kernel)</th>)re"
      R"re(<td>[^\n]*</td></tr>\n))re");
  for (const char *name : {"summary.json", "report.html"}) {
    auto it = files.find(name);
    if (it != files.end()) it->second = std::regex_replace(it->second, ownLines, "");
  }
  return files;
}

// A relaxed PHYLIP file of the given rows, named s1, s2, ...
inline std::string phylipText(const std::vector<std::string> &rows) {
  std::string text = std::to_string(rows.size()) + " " + std::to_string(rows[0].size()) + "\n";
  for (std::size_t k = 0; k < rows.size(); ++k)
    text += "s" + std::to_string(k + 1) + " " + rows[k] + "\n";
  return text;
}

}  // namespace driver_fixtures

#endif
