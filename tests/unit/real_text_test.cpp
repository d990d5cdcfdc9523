// Numbers written for lowmode must read back through lowmode's own reader as
// the identical double; numbers read from Matrix Market files are plain
// decimal text only.
#include "answers/real_text.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/input_reader.h"

namespace lowmode::answers {
namespace {

// What lowmode's %lf read makes of `text`, followed by a blank as in an
// answer file; the bits of a failed read are all ones (never a double we
// write).
std::uint64_t bits_read_by_lowmode(const std::string& text) {
  InputReader in(text + " ");
  double value = 0.0;
  if (!in.read_double(value)) return ~std::uint64_t{0};
  // The whole text must have been one answer: nothing of it left pending.
  std::string rest;
  if (in.read_token(rest)) return ~std::uint64_t{0};
  return std::bit_cast<std::uint64_t>(value);
}

TEST(FormatReal, AwkwardValuesReadBackBitForBitThroughLowmodesReader) {
  const double denorm_min = std::numeric_limits<double>::denorm_min();
  struct Case {
    double value;
    const char* text;  // the shortest form, as written
  };
  const Case cases[] = {
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {-2.0 / 3.0, "-0.6666666666666666"},
      {0.0, "0"},
      {-0.0, "-0"},
      {1e-05, "1e-05"},
      {0.0001, "1e-04"},
      {denorm_min, "5e-324"},
      {-denorm_min, "-5e-324"},
      {std::nextafter(DBL_MIN, 0.0), "2.225073858507201e-308"},
      {DBL_MIN, "2.2250738585072014e-308"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {-DBL_MAX, "-1.7976931348623157e+308"},
      {80000000.0, "8e+07"},
      {123456789012345678.0, "123456789012345680"},
      {9007199254740994.0, "9007199254740994"},
      {1e21, "1e+21"},
      {1e22, "1e+22"},
      {std::nextafter(1.0, 2.0), "1.0000000000000002"},
      {0.04361111111111111, "0.04361111111111111"},
      {-252000000.0, "-2.52e+08"},
  };
  for (const Case& c : cases) {
    std::string text = format_real(c.value);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(bits_read_by_lowmode(text), std::bit_cast<std::uint64_t>(c.value)) << text;
  }
}

TEST(FormatReal, RandomBitPatternsReadBackBitForBit) {
  // Uniform bit patterns cover every exponent, subnormals included.
  std::mt19937_64 random(20261212);
  int checked = 0;
  while (checked < 200000) {
    double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    std::string text = format_real(value);
    ASSERT_EQ(bits_read_by_lowmode(text), std::bit_cast<std::uint64_t>(value)) << text;
    double back = 0.0;
    ASSERT_EQ(parse_real(text, back), RealStatus::ok) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
    ++checked;
  }
}

TEST(ParseReal, TakesPlainDecimalTextOnly) {
  struct Case {
    std::string text;
    RealStatus status;
    double value;  // when ok
  };
  const Case cases[] = {
      {"2", RealStatus::ok, 2.0},
      {"+2.5", RealStatus::ok, 2.5},
      {"-.5", RealStatus::ok, -0.5},
      {"5.", RealStatus::ok, 5.0},
      {"2.1E11", RealStatus::ok, 2.1e11},
      {"1e+3", RealStatus::ok, 1000.0},
      {"-0", RealStatus::ok, -0.0},
      // Below the smallest subnormal: a zero of its sign, as rounding gives.
      {"2e-324", RealStatus::ok, 0.0},
      {"-1e-400", RealStatus::ok, -0.0},
      {"0." + std::string(400, '0') + "1", RealStatus::ok, 0.0},
      {"1.7976931348623158e308", RealStatus::ok, DBL_MAX},
      {"1.7976931348623159e308", RealStatus::out_of_range, 0.0},
      {"1e400", RealStatus::out_of_range, 0.0},
      {"-1e99999999999999999999", RealStatus::out_of_range, 0.0},
      {"inf", RealStatus::not_finite, 0.0},
      {"-Infinity", RealStatus::not_finite, 0.0},
      {"NaN", RealStatus::not_finite, 0.0},
      {"nan(0x1)", RealStatus::not_finite, 0.0},
      {"", RealStatus::not_a_number, 0.0},
      {"-", RealStatus::not_a_number, 0.0},
      {".", RealStatus::not_a_number, 0.0},
      {"1e", RealStatus::not_a_number, 0.0},
      {"1e+", RealStatus::not_a_number, 0.0},
      {"+-1", RealStatus::not_a_number, 0.0},
      {"0x1p3", RealStatus::not_a_number, 0.0},
      {"1.0D+00", RealStatus::not_a_number, 0.0},
      {"1,5", RealStatus::not_a_number, 0.0},
      {"1.5x", RealStatus::not_a_number, 0.0},
      {" 1", RealStatus::not_a_number, 0.0},
  };
  for (const Case& c : cases) {
    double value = 777.0;
    EXPECT_EQ(parse_real(c.text, value), c.status) << c.text;
    if (c.status == RealStatus::ok) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(c.value)) << c.text;
    } else {
      EXPECT_EQ(value, 777.0) << "a refused text changed the target: " << c.text;
    }
  }
}

}  // namespace
}  // namespace lowmode::answers
