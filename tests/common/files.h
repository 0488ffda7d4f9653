// Files for the tests: temporary directories that no other test, run or
// worktree can share (made by mkdtemp), whole-file reading and writing, and
// temporary streams.
// Every test suite takes these from here.
#ifndef BRENVIK_TESTS_COMMON_FILES_H
#define BRENVIK_TESTS_COMMON_FILES_H

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace brenvik::test {

// A fresh directory under the temporary directory, named after `name` and
// made unique by mkdtemp, removed with everything in it at the end.
class TempDir {
 public:
  explicit TempDir(const std::string &name) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("brenvik-" + name + "-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  std::string operator/(const std::string &name) const { return (path_ / name).string(); }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The whole file, bytes as they are ("" when it cannot be read).
inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void spit(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A temporary stream holding `text`, positioned at its start (the readers
// of the tree module take a FILE *); it goes when it is closed.
inline std::FILE *streamOf(const std::string &text) {
  std::FILE *fp = std::tmpfile();
  if (fp == nullptr) throw std::runtime_error("tmpfile failed");
  std::fwrite(text.data(), 1, text.size(), fp);
  std::rewind(fp);
  return fp;
}

// Every regular file of a directory with its content.
inline std::map<std::string, std::string> filesOf(const std::string &dir) {
  std::map<std::string, std::string> out;
  for (const auto &e : std::filesystem::directory_iterator(dir)) {
    if (e.is_regular_file()) out[e.path().filename().string()] = slurp(e.path().string());
  }
  return out;
}

}  // namespace brenvik::test

#endif
