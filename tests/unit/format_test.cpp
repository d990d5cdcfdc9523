#include "platform/format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/capture.h"

namespace lowmode {
namespace {

// A pattern of one %g or %e conversion, such as "%12.5e", taken apart when
// the test is compiled; the cases below run its conversion with width and
// precision as run-time values.
struct RealPattern {
  template <std::size_t N>
  consteval RealPattern(const char (&pattern)[N]) : text(pattern), conversion(Pattern<N>(pattern).conversions[0]) {}
  const char* text;
  Conversion conversion;
};

// The text of `conversion` of `value`, with put_real or another way of
// placing a real.
using RealPut = char* (*)(char* at, int width, int precision, char type, double value);
std::string real_text(const Conversion& conversion, double value, RealPut put_real = lowmode::put_real) {
  std::string text(conversion.room(), '\0');
  char* end = put_real(text.data(), conversion.width, conversion.precision, conversion.type, value);
  text.resize(static_cast<std::size_t>(end - text.data()));
  return text;
}

struct RealCase {
  RealPattern pattern;
  double value;
  const char* expected;
};

void PrintTo(const RealCase& c, std::ostream* os) {
  char value[40];
  std::snprintf(value, sizeof value, "%.17g", c.value);
  *os << c.pattern.text << " of " << value;
}

class RealFormatTest : public testing::TestWithParam<RealCase> {};

TEST_P(RealFormatTest, WritesExpectedText) {
  const RealCase& c = GetParam();
  EXPECT_EQ(real_text(c.pattern.conversion, c.value), c.expected);
}

// The layouts the program's echo and listing rely on.
INSTANTIATE_TEST_SUITE_P(ProgramLayouts, RealFormatTest, testing::Values(
    RealCase{"%12.5e", 1.5, "1.50000e+000"},
    RealCase{"%10.4g", 0.00001, "    1e-005"},
    RealCase{"%10.4g", 2.5e5, "  2.5e+005"},
    RealCase{"%10.4g", 1.0, "         1"},
    RealCase{"%12.5g", 1.0, "           1"},
    RealCase{"%12.5g", 1.0 / (2.0 * std::atan2(0.0, -1.0)), "     0.15915"},
    RealCase{"%12.5e", 0.70710678, "7.07107e-001"},
    RealCase{"%12.5e", -0.70710678, "-7.07107e-001"},
    RealCase{"%10.4g", -1.234e-100, "-1.234e-100"},
    RealCase{"%12.5g", 1e10, "      1e+010"},
    RealCase{"%12.5g", 1.5e-7, "    1.5e-007"},
    RealCase{"%12.5e", 1e100, "1.00000e+100"},
    RealCase{"%10.4g", 1.0e-300, "    1e-300"}));

// Negative zero loses its sign; zero keeps the conversion's layout.
INSTANTIATE_TEST_SUITE_P(Zero, RealFormatTest, testing::Values(
    RealCase{"%10.4g", 0.0, "         0"},
    RealCase{"%10.4g", -0.0, "         0"},
    RealCase{"%12.5g", -0.0, "           0"},
    RealCase{"%12.5e", 0.0, "0.00000e+000"},
    RealCase{"%12.5e", -0.0, "0.00000e+000"}));

// Exact ties round away from zero, both at the 17-digit cut and at the
// precision cut; a value just below a tie becomes one when its 17-digit
// expansion does (1.00115 is 1.00114999999999998...).
INSTANTIATE_TEST_SUITE_P(Ties, RealFormatTest, testing::Values(
    RealCase{"%10.4g", 1.0625, "     1.063"},
    RealCase{"%10.4g", -1.0625, "    -1.063"},
    RealCase{"%12.5g", 1.03125, "      1.0313"},
    RealCase{"%12.5g", -1.03125, "     -1.0313"},
    RealCase{"%10.4g", 1000.5, "      1001"},
    RealCase{"%10.4g", -1000.5, "     -1001"},
    RealCase{"%.16e", 1.0 + 0x1p-17, "1.0000076293945313e+000"},
    RealCase{"%.16e", -1.0 - 0x1p-17, "-1.0000076293945313e+000"},
    RealCase{"%.17e", 1.0 + 0x1p-17, "1.00000762939453130e+000"},
    RealCase{"%12.5g", 1.00115, "      1.0012"},
    RealCase{"%12.5g", -1.00115, "     -1.0012"},
    RealCase{"%10.4g", 1.2345, "     1.234"},
    RealCase{"%12.5g", 0.00012345, "  0.00012345"},
    RealCase{"%.3g", 2.675, "2.67"},
    RealCase{"%.2g", 2.675, "2.7"}));

// %g picks the exponent form from the exponent after rounding: plain for
// -4 <= X < precision, on both sides of each boundary.
INSTANTIATE_TEST_SUITE_P(GeneralFormSwitch, RealFormatTest, testing::Values(
    RealCase{"%10.4g", 1e-4, "    0.0001"},
    RealCase{"%10.4g", 9.9994e-5, "9.999e-005"},
    RealCase{"%10.4g", 9.9999e-5, "    0.0001"},
    RealCase{"%12.5g", 9.9999e-5, " 9.9999e-005"},
    RealCase{"%10.4g", 9999.4, "      9999"},
    RealCase{"%10.4g", 9999.5, "    1e+004"},
    RealCase{"%12.5g", 99999.4, "       99999"},
    RealCase{"%12.5g", 99999.5, "      1e+005"},
    RealCase{"%12.5g", -99999.5, "     -1e+005"},
    RealCase{"%12.5g", 123456.0, " 1.2346e+005"},
    RealCase{"%12.5g", 9.99994, "      9.9999"},
    RealCase{"%12.5g", 9.99995, "          10"},
    RealCase{"%12.5e", 9.999995, "1.00000e+001"},
    RealCase{"%12.5e", 9.999994, "9.99999e+000"}));

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// Hard cases for the digits. Each expected text was worked out from the
// value's exact decimal expansion (shown where it matters), rounded half-up
// to 17 digits and then to the precision, independently of this formatter.
// %.16e shows the 17 kept digits themselves.

// The exact expansion has 18 digits, the last a 5: a tie at the 17-digit cut
// rounds away from zero (to even would give ...2 here).
INSTANTIATE_TEST_SUITE_P(KeptDigitTies, RealFormatTest, testing::Values(
    RealCase{"%.16e", 0.5 + 0x1p-18, "5.0000381469726563e-001"},     // 0.500003814697265625
    RealCase{"%.16e", -(0.5 + 0x1p-18), "-5.0000381469726563e-001"},
    RealCase{"%.16e", 10.0 + 0x1p-16, "1.0000015258789063e+001"},    // 10.0000152587890625
    RealCase{"%.16e", 123456.0 + 0x1p-12, "1.2345600024414063e+005"},  // 123456.000244140625
    RealCase{"%.16e", 1633780668287458.25, "1.6337806682874583e+015"},
    RealCase{"%12.5e", 1633780668287458.25, "1.63378e+015"}));

// Just off a tie at the 17-digit cut: digit 18 is a 4 followed by nines (a
// correctly rounded 18-digit text would end in 5 and round up), or a 5
// followed by zeros and then something nonzero. Inside and outside the range
// of the cheap integer route.
INSTANTIATE_TEST_SUITE_P(KeptDigitNearTies, RealFormatTest, testing::Values(
    RealCase{"%.16e", 2.1932274004747015e-05, "2.1932274004747015e-005"},    // ...7015 4999085...
    RealCase{"%.16e", 778839.8922550016, "7.7883989225500158e+005"},         // ...00158 4999926...
    RealCase{"%.16e", 1.0603146721303723e-113, "1.0603146721303723e-113"},  // ...3723 4999894...
    RealCase{"%.16e", 0.2989288505230081, "2.9892885052300811e-001"},        // ...0081 0 5000144...
    RealCase{"%.16e", 2.688488347440467e-13, "2.6884883474404670e-013"},     // ...4669 5006715...
    RealCase{"%.16e", 3.992362329955737e-147, "3.9923623299557373e-147"},    // ...5572 5000763...
    RealCase{"%.16e", 2.658357307242074e+41, "2.6583573072420739e+041"}));   // ...20738 5000761...

// Ties at the printed digit, precisions 4, 5 and 6, in both forms.
INSTANTIATE_TEST_SUITE_P(PrintedDigitTies, RealFormatTest, testing::Values(
    RealCase{"%.4g", -1.0625, "-1.063"},
    RealCase{"%.4e", 1.03125, "1.0313e+000"},
    RealCase{"%.4e", -1.03125, "-1.0313e+000"},
    RealCase{"%.4g", 0.40625, "0.4063"},
    RealCase{"%.5g", 0.203125, "0.20313"},
    RealCase{"%.5e", 1.015625, "1.01563e+000"},
    RealCase{"%.6g", 0.1015625, "0.101563"},
    RealCase{"%.6g", -1.015625, "-1.01563"},
    RealCase{"%.6e", 1.0078125, "1.007813e+000"},
    RealCase{"%.4g", 1.2345e20, "1.235e+020"},  // exactly 123450000000000000000
    RealCase{"%.4e", -1.02345e20, "-1.0235e+020"}));

// Rounding that carries into a new leading digit, at the 17-digit cut (1e-14
// is 9.99999999999999998819...e-15, 2^60 is 1152921504606846976) or at the
// printed one.
INSTANTIATE_TEST_SUITE_P(Carries, RealFormatTest, testing::Values(
    RealCase{"%.16e", 1e-14, "1.0000000000000000e-014"},
    RealCase{"%12.5g", 1e-14, "      1e-014"},
    RealCase{"%.16e", 1e98, "1.0000000000000000e+098"},  // 9.99999999999999999769...e97
    RealCase{"%.16e", 0x1p60, "1.1529215046068470e+018"},
    RealCase{"%.16e", std::nextafter(10.0, 0.0), "9.9999999999999982e+000"},
    RealCase{"%12.5g", std::nextafter(10.0, 0.0), "          10"},
    RealCase{"%12.5g", 99999.95, "      1e+005"},
    RealCase{"%10.4g", -0.00099995, "    -0.001"},
    RealCase{"%12.5e", 9.999995e-300, "1.00000e-299"}));

// Precisions of eight to sixteen digits, whose digits are placed in several
// groups: zeros within a group or filling one, a carry through every group,
// and ties made only by the 17-digit cut (1.311441235 is
// 1.31144123499999998...: 1.3114412350000000 at 17 digits, then 1.31144124).
INSTANTIATE_TEST_SUITE_P(LongPrecisions, RealFormatTest, testing::Values(
    RealCase{"%.9e", 1.000000001, "1.000000001e+000"},
    RealCase{"%.12g", 1000.00000012, "1000.00000012"},
    RealCase{"%.13e", 1.00010002e-5, "1.0001000200000e-005"},
    RealCase{"%.9g", 0.000123450006, "0.000123450006"},
    RealCase{"%.11e", -20000000000.5, "-2.00000000005e+010"},
    RealCase{"%.16g", 1234000000005678.0, "1234000000005678"},
    RealCase{"%.10g", 9999999999.6, "1e+010"},
    RealCase{"%.8e", 1.999999999, "2.00000000e+000"},
    RealCase{"%.8e", 1.311441235, "1.31144124e+000"},
    RealCase{"%.12g", 2.821706372015, "2.82170637202"},
    RealCase{"%.14e", 1.257480669972475, "1.25748066997248e+000"}));

// Subnormals: the smallest, the largest, one in the middle and an irregular one.
INSTANTIATE_TEST_SUITE_P(Subnormals, RealFormatTest, testing::Values(
    RealCase{"%12.5g", DBL_TRUE_MIN, " 4.9407e-324"},
    RealCase{"%10.4g", DBL_MIN - DBL_TRUE_MIN, "2.225e-308"},
    RealCase{"%.16e", from_bits(0x0008000000000000), "1.1125369292536007e-308"},
    RealCase{"%.16e", from_bits(0x000123456789ABCD), "1.5822747438273386e-309"},
    RealCase{"%12.5e", -from_bits(0x000123456789ABCD), "-1.58227e-309"}));

// The two largest doubles.
INSTANTIATE_TEST_SUITE_P(LargestDoubles, RealFormatTest, testing::Values(
    RealCase{"%.16e", std::nextafter(DBL_MAX, 0.0), "1.7976931348623155e+308"},
    RealCase{"%10.4g", std::nextafter(DBL_MAX, 0.0), "1.798e+308"},
    RealCase{"%.16g", DBL_MAX, "1.797693134862316e+308"}));

// Powers of ten, exact (1e18, 1e22) or not, and their neighbours.
INSTANTIATE_TEST_SUITE_P(PowersOfTen, RealFormatTest, testing::Values(
    RealCase{"%.16e", 0.1, "1.0000000000000001e-001"},
    RealCase{"%.16e", std::nextafter(0.1, 0.0), "9.9999999999999992e-002"},
    RealCase{"%.16e", 1e-15, "1.0000000000000001e-015"},
    RealCase{"%.16e", 1e-16, "9.9999999999999998e-017"},
    RealCase{"%.16e", 1e18, "1.0000000000000000e+018"},
    RealCase{"%.16e", 1e19, "1.0000000000000000e+019"},
    RealCase{"%.16e", 1e22, "1.0000000000000000e+022"},
    RealCase{"%.16e", 1e23, "9.9999999999999992e+022"},  // 99999999999999991611392
    RealCase{"%.16e", std::nextafter(1e23, 1e24), "1.0000000000000001e+023"},
    RealCase{"%.16e", 1e-300, "1.0000000000000000e-300"},
    RealCase{"%.17g", 1e17, "1e+017"},
    RealCase{"%.18g", 1e17, "100000000000000000"},
    RealCase{"%.25e", 0.1, "1.0000000000000001000000000e-001"}));

// Either side of each end of the cheap route's range (2^-49 and 2^60): the
// digits do not depend on which route found them.
INSTANTIATE_TEST_SUITE_P(CheapRangeEdges, RealFormatTest, testing::Values(
    RealCase{"%.16e", 0x1p-49, "1.7763568394002505e-015"},
    RealCase{"%.16e", std::nextafter(0x1p-49, 0.0), "1.7763568394002503e-015"},
    RealCase{"%.16e", std::nextafter(0x1p60, 0.0), "1.1529215046068468e+018"},
    RealCase{"%.20g", 0x1p60, "1152921504606847000"}));

// The cheap route against the full expansion, over random doubles: most with
// an exponent in or near the cheap range (some with short mantissas, which
// end in ties more often), the rest any bit pattern at all.
TEST(FormatRouteTest, CheapRouteMatchesFullExpansion) {
  std::mt19937_64 random(20240219);
  int full_expansions = 0;
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = random();
    if (i % 4 != 0) {
      const auto biased_exponent = static_cast<std::uint64_t>(1023 - 70 + static_cast<int>(random() % 150));
      bits = (bits & 0x800FFFFFFFFFFFFF) | biased_exponent << 52;
      if (i % 4 == 2) bits &= ~std::uint64_t{0xFFFFFFFFFF};
    }
    const double value = from_bits(bits);
    if (std::isfinite(value) && value != 0.0) full_expansions += format_detail::takes_full_expansion(value);
    const std::string texts[] = {format<"%10.4g">(value), format<"%12.5g">(value), format<"%12.5e">(value)};
    const RealPattern patterns[] = {"%10.4g", "%12.5g", "%12.5e"};
    for (int k = 0; k < 3; ++k) {
      ASSERT_EQ(texts[k], real_text(patterns[k].conversion, value, format_detail::put_real_by_full_expansion))
          << patterns[k].text << " of bits " << std::hex << bits;
    }
  }
  // Both routes were taken.
  EXPECT_GT(full_expansions, 0);
  EXPECT_LT(full_expansions, 150000);
}

// The extremes of the double range, normal and subnormal.
INSTANTIATE_TEST_SUITE_P(Extremes, RealFormatTest, testing::Values(
    RealCase{"%12.5e", DBL_MAX, "1.79769e+308"},
    RealCase{"%12.5g", -DBL_MAX, "-1.7977e+308"},
    RealCase{"%.16e", DBL_MAX, "1.7976931348623157e+308"},
    RealCase{"%12.5e", DBL_MIN, "2.22507e-308"},
    RealCase{"%12.5e", DBL_TRUE_MIN, "4.94066e-324"},
    RealCase{"%10.4g", -DBL_TRUE_MIN, "-4.941e-324"},
    RealCase{"%.16e", DBL_TRUE_MIN, "4.9406564584124654e-324"},
    RealCase{"%.16e", DBL_MIN - DBL_TRUE_MIN, "2.2250738585072009e-308"}));


const double INF = std::numeric_limits<double>::infinity();
const double INVALID_NAN = from_bits(0xFFF8000000000000);   // what 0/0 gives on x86-64
const double QUIET_NAN = from_bits(0x7FF8000000000000);     // positive, so not the invalid one
const double PAYLOAD_NAN = from_bits(0xFFF8000000000001);   // negative quiet with a payload
const double SIGNAL_NAN = from_bits(0x7FF0000000000001);
const double NEG_SIGNAL_NAN = from_bits(0xFFF4000000000000);

// Infinities and NaNs are digit strings cut like digits, at each conversion.
INSTANTIATE_TEST_SUITE_P(NonFinite, RealFormatTest, testing::Values(
    RealCase{"%10.4g", INF, "     1.#IO"},
    RealCase{"%12.5g", INF, "      1.#INF"},
    RealCase{"%12.5e", INF, "1.#INF0e+000"},
    RealCase{"%10.4g", -INF, "    -1.#IO"},
    RealCase{"%12.5g", -INF, "     -1.#INF"},
    RealCase{"%12.5e", -INF, "-1.#INF0e+000"},
    RealCase{"%10.4g", INVALID_NAN, "    -1.#IO"},
    RealCase{"%12.5g", INVALID_NAN, "     -1.#IND"},
    RealCase{"%12.5e", INVALID_NAN, "-1.#IND0e+000"},
    RealCase{"%10.4g", QUIET_NAN, "     1.#QO"},
    RealCase{"%12.5g", QUIET_NAN, "      1.#QNB"},
    RealCase{"%12.5e", QUIET_NAN, "1.#QNANe+000"},
    RealCase{"%10.4g", PAYLOAD_NAN, "    -1.#QO"},
    RealCase{"%12.5g", PAYLOAD_NAN, "     -1.#QNB"},
    RealCase{"%12.5e", PAYLOAD_NAN, "-1.#QNANe+000"},
    RealCase{"%10.4g", SIGNAL_NAN, "     1.#SO"},
    RealCase{"%12.5g", SIGNAL_NAN, "      1.#SNB"},
    RealCase{"%12.5e", SIGNAL_NAN, "1.#SNANe+000"},
    RealCase{"%12.5g", NEG_SIGNAL_NAN, "     -1.#SNB"},
    // Longer than the text: %g adds nothing, %e pads with '0'.
    RealCase{"%.8g", INF, "1.#INF"},
    RealCase{"%.8e", INF, "1.#INF0000e+000"},
    // Shorter: the raised character is not carried ('#' + 1 is '$').
    RealCase{"%.2g", INF, "1.$"},
    RealCase{"%.0e", INF, "1e+000"}));

#if defined(__x86_64__)
TEST(FormatTest, InvalidOperationNanIsIndefinite) {
  volatile double negative = -1.0;
  volatile double zero = 0.0;
  EXPECT_EQ(format<"%12.5g">(std::sqrt(negative)), "     -1.#IND");
  EXPECT_EQ(format<"%12.5g">(zero / zero), "     -1.#IND");
}
#endif

TEST(FormatTest, IntegersAndTexts) {
  EXPECT_EQ(format<"%d">(0), "0");
  EXPECT_EQ(format<"%d">(-42), "-42");
  EXPECT_EQ(format<"%2d">(7), " 7");
  EXPECT_EQ(format<"%2d">(123), "123");
  EXPECT_EQ(format<"%10d">(-5), "        -5");
  EXPECT_EQ(format<"%ld">(LONG_MIN), "-9223372036854775808");
  EXPECT_EQ(format<"%ld">(50L), "50");
  EXPECT_EQ(format<"%s">("out.txt"), "out.txt");
  EXPECT_EQ(format<"%10s|">(std::string("ab")), "        ab|");
}

TEST(FormatTest, MixesLiteralTextAndConversions) {
  EXPECT_EQ(format<"no conversions \n">(), "no conversions \n");
  EXPECT_EQ(format<"">(), "");
  EXPECT_EQ(format<"100%% of %d%%">(5), "100% of 5%");
  EXPECT_EQ(format<"%%%d%%%%">(5), "%5%%");
  EXPECT_EQ(format<"M %2d %2d = ">(1, 12), "M  1 12 = ");
  EXPECT_EQ(format<"  %d %12.5e \n">(0, 0.70710678), "  0 7.07107e-001 \n");
  EXPECT_EQ(format<"%2d  %10.4g %10.4g \n">(1, 2.0, -1.0), " 1           2         -1 \n");
  // No precision is 6; an empty one is 0, which %g takes as 1.
  EXPECT_EQ(format<"%g|%e">(1.0 / 3.0, 1.0 / 3.0), "0.333333|3.333333e-001");
  EXPECT_EQ(format<"%.g|%.e">(2.5, 2.5), "3|3e+000");
  // The longest texts each conversion can give fill the room it counts on.
  EXPECT_EQ(format<"%d|%ld">(INT_MIN, LONG_MIN), "-2147483648|-9223372036854775808");
  EXPECT_EQ(format<"%.3g|%.3e">(-1.23e-100, -1.23e-100), "-1.23e-100|-1.230e-100");
  EXPECT_EQ(format<"%.3g">(-0.000123), "-0.000123");
}

TEST(FormatTest, PrintWritesTheFormattedText) {
  test::Capture capture;
  print<"   lambda = %12.5g \n">(capture.stream(), 1.0);
  print<"%s">(capture.stream(), "|");
  // Longer than print's fixed buffer.
  const std::string long_name(5000, 'n');
  print<"[%s] %5d">(capture.stream(), long_name, 42);
  EXPECT_EQ(capture.text(), "   lambda =            1 \n|[" + long_name + "]    42");
}

// A stream that records each write it passes on, with a buffer of the given
// size (0: unbuffered).
class RecordingStream {
 public:
  explicit RecordingStream(std::size_t buffer_size) : buffer_(buffer_size) {
    stream_ = fopencookie(this, "w", {nullptr, &RecordingStream::write, nullptr, nullptr});
    if (buffer_size == 0) {
      std::setvbuf(stream_, nullptr, _IONBF, 0);
    } else {
      std::setvbuf(stream_, buffer_.data(), _IOFBF, buffer_size);
    }
  }
  ~RecordingStream() { std::fclose(stream_); }
  RecordingStream(const RecordingStream&) = delete;
  RecordingStream& operator=(const RecordingStream&) = delete;

