// The text of the driver readers' refusals when names hold control bytes
// (found by fuzzing: a zero byte in a name cut the message short where it was
// printed, dropping what it said after the name).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/alignment_input/alignment.h"

using namespace brenvik::driver;

TEST(ReaderMessages, ControlBytesOfANameAreShownAsHexadecimalEscapes) {
  struct Case {
    const char *what;
    std::string text;
    std::string shown;  // the name as the message shows it
  };
  const Case cases[] = {
      {"zero byte", std::string("2 4\nGa\0ma      ACGN\nBeta       ACGT\n", 36), "\"Ga\\x00ma\""},
      {"tab and escape",
       "2 4\nGa\tm\x1B"
       "a     ACGN\nBeta       ACGT\n",
       "\"Ga\\x09m\\x1Ba\""},
      {"delete", "2 4\nGa\x7Fma      ACGN\nBeta       ACGT\n", "\"Ga\\x7Fma\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    try {
      parseAlignment(c.text, "in.aln", {});
      ADD_FAILURE() << "no error";
    } catch (const InputError &e) {
      // what() is all there is once the message leaves the reader.
      const std::string message = e.what();
      EXPECT_EQ(message,
                "in.aln:2: sequence " + c.shown +
                    ", column 4: 'N' (an unknown or ambiguous base) cannot be scored; "
                    "--unknown-as-gap reads N, ? and the ambiguity codes R Y S W K M B D H V as "
                    "unknown, scored like a gap");
      EXPECT_EQ(std::strlen(e.what()), message.size());
    }
  }
}
