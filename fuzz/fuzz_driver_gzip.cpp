// Fuzz target: the gzip decompression of the driver's input sources
// (gunzip). Every input is either decompressed or refused with an InputError
// whose message is one line naming the source; and the input itself, packed
// with zlib, comes back unchanged.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/alignment_input/alignment.h"
#include "driver/alignment_input/source.h"
#include "fuzz_driver_support.h"

namespace {

std::string packed(std::string_view text) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    brenvik::fuzz::broken("deflateInit2");
  }
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef *>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) brenvik::fuzz::broken("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
  using namespace brenvik::driver;
  const std::string_view input(reinterpret_cast<const char *>(bytes), size);
  (void)brenvik::fuzz::readOrRefused<InputError>(
      [&] { return gunzip(input, brenvik::fuzz::kSource); });
  if (gunzip(packed(input), brenvik::fuzz::kSource) != input)
    brenvik::fuzz::broken("a packed input came back changed");
  return 0;
}