  std::FILE* stream() const { return stream_; }
  const std::vector<std::string>& writes() const { return writes_; }
  std::string text() const {
    std::string all;
    for (const std::string& text : writes_) all += text;
    return all;
  }

 private:
  static ssize_t write(void* cookie, const char* data, std::size_t size) {
    static_cast<RecordingStream*>(cookie)->writes_.emplace_back(data, size);
    return static_cast<ssize_t>(size);
  }
  std::vector<char> buffer_;
  std::FILE* stream_;
  std::vector<std::string> writes_;
};

// Unbuffered, as standard output at a terminal: every print is one write,
// whether it is placed on the stack or, longer, on the heap.
TEST(PrintTest, UnbufferedStreamGetsOneWritePerPrint) {
  RecordingStream out(0);
  const std::string long_name(5000, 'n');
  print<"   lambda = %12.5g \n">(out.stream(), 1.0);
  print<"%s">(out.stream(), "|");
  print<"[%s] %5d">(out.stream(), long_name, 42);
  print<"M %2d %2d = ">(out.stream(), 1, 12);
  EXPECT_EQ(out.writes(), (std::vector<std::string>{"   lambda =            1 \n", "|", "[" + long_name + "]    42",
                                                   "M  1 12 = "}));
}

// Fully buffered, as standard output redirected: prints fill the buffer and
// it goes out in whole blocks, the last one when the stream is flushed.
TEST(PrintTest, BufferedStreamWritesWholeBlocks) {
  constexpr std::size_t BLOCK = 256;
  std::string expected;
  {
    RecordingStream out(BLOCK);
    for (int i = 1; i <= 40; ++i) {
      print<"M %2d %2d = ">(out.stream(), i, 41 - i);
      expected += format<"M %2d %2d = ">(i, 41 - i);
      print<"%10.4g ">(out.stream(), i / 7.0);
      expected += format<"%10.4g ">(i / 7.0);
      if (i % 10 == 0) {
        print<"%s\n">(out.stream(), std::string(i * 3, 's'));
        expected += std::string(i * 3, 's') + "\n";
      }
    }
    EXPECT_EQ(out.text().size(), expected.size() / BLOCK * BLOCK);
    for (const std::string& block : out.writes()) EXPECT_EQ(block.size(), BLOCK);
    std::fflush(out.stream());
    EXPECT_EQ(out.text(), expected);
  }
}

// Line-buffered: prints pass on what the buffer holds at each line end,
// just as fwrite of the same texts does.
TEST(PrintTest, LineBufferedStreamWritesAsFwriteDoes) {
  RecordingStream printed(256);
  RecordingStream written(256);
  for (RecordingStream* out : {&printed, &written}) std::setvbuf(out->stream(), nullptr, _IOLBF, 256);
  const auto both = [&](auto print_it, const std::string& text) {
    print_it(printed.stream());
    std::fwrite(text.data(), 1, text.size(), written.stream());
  };
  both([](std::FILE* out) { print<"%s">(out, "a"); }, "a");
  both([](std::FILE* out) { print<"%d\n%d">(out, 1, 2); }, "1\n2");
  both([](std::FILE* out) { print<"%s">(out, "b"); }, "b");
  both([](std::FILE* out) { print<" %10.4g \n">(out, 3.0); }, "          3 \n");
  both([](std::FILE* out) { print<"c">(out); }, "c");
  EXPECT_EQ(printed.writes(), written.writes());
  EXPECT_EQ(printed.text(), "a1\n2b          3 \n");
}

TEST(FormatTest, IgnoresTheProcessLocale) {
  const char* found = nullptr;
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8",
                           "de_DE", "fr_FR"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) {
      found = name;
      break;
    }
  }
  if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  const std::string general = format<"%12.5g">(1.03125);
  const std::string exponent = format<"%12.5e">(1.5);
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(general, "      1.0313") << found;
  EXPECT_EQ(exponent, "1.50000e+000") << found;
}

