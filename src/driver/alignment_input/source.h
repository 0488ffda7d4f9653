// Where the driver's input files come from: a file, a gzip-compressed file,
// or standard input for the path "-". Readers get the whole text and the name
// that their messages give the source.
#ifndef BRENVIK_DRIVER_ALIGNMENT_INPUT_SOURCE_H
#define BRENVIK_DRIVER_ALIGNMENT_INPUT_SOURCE_H

#include <string>
#include <string_view>

namespace brenvik::driver {

// The path that stands for standard input.
inline constexpr std::string_view kStandardInputPath = "-";

// The name of `path` in messages: the path itself, or "standard input".
std::string sourceName(const std::string &path);

// True when `bytes` start with the gzip magic number (1F 8B).
bool isGzip(std::string_view bytes);

// The text of a gzip stream (one member or several back to back, as `cat`
// of two .gz files gives). A damaged or cut stream is an InputError naming
// `source` and what zlib found.
std::string gunzip(std::string_view bytes, const std::string &source);

// The whole text at `path` ("-": standard input), uncompressed when it is
// gzip data (told by its content, not its name). Throws InputError when the
// file cannot be opened or read, when standard input is a terminal (nothing
// was piped in), or when the gzip data is damaged.
std::string readSource(const std::string &path);

}  // namespace brenvik::driver

#endif
