// What the fuzz targets share: the input held as a stream, and a failure
// handler that turns the module's process-ending failures into an exception
// the target catches, so that one run can go through millions of inputs.
//
// A target aborts (which the fuzzer reports as a crash) when an input breaks
// a property: a reader's result that is not what its interface promises, or a
// failure that is not the clean one-line "Problème..." ending.
#ifndef BRENVIK_FUZZ_SUPPORT_H
#define BRENVIK_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tree/model/failure.h"

namespace brenvik::fuzz {

// Name of the source in the readers' messages.
inline constexpr const char kSource[] = "fuzz";

[[noreturn]] inline void broken(const char *what, const std::string &detail = {}) {
  std::fprintf(stderr, "property broken: %s%s%s\n", what, detail.empty() ? "" : ": ",
               detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// Installs the throwing failure handler (once per process).
inline void throwOnFailure() {
  static const bool installed = [] {
    brenvik::setFailureHandler(brenvik::throwFailure);
    return true;
  }();
  (void)installed;
}

// The clean failure of a reader: one line, ending with its newline, that
// starts with "Problème" (E8 in ISO 8859-1).
inline void expectCleanFailure(const std::string &text) {
  static const std::string kStart = "Probl\xE8me";
  if (text.compare(0, kStart.size(), kStart) != 0)
    broken("failure text does not start with Probl\\xE8me", text);
  if (text.empty() || text.back() != '\n' || text.find('\n') != text.size() - 1) {
    broken("failure text is not one line ended by a newline", text);
  }
}

// Where the row checks leave their sums, so that no read is optimised away.
inline volatile unsigned gRowSum = 0;

// Reads every byte of a row that should hold `length` characters and its
// terminator, so that the sanitizers see a row shorter than promised.
inline void expectRow(const char *row, int length) {
  if (row == nullptr) broken("missing row");
  unsigned sum = 0;
  for (int k = 0; k < length; ++k) sum += static_cast<unsigned char>(row[k]);
  if (row[length] != '\0') broken("row not terminated after its length");
  gRowSum = sum;
}

// The fuzzer's bytes as a read-only stream.
class InputStream {
 public:
  InputStream(const std::uint8_t *bytes, std::size_t size)
      : copy_(reinterpret_cast<const char *>(bytes), size) {
    // fmemopen wants a buffer even for an empty input.
    copy_.push_back('\0');
    stream_ = fmemopen(copy_.data(), size, "r");
    if (stream_ == nullptr) broken("fmemopen failed");
  }
  ~InputStream() { std::fclose(stream_); }
  InputStream(const InputStream &) = delete;
  InputStream &operator=(const InputStream &) = delete;

  std::FILE *get() const { return stream_; }

 private:
  std::string copy_;
  std::FILE *stream_ = nullptr;
};

}  // namespace brenvik::fuzz

#endif
