// The work of finding lowmode-check's reading faults: the scans over the
// answers must not grow with the number of answers one word holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "check/check.h"
#include "check/source_text.h"

namespace lowmode::check {
namespace {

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
