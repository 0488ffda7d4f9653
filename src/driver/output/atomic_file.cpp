/*
 * Output goes to a temporary file that replaces the target only in commit(); a PendingFile
 * destroyed before that succeeds deletes its temporary and leaves the target alone.
 */
#include "driver/output/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace brenvik::driver {

namespace {

std::runtime_error fileError(const std::string &what, const std::string &path) {
  return std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(errno));
}

}  // namespace

PendingFile::PendingFile(std::string path) : path_(std::move(path)), tmp_(path_ + ".tmp") {
  file_ = std::fopen(tmp_.c_str(), "wb");
  if (file_ == nullptr) throw fileError("create", tmp_);
}

PendingFile::~PendingFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_) std::remove(tmp_.c_str());
}

void PendingFile::commit() {
  // Read before fclose, after which the stream can't be queried.
  const bool failed = std::ferror(file_) != 0;
  std::FILE *f = file_;
  // Cleared first so that the destructor won't close the stream again when this throws.
  file_ = nullptr;
  if (std::fclose(f) != 0 || failed) {
    if (failed && errno == 0) errno = EIO;
    throw fileError("write", path_);
  }
  if (std::rename(tmp_.c_str(), path_.c_str()) != 0) throw fileError("replace", path_);
  committed_ = true;
}

void writeFileAtomically(const std::string &path, const std::string &text) {
  PendingFile out(path);
  // A short write sets the stream's error flag, which commit() turns into an exception.
  std::fwrite(text.data(), 1, text.size(), out.file());
  out.commit();
}

}  // namespace brenvik::driver
