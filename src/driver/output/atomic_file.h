// Writing a file of a run in one piece: through a temporary file in the same
// directory, renamed over the file once every byte is written and closed, so
// a reader never sees half a file.
#ifndef BRENVIK_DRIVER_OUTPUT_ATOMIC_FILE_H
#define BRENVIK_DRIVER_OUTPUT_ATOMIC_FILE_H

#include <cstdio>
#include <string>

namespace brenvik::driver {

// Opens `path`.tmp for writing; commit() closes it and renames it over
// `path`; an uncommitted file is removed. Failures throw std::runtime_error
// naming the file.
class PendingFile {
 public:
  explicit PendingFile(std::string path);
  ~PendingFile();
  PendingFile(const PendingFile &) = delete;
  PendingFile &operator=(const PendingFile &) = delete;

  std::FILE *file() const { return file_; }
  void commit();

 private:
  std::string path_;
  std::string tmp_;
  std::FILE *file_ = nullptr;
  bool committed_ = false;
};

// Writes `text` to `path` through a PendingFile; throws std::runtime_error
// naming the file when anything fails.
void writeFileAtomically(const std::string &path, const std::string &text);

}  // namespace brenvik::driver

#endif
