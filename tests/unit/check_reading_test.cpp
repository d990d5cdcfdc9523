// lowmode-check's reading faults where a number reads other than typed
// without a word of complaint from lowmode, and the work of finding them:
// the scans over the answers must not grow with the number of answers one
// word holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "check/check.h"
#include "check/source_text.h"

namespace lowmode::check {
namespace {

// The three-mass pencil of check_test, as lines after the report name and
// n: M, then K, then the shift choice.
const std::string THREE_MASSES = "out.txt\n3\n2 0 0\n1 0\n1\n3 -1 0\n2 -1\n1\n1\n";

struct Case {
  const char* name;
  std::string answers;
  std::vector<std::string> says;  // each appears in the output
};

// An exponent marker without digits is used up and the number before it is
// read, so "2e -1" answers two prompts: 2, then -1.
TEST(ExponentMarkerWithoutDigits, IsToldWhereItStands) {
  const std::vector<Case> cases = {
      {"a blank between the marker and its digits",
       "out.txt\n3\n2e -1 0\n1 0\n1\n3 -1 0\n2 -1\n1\n1\n",
       {"check.txt:3:1: M 1 1 typed as '2e' reads as 2: its exponent marker has no digits, so it reads as the "
        "number before the marker; '-1' after it answers M 1 2 (a blank inside the number?)",
        "the answers did not read as typed (1 place, at check.txt:3:1)"}},
      {"a marker and a sign at the end of a line, in K",
       "out.txt\n3\n2 0 0\n1 0\n1\n3 -1 0\n2.5E+\n-1\n1\n1\n",
       {"check.txt:7:1: K 2 2 typed as '2.5E+' reads as 2.5: its exponent marker has no digits, so it reads as "
        "the number before the marker\n"}},
      {"the shift",
       "out.txt\n3\n2 0 0\n1 0\n1\n3 -1 0\n2 -1\n1\n2\n3e-\n",
       {"check.txt:10:1: the shift typed as '3e-' reads as 3: its exponent marker has no digits"}},
      {"a marker before a letter, which is left for the next answer",
       "out.txt\n3\n2ex 0 0\n1 0\n1\n3 -1 0\n2 -1\n1\n1\n",
       {"check.txt:3:1: M 1 1 typed as '2ex' reads as 2: its exponent marker has no digits, so it reads as the "
        "number before the marker; the rest, 'x', is left for M 1 2\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CheckOutcome outcome = check_answers(SourceText("check.txt", c.answers));
    EXPECT_EQ(outcome.status, STATUS_NOT_AS_ASKED) << outcome.text;
    for (const std::string& said : c.says) EXPECT_NE(outcome.text.find(said), std::string::npos) << said << "\n---\n"
                                                                                                << outcome.text;
  }
}

// Exponents with digits, and a marker that is not the number's, read as
// typed.
TEST(ExponentMarkerWithoutDigits, WholeExponentsReadAsTyped) {
  for (const std::string answers : {"out.txt\n3\n2e0 0 0\n1 0E+5\n1e-0\n3 -1 0\n2 -1\n1\n1\n",
                                    "out.txt\n3\n2 0 0\n1 0\n1\n3 -1 0\n2 -1\n1\n2\n25e-2\n"}) {
    const CheckOutcome outcome = check_answers(SourceText("check.txt", answers));
    EXPECT_NE(outcome.text.find("every answer read as typed"), std::string::npos) << outcome.text;
    EXPECT_EQ(outcome.text.find("exponent marker"), std::string::npos) << outcome.text;
  }
}

// One word of about a megabyte holds every answer, then goes on, for the
// fewest answers lowmode takes (n = 2, 9 of them) and the most (n = 50,
// 2,553): the scans behind the reading faults and their places step over
// the same few passes of the text either way. Scanning on to the word's end
// from each answer would step over it once per answer.
TEST(ScanWork, AWordHoldingManyAnswersIsScannedAFewTimes) {
  struct Word {
    const char* name;
    const char* unit;  // repeated to make the word
  };
  const Word words[] = {
      {"signed numbers, each read whole", "+1"},
      {"numbers that start at their point", ".5"},
      {"reads that fail, each using up a sign and a point", "-."},
  };
  constexpr std::size_t WORD_SIZE = std::size_t{1} << 20;
  for (const Word& w : words) {
    SCOPED_TRACE(w.name);
    std::string word;
    while (word.size() < WORD_SIZE) word += w.unit;
    std::uint64_t scanned[2];
    int k = 0;
    for (const char* n : {"2", "50"}) {
      const SourceText source("check.txt", std::string("out.txt\n") + n + "\n" + word + "\n");
      check_answers(source);
      scanned[k++] = source.bytes_scanned();
      // Every byte is stepped over a few times: to find the word's end, to
      // count the words after the last answer and after n, to find a place.
      EXPECT_GT(source.bytes_scanned(), source.size());
      EXPECT_LE(source.bytes_scanned(), 6 * source.size()) << "n = " << n;
    }
    // 2,544 more answers in the same word add next to nothing.
    EXPECT_LE(scanned[1], scanned[0] + WORD_SIZE / 16) << scanned[0] << " bytes for n = 2, " << scanned[1]
                                                       << " for n = 50";
  }
}

}  // namespace
}  // namespace lowmode::check
