// The driver's wording of the tree module's failures: the module's texts
// (ISO 8859-1, with their line end) become one line of UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "driver/cli/failure_message.h"
#include "tree/model/failure.h"

namespace {

using brenvik::driver::moduleFailureMessage;

TEST(ModuleFailureMessage, IsOneLineOfUtf8) {
  struct Case {
    std::string moduleText;
    std::string message;
  };
  const Case cases[] = {
      {brenvik::kAllocFailureText, "out of memory"},
      {brenvik::kProblemText, "the tree module failed: Probl\xC3\xA8me!"},
      {brenvik::kProblemTextNoEol, "the tree module failed: Probl\xC3\xA8me!"},
      {"line one\r\nline two\n", "the tree module failed: line one  line two"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(moduleFailureMessage(c.moduleText), c.message) << c.moduleText;
  }
}

}  // namespace
