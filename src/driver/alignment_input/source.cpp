/*
 * Loads a whole input into memory and unpacks it if its first bytes mark it as gzip. Raw bytes
 * come from standard input or a named file through one shared read loop, and then pass unchanged
 * or go through zlib. Failures are thrown as InputError with the source's name in front, so
 * callers never get partial text.
 */
#include "driver/alignment_input/source.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "driver/alignment_input/alignment.h"  // InputError

namespace brenvik::driver {

namespace {

std::string readStream(std::FILE *file, const std::string &source) {
  std::string bytes;
  char buf[65536];
  for (;;) {
    const std::size_t got = std::fread(buf, 1, sizeof buf, file);
    bytes.append(buf, got);
    // A short read means either the end or an error; ferror below tells them apart.
    if (got < sizeof buf) break;
  }
  if (std::ferror(file)) throw InputError(source + ": cannot read: " + std::strerror(errno));
  return bytes;
}

std::string readRaw(const std::string &path) {
  if (path == kStandardInputPath) {
    const std::string source = sourceName(path);
    // Without this test the program would sit waiting for typed input.
    if (::isatty(STDIN_FILENO) == 1) {
      throw InputError(source +
                       ": is a terminal; pipe the file in (brenvik - < FILE) or give its path");
    }
    return readStream(stdin, source);
  }
  // Closes the file on return and on a throw alike; stdin above is left open.
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"),
                                                        &std::fclose);
  if (!file) throw InputError(path + ": cannot open: " + std::strerror(errno));
  return readStream(file.get(), path);
}

}  // namespace

std::string sourceName(const std::string &path) {
  return path == kStandardInputPath ? "standard input" : path;
}

bool isGzip(std::string_view bytes) {
  // The casts matter where char is signed: 0x8B would otherwise be negative and never compare
  // equal.
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
         static_cast<unsigned char>(bytes[1]) == 0x8B;
}

std::string gunzip(std::string_view bytes, const std::string &source) {
  z_stream z{};
  // 16 + MAX_WBITS: gzip framing only (a bare zlib stream is not a .gz file).
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
    throw InputError(source + ": cannot start gzip decompression");
  }
  // Created only after inflateInit2 succeeds, so that inflateEnd releases an initialized stream on
  // every way out.
  std::unique_ptr<z_stream, int (*)(z_stream *)> guard(&z, &inflateEnd);
  std::string text;
  char buf[65536];
  std::size_t pos = 0;
  // Hands zlib the next chunk once it has used the last (avail_in is 32 bits
  // wide); false when nothing is left.
  auto feed = [&] {
    // Input is replaced only when used up, since overwriting next_in earlier would lose unread
    // bytes. pos counts the bytes handed over, not those decoded.
    if (z.avail_in > 0) return true;
    if (pos == bytes.size()) return false;
    const std::size_t chunk =
        std::min<std::size_t>(bytes.size() - pos, std::numeric_limits<uInt>::max());
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data() + pos));
    z.avail_in = static_cast<uInt>(chunk);
    pos += chunk;
    return true;
  };
  for (;;) {
    // The result is kept for later: inflate may still have output to deliver when no input is
    // left, so running out here is not yet an error.
    const bool more = feed();
    z.next_out = reinterpret_cast<Bytef *>(buf);
    z.avail_out = sizeof buf;
    const int status = inflate(&z, Z_NO_FLUSH);
    // The buffer is fresh for each call, so what was produced is its size less the room left:
    // avail_out of 65000 means 536 new bytes.
    text.append(buf, sizeof buf - z.avail_out);
    if (status == Z_STREAM_END) {
      if (!feed()) return text;
      // Another member may follow (concatenated .gz files).
      if (!isGzip(std::string_view(reinterpret_cast<const char *>(z.next_in), z.avail_in))) {
        throw InputError(source +
                         ": data after the end of the gzip stream that is not another gzip member");
      }
      // Resets the decoder but keeps next_in and avail_in, so the next member starts right where
      // the last ended and its text is appended.
      inflateReset(&z);
      continue;
    }
    // Z_BUF_ERROR means no progress was possible. With input at hand the loop goes on; with none
    // left, the stream can never reach its end.
    if (status == Z_BUF_ERROR && !more) {
      throw InputError(source + ": the gzip data ends too early (the file is cut short)");
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      throw InputError(source + ": damaged gzip data" +
                       (z.msg != nullptr ? std::string(" (") + z.msg + ")" : ""));
    }
  }
}

std::string readSource(const std::string &path) {
  std::string bytes = readRaw(path);
  // Unpacking happens once: gzip data inside gzip data is returned still compressed.
  if (!isGzip(bytes)) return bytes;
  return gunzip(bytes, sourceName(path));
}

}  // namespace brenvik::driver
