// The failure handler of the tree module: by default a detected failure
// prints its text and ends the process with status 1; a handler that throws
// lets a caller (a fuzz target) survive the readers' refusals, with nothing
// left allocated or open; and the readers' memory follows their input, not
// the counts that a header announces.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/files.h"
#include "common/task_output.h"
#include "tree/model/failure.h"
#include "tree/native_readers/readers.h"
#include "tree/tree.h"

namespace {

using brenvik::FailureRaised;
using brenvik::test::streamOf;

using brenvik::test::kAddressSanitizer;

void printAndReturn(const char *) { std::fputs("handler saw it\n", stdout); }

// Installs a handler for the life of one test and puts the previous one back.
class HandlerScope {
 public:
  explicit HandlerScope(brenvik::FailureHandler h) : previous_(brenvik::setFailureHandler(h)) {}
  ~HandlerScope() { brenvik::setFailureHandler(previous_); }
  HandlerScope(const HandlerScope &) = delete;
  HandlerScope &operator=(const HandlerScope &) = delete;

 private:
  brenvik::FailureHandler previous_;
};

// What readAlignment raises on `text`, or "" when it reads it.
std::string alignmentFailure(const std::string &text) {
  std::FILE *in = streamOf(text);
  std::string raised;
  try {
    const brenvik::input::Alignment a = brenvik::input::readAlignment(in, "essai.phy", nullptr);
    brenvik::input::releaseRows(a.rows, a.nbSpecies);
  } catch (const FailureRaised &f) {
    raised = f.text;
  }
  std::fclose(in);
  return raised;
}

std::string replicateFailure(const std::string &text, int nbsets) {
  std::FILE *in = streamOf(text);
  std::string raised;
  try {
    const brenvik::input::ReplicateSet s = brenvik::input::readReplicates(in, "essai.phy", nbsets);
    brenvik::input::releaseReplicates(s.sets, s.nbsets, s.nbSpecies);
  } catch (const FailureRaised &f) {
    raised = f.text;
  }
  std::fclose(in);
  return raised;
}

// The lowest file descriptor free: one more open file moves it up.
int nextDescriptor() {
  const int fd = dup(0);
  close(fd);
  return fd;
}

}  // namespace

TEST(FailureHandler, ThrowingHandlerCarriesTheTextTheProcessWouldPrint) {
  HandlerScope scope(brenvik::throwFailure);
  EXPECT_EQ(alignmentFailure("2 3\nName567890 ACG\nName567890 AC\n"),
            "Probl\xE8me: essai.phy, ligne 3: fin du fichier, mais la s\xE9quence 1 n'a que 2 "
            "caract\xE8res sur 3\n");
  EXPECT_EQ(replicateFailure("2 3\nName567890 ACG\nName567890 ACG\n\n", 2),
            "Probl\xE8me: essai.phy, ligne 4: fin du fichier avant la fin du r\xE9plicat 1 (2 "
            "r\xE9plicats attendus)\n");
  // A refusal leaves the reader usable: the next file is read.
  EXPECT_EQ(alignmentFailure("2 3\nName567890 ACG\nName567890 ACT\n"), "");
  try {
    brenvik::endWithAllocFailure();
  } catch (const FailureRaised &f) {
    EXPECT_EQ(f.text, brenvik::kAllocFailureText);
  }
}

TEST(FailureHandler, SetReturnsThePreviousHandler) {
  const brenvik::FailureHandler before = brenvik::setFailureHandler(brenvik::throwFailure);
  EXPECT_EQ(before, nullptr);
  EXPECT_EQ(brenvik::setFailureHandler(printAndReturn), &brenvik::throwFailure);
  EXPECT_EQ(brenvik::setFailureHandler(nullptr), &printAndReturn);
}

// The files that loadData and loadBootstrapData open are closed when a
// refusal unwinds through them.
TEST(FailureHandler, PublicReadersCloseTheirFileWhenARefusalPasses) {
  char path[] = "/tmp/bvk-failure-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = "2 3\nName567890 ACG\n";  // a row line missing
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);

  HandlerScope scope(brenvik::throwFailure);
  fflush(stdout);
  testing::internal::CaptureStdout();  // loadData prints the rows it reads
  const int free = nextDescriptor();
  EXPECT_THROW(loadData(path), FailureRaised);
  EXPECT_THROW(loadBootstrapData(path, 4), FailureRaised);
  const int after = nextDescriptor();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(after, free);
  std::remove(path);
}

TEST(FailureHandlerDeathTest, DefaultEndingPrintsAndExitsWithStatusOne) {
  HandlerScope scope(brenvik::throwFailure);
  brenvik::setFailureHandler(nullptr);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        brenvik::endWithMessage("Probl\xE8me: fin\n");
      },
      testing::ExitedWithCode(1), "^Probl\xE8me: fin\n$");
}

TEST(FailureHandlerDeathTest, HandlerThatReturnsIsFollowedByTheDefaultEnding) {
  HandlerScope scope(printAndReturn);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        brenvik::endWithMessage("Probl\xE8me!\n");
      },
      testing::ExitedWithCode(1), "^handler saw it\nProbl\xE8me!\n$");
}

// A header that announces rows of two thousand million columns costs memory
// only as the file delivers characters: under a 256 MB address-space limit
// the readers still reach the short-row refusal rather than failing to
// allocate.
TEST(FailureHandlerDeathTest, AnnouncedRowLengthCostsNoMemoryUpFront) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  const auto limited = [](const std::function<void()> &read) {
    rlimit limit{256u << 20, 256u << 20};
    setrlimit(RLIMIT_AS, &limit);
    dup2(2, 1);
    read();
  };
  const std::string rows = "Name567890 ACG\nName567890 ACG\nName567890 ACG\n";
  EXPECT_EXIT(limited([&] {
                std::FILE *in = streamOf("3 2000000000\n" + rows);
                brenvik::input::readAlignment(in, "essai.phy", nullptr);
              }),
              testing::ExitedWithCode(1), "s\xE9quence 0 n'a que 3 caract\xE8res sur 2000000000");
  EXPECT_EXIT(limited([&] {
                std::FILE *in = streamOf("3 2000000000\n" + rows + "\n");
                brenvik::input::readReplicates(in, "essai.phy", 1);
              }),
              testing::ExitedWithCode(1), "fin du fichier avant la fin du r\xE9plicat 0");
}