// Whether format<PATTERN> takes arguments of the given types: a pattern it
// cannot print, or arguments that do not fit it, rule the call out when the
// program is compiled.
template <class... Args>
struct Types {};
#define FORMATS(PATTERN, ...)                                                                     \
  ([]<class... Args>(Types<Args...>) { return requires(const Args&... args) { format<PATTERN>(args...); }; }( \
      Types<__VA_ARGS__>{}))

static_assert(FORMATS("M %2d %2d = ", int, int));
static_assert(FORMATS("%ld|%s|%s|%s", long, const char*, std::string, std::string_view));
static_assert(FORMATS("%10.4g %12.5e", double, double));
static_assert(FORMATS("100%%"));
// Arguments of the wrong type, or too few or too many.
static_assert(!FORMATS("%d", double));
static_assert(!FORMATS("%d", long));
static_assert(!FORMATS("%ld", int));
static_assert(!FORMATS("%12.5g", int));
static_assert(!FORMATS("%12.5e", float));
static_assert(!FORMATS("%s", int));
static_assert(!FORMATS("%s", char));
static_assert(!FORMATS("%d %d", int));
static_assert(!FORMATS("%d", int, int));
static_assert(!FORMATS("no conversions", int));
// Conversions, flags and precisions the formatter does not have.
static_assert(!FORMATS("%x", int));
static_assert(!FORMATS("%f", double));
static_assert(!FORMATS("%lg", double));
static_assert(!FORMATS("%ls", const char*));
static_assert(!FORMATS("%5.2d", int));
static_assert(!FORMATS("%.3s", const char*));
static_assert(FORMATS("%.40e", double));
static_assert(!FORMATS("%.41e", double));
static_assert(!FORMATS("%05d", int));
static_assert(!FORMATS("%-5d", int));
static_assert(!FORMATS("%+g", double));
static_assert(!FORMATS("%5%"));
static_assert(!FORMATS("ends in %"));

}  // namespace
}  // namespace lowmode
