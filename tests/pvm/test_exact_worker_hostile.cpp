// brenvik_exact_worker against hostile messages under its tags, through a real
// PVM daemon: counts out of range, absurd sizes, short arrays, items of the
// wrong type, units of problems it does not hold, bytes that are not an
// accepted history. Each gets one refusal message naming the fault; the
// worker goes on, and serves a good unit after the whole table. It runs
// under a 256 MB limit on its address space, so that no count makes it
// allocate what the message announces (the sanitizer build reserves more
// address space than that for itself and runs the worker unlimited).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/task_output.h"
#include "engines/exact/exact.h"
#include "exact_worker_session.h"
#include "protocol/exact_messages.h"
#include "worker_parent.h"

namespace {

namespace protocol = brenvik::protocol;
using brenvik::test::ExactReply;
using brenvik::test::ExactWorkerSession;
using brenvik::test::sanitizerReportsIn;

const std::string kWorker = BRENVIK_EXACT_WORKER_PATH;

void packInts(std::vector<int> values) {
  if (!values.empty()) pvm_pkint(values.data(), static_cast<int>(values.size()), 1);
}

void packStrings(const std::vector<std::string> &strings) {
  for (const auto &s : strings) pvm_pkstr(const_cast<char *>(s.c_str()));
}

void packBytes(std::vector<char> bytes) {
  pvm_pkbyte(bytes.data(), static_cast<int>(bytes.size()), 1);
}

std::string taskName(int tid) {
  char name[16];
  std::snprintf(name, sizeof name, "t%x", static_cast<unsigned>(tid));
  return name;
}

struct HostileCase {
  const char *name;
  int tag;
  std::function<void()> pack;
  int unitId;          // of the refusal
  std::string reason;  // the refusal's text after the worker's name
};

// The problem the good unit at the end is of: 4 rows, problem 1.
const protocol::ExactProblem kGood{1, 4, 5, 0, {"ACGTA", "ACGTT", "AGGTA", "ACCTA"}};

std::vector<HostileCase> problemCases() {
  const int tag = protocol::kExactProblemTag;
  return {
      {"empty problem", tag, [] {}, -1, "problem message: cannot unpack problemId"},
      {"no keepWithin", tag,
       [] {
         packInts({2, 3, 4});
       },
       -1, "problem message: cannot unpack keepWithin"},
      {"negative id", tag,
       [] {
         packInts({-2, 3, 4, 0});
       },
       -1, "problem message: problemId is -2; ids are 0 or more"},
      {"nrows 0", tag,
       [] {
         packInts({2, 0, 4, 0});
       },
       -1, "problem message: nrows is 0; the exact search serves 1 to 64 rows"},
      {"nrows 65", tag,
       [] {
         packInts({2, 65, 4, 0});
       },
       -1, "problem message: nrows is 65; the exact search serves 1 to 64 rows"},
      {"nrows 10^9", tag,
       [] {
         packInts({2, 1000000000, 4, 0});
       },
       -1, "problem message: nrows is 1000000000; the exact search serves 1 to 64 rows"},
      {"negative ncols", tag,
       [] {
         packInts({2, 3, -1, 0});
       },
       -1, "problem message: ncols is -1; it must be 0 or more"},
      {"negative keepWithin", tag,
       [] {
         packInts({2, 3, 4, -1});
       },
       -1, "problem message: keepWithin is -1; it must be 0 to 1000000"},
      {"ncols 2^31-1", tag,
       [] {
         packInts({2, 2, 2147483647, 0});
         packStrings({"AC", "AC"});
       },
       -1,
       "problem message: 2 rows of 2147483647 columns announced, but the message holds 32 bytes"},
      {"64 rows announced, 2 sent", tag,
       [] {
         packInts({2, 64, 2, 0});
         packStrings({"AC", "AC"});
       },
       -1, "problem message: 64 rows of 2 columns announced, but the message holds 32 bytes"},
      {"a row missing", tag,
       [] {
         packInts({2, 3, 2, 0});
         packStrings({"AC", "AC"});
       },
       -1, "problem message: row 3 of 3 is missing"},
      {"a row too short", tag,
       [] {
         packInts({2, 2, 3, 0});
         packStrings({"ACG", "AC"});
       },
       -1, "problem message: row 2 has 2 characters, not ncols 3"},
      {"a lower-case base", tag,
       [] {
         packInts({2, 2, 3, 0});
         packStrings({"ACG", "AcG"});
       },
       -1, "problem message: row 2, column 2: character code 99 is not one of A C G T -"},
      {"data after the last row", tag,
       [] {
         packInts({2, 2, 1, 0});
         packStrings({"A", "C", "G"});
       },
       -1, "problem message: data follows the last row"},
      // The double 2.0 is 0x4000000000000000: its first word reads as the id,
      // its second (0) as nrows.
      {"doubles for the counts", tag,
       [] {
         double counts[4] = {2, 3, 4, 0};
         pvm_pkdouble(counts, 4, 1);
       },
       -1, "problem message: nrows is 0; the exact search serves 1 to 64 rows"},
      // A string's length, with its terminator, reads as the row's length.
      {"ints for the rows", tag,
       [] {
         packInts({2, 1, 3, 0, 1000});
       },
       -1, "problem message: row 1 of 1 is missing"},
      {"the good problem, other rows under its id", tag,
       [] {
         protocol::ExactProblem other = kGood;
         other.rows[0] = "TTTTT";
         protocol::packExactProblem(other);
       },
       -1, "problem message: problem 1 is already held, with other rows or settings"},
  };
}

std::vector<HostileCase> unitCases() {
  const int tag = protocol::kExactUnitTag;
  return {
      {"empty unit", tag, [] {}, -1, "unit message: cannot unpack unitId"},
      {"no byteCount", tag,
       [] {
         packInts({5, 1, -1});
       },
       -1, "unit message: cannot unpack byteCount"},
      {"negative unitId", tag,
       [] {
         packInts({-5, 1, -1, 1, 0});
       },
       -1, "unit message: unitId is -5; ids are 0 or more"},
      {"bound below -1", tag,
       [] {
         packInts({5, 1, -2, 1, 0});
       },
       5, "unit message: bound is -2; it must be a score, or -1"},
      {"byteCount 2^31-1", tag,
       [] {
         packInts({5, 1, -1, 2147483647});
       },
       5, "unit message: byteCount is 2147483647; a unit takes 1 to 127 bytes"},
      {"byteCount 0", tag,
       [] {
         packInts({5, 1, -1, 0});
       },
       5, "unit message: byteCount is 0; a unit takes 1 to 127 bytes"},
      {"byteCount beyond the message", tag,
       [] {
         packInts({5, 1, -1, 9});
         packBytes({1, 0, 1});
       },
       5, "unit message: byteCount 9 exceeds what the message (20 bytes) holds"},
      {"unit bytes as ints", tag,
       [] {
         packInts({5, 1, -1, 3, 1, 0, 1});
       },
       5, "unit message: data follows the unit bytes"},
      {"unknown problem", tag,
       [] {
         protocol::packExactUnit({7, 99, -1, {0}});
       },
       7, "unit message: unit 7 is of problem 99, which this worker was not given"},
      {"count byte and length disagree", tag,
       [] {
         protocol::packExactUnit({7, 1, -1, {2, 0, 1}});
       },
       7, "unit message: unit 7 of problem 1: a unit of 2 reductions takes 5 bytes, not 3"},
      {"reduction outside the nodes", tag,
       [] {
         protocol::packExactUnit({7, 1, -1, {1, 1, 2}});
       },
       7, "unit message: unit 7 of problem 1: reduction 1 of the unit lies outside its 4 nodes"},
      // Joining the last two copies, then the first two: the second is not
      // the history's canonical order (the node right of it is newer).
      {"reductions not an accepted history", tag,
       [] {
         protocol::packExactUnit({7, 1, -1, {2, 2, 1, 0, 1}});
       },
       7,
       "unit message: unit 7 of problem 1: reduction 2 of the unit is not the canonical one of "
       "its tree"},
  };
}

std::vector<HostileCase> otherCases() {
  const int tag = protocol::kExactBoundTag;
  return {
      {"bound without score", tag, [] { packInts({1}); }, -1, "bound message: cannot unpack score"},
      {"negative score", tag,
       [] {
         packInts({1, -3});
       },
       -1, "bound message: score is -3; it must be 0 or more"},
      {"bound of an unknown problem", tag,
       [] {
         packInts({99, 3});
       },
       -1, "bound message: problem 99 is not one this worker was given"},
      {"bound with data after it", tag,
       [] {
         packInts({1, 3, 3});
       },
       -1, "bound message: data follows the score"},
      {"a tag of the worker's answers", protocol::kExactAnswerTag, [] { packInts({1}); }, -1,
       "a message of tag 23 from task " + taskName(brenvik::test::parentTid()) +
           " is none of the exact worker's messages"},
  };
}

}  // namespace

