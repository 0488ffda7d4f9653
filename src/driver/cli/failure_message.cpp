/*
 * Rewords a tree module's failure text as a one-line UTF-8 message, with its own wording for a
 * failed allocation.
 */
#include "driver/cli/failure_message.h"

#include "tree/model/failure.h"

namespace brenvik::driver {

std::string moduleFailureMessage(const std::string &moduleText) {
  if (moduleText == kAllocFailureText) return "out of memory";
  std::string text;
  for (char c : moduleText) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\r') {
      text += ' ';
    } else if (u < 0x80) {
      text += c;
    } else {  // ISO 8859-1 to UTF-8
      // Two bytes carry the code's upper 2 and lower 6 bits: 0xE9 becomes 0xC3 0xA9.
      text += static_cast<char>(0xC0 | (u >> 6));
      text += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return "the tree module failed: " + text;
}

}  // namespace brenvik::driver
