// The answers' decimal syntax is one contract between lowmode's reader and
// lowmode-answers' value reader: the same text must give the same number on
// both sides, out of the double's range too.
#include "platform/decimal.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "answers/real_text.h"
#include "platform/input_reader.h"

namespace lowmode {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// The number scanned whole from `text`.
NumberText scanned(std::string_view text) {
  NumberText number;
  scan_number(text.data(), text.data() + text.size(), number);
  return number;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(DecimalContract, BothReadersPlaceTheLeadingDigitAlikeAndAgreeOnTheValue) {
  const std::string long_zeros(5000, '0');
  struct Case {
    std::string text;
    std::int64_t leading;  // decimal exponent of the leading nonzero digit
    double value;          // what both readers make of it
  };
  const Case cases[] = {
      {"123", 2, 123.0},
      {"0.000123", -4, 0.000123},
      {"12e-1", 0, 1.2},
      {"-0.5e1", 0, -5.0},
      {"1e309", 309, INF},
      {"-1e309", 309, -INF},
      {"0.01e311", 309, INF},
      {"1e-400", -400, 0.0},
      {"-1e-400", -400, -0.0},
      {"10e-325", -324, 0.0},          // under the smallest subnormal
      {"1000e-327", -324, 0.0},
      {"0." + long_zeros + "1e4000", -1001, 0.0},  // a long fraction the exponent does not make up for
      {"1" + long_zeros + "e-4700", 300, 1e300},
      {"1e999999999999999999999", EXPONENT_CAP, INF},   // an exponent far beyond the cap
      {"1e-999999999999999999999", -EXPONENT_CAP, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(leading_exponent(scanned(c.text)), c.leading);

    double read = 777.0;
    InputReader reader(c.text);
    ASSERT_TRUE(reader.read_double(read));
    EXPECT_TRUE(same_bits(read, c.value)) << read;

    double parsed = 777.0;
    const answers::RealStatus status = answers::parse_real(c.text, parsed);
    if (std::isinf(c.value)) {
      EXPECT_EQ(status, answers::RealStatus::out_of_range);  // refused, not written as an infinity
    } else {
      ASSERT_EQ(status, answers::RealStatus::ok);
      EXPECT_TRUE(same_bits(parsed, c.value)) << parsed;
    }
  }
}

TEST(DecimalContract, AWholeTokenIsAValueOnlyWhereTheReaderTakesItWhole) {
  // lowmode's reader takes the first `value` bytes of each text as the value
  // and uses up `length`; lowmode-answers accepts a field only when both are
  // the whole field.
  struct Case {
    const char* text;
    std::size_t length, value;
    bool whole;
  };
  const Case cases[] = {
      {"2.5e3", 5, 5, true},   {"-.5", 3, 3, true},   {"5.", 2, 2, true},
      {"1e", 2, 1, false},     {"1e+", 3, 1, false},  {"1.2.3", 3, 3, false},
      {".", 1, 1, false},      {"+", 1, 1, false},    {"1,5", 1, 1, false},
      {"inf", 0, 0, false},    {"0x10", 1, 1, false},
  };
  for (const Case& c : cases) {
    const NumberText number = scanned(c.text);
    EXPECT_EQ(number.length, c.length) << c.text;
    EXPECT_EQ(number.value, c.value) << c.text;
    double parsed = 0.0;
    EXPECT_EQ(answers::parse_real(c.text, parsed) == answers::RealStatus::ok, c.whole) << c.text;
  }
}

}  // namespace
}  // namespace lowmode