TEST(ExactWorkerHostile, RefusesEachFaultAndGoesOn) {
  if (std::getenv("PVM_TMP") == nullptr)
    GTEST_SKIP() << "no private PVM daemon (run through ctest)";
  const brenvik::test::AddressLimitedWorker worker(kWorker);
  ExactWorkerSession session(worker.path());
  ASSERT_TRUE(session.spawned()) << session.problem();
  session.sendProblem(kGood);
  session.sendProblem(kGood);  // the same problem again: nothing to refuse

  std::vector<HostileCase> cases = problemCases();
  for (auto more : {unitCases(), otherCases()}) cases.insert(cases.end(), more.begin(), more.end());
  for (const HostileCase &c : cases) {
    SCOPED_TRACE(c.name);
    session.send(c.tag, c.pack);
    const ExactReply reply = session.next(kGood.nrows, 30);
    ASSERT_EQ(reply.tag, protocol::kExactRefusalTag)
        << reply.fault << "; the worker wrote: " << session.output();
    EXPECT_EQ(reply.fault, "");
    EXPECT_EQ(reply.unitId, c.unitId);
    EXPECT_EQ(reply.text, "brenvik_exact_worker: " + c.reason);
  }

  // Still serving: a good unit of the good problem (the whole search).
  session.sendUnit({42, kGood.id, -1, brenvik::serializeUnit({})});
  ExactReply reply;
  do {
    reply = session.next(kGood.nrows, 30);
  } while (reply.tag == protocol::kExactBoundTag);
  ASSERT_EQ(reply.tag, protocol::kExactAnswerTag) << reply.fault << reply.text;
  EXPECT_EQ(reply.fault, "");
  EXPECT_EQ(reply.answer.unitId, 42);
  EXPECT_FALSE(reply.answer.result.kept.empty());

  session.sendStop();
  EXPECT_TRUE(session.waitForEnd(30));
  EXPECT_EQ(sanitizerReportsIn(session.output()), std::vector<std::string>{}) << session.output();
  EXPECT_EQ(session.output(), "");
}
