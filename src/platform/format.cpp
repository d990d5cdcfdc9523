#include "platform/format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace lowmode {
namespace {

// Significant digits of the decimal expansion that printed digits are cut from.
constexpr std::size_t KEPT_DIGITS = 17;

// Enough significant digits for the full exact expansion of every double (the
// longest, of a subnormal, has 767).
constexpr int EXACT_DIGITS = 780;

// Which way the kept digits are found: cheaply (falling back to the full
// expansion where the cheap way does not reach), or always from the full
// expansion (for tests).
enum class Route { cheap, full_expansion };

// Sixteen '0's, to clear a run of digits at once.
constexpr char ZEROS[] = "0000000000000000";

// A number ready for layout: its sign, its significant characters (decimal
// digits, or the characters of a non-finite text) and the decimal exponent
// of the first one. Every character past `size` is '0', to the end of the
// array, so that a run of them can be copied in whole blocks.
struct Figures {
  Figures() { std::memset(digits, '0', sizeof digits); }

  bool negative = false;
  // The most characters shown, and a block read past them.
  char digits[Conversion::MAX_PRECISION + 1 + 16];
  std::size_t size = 0;
  int exponent = 0;
};

// Cuts `figures` to at most `count` characters, raising the last kept digit
// by one when `up`; a carry out of the leading digit leaves 1000... and raises
// the exponent. The characters cut off become '0': a number has at most 17,
// and the first is kept, so one block of sixteen clears them.
void cut(Figures& figures, std::size_t count, bool up) {
  figures.size = std::min(figures.size, count);
  std::memcpy(figures.digits + figures.size, ZEROS, 16);
  if (!up) return;
  std::size_t i = figures.size;
  while (i > 0 && figures.digits[i - 1] == '9') figures.digits[--i] = '0';
  if (i > 0) {
    ++figures.digits[i - 1];
  } else {
    figures.digits[0] = '1';
    ++figures.exponent;
  }
}

// "00" to "99", for placing digits two at a time.
constexpr auto DIGIT_PAIRS = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Places the decimal digits of `value` so that they end at `end`, and
// returns where they begin.
char* put_digits_before(char* end, std::uint64_t value) {
  for (; value >= 100; value /= 100) {
    end -= 2;
    std::memcpy(end, &DIGIT_PAIRS[2 * (value % 100)], 2);
  }
  if (value < 10) {
    *--end = static_cast<char>('0' + value);
  } else {
    end -= 2;
    std::memcpy(end, &DIGIT_PAIRS[2 * value], 2);
  }
  return end;
}

// The cheap way to the kept digits, by exact integer arithmetic.
//
// A normal magnitude is v = m·2^(b-52), with an integer m in [2^52, 2^53) and
// b = floor(log2 v). Then E = floor(b·log10 2) is the decimal exponent of v's
// first digit or one less, as v lies in [2^b, 2^(b+1)) and log10 2 < 1. With
// j = 17 - E, T = floor(v·10^j) = floor(m·5^j·2^(b-52+j)) is v's exact
// expansion truncated to its first 18 or 19 significant digits: an integer
// in [10^17, 10^19), below 2^64. For j in [0, MAX_POWER_OF_5], m·5^j is
// below 2^53·2^75 and fits in 128 bits, and T is that exact product shifted
// (by -69 to 7 places), with no rounding anywhere. Dropping a 19th digit is
// an exact floor again. Rounding half-up to 17 digits needs nothing past the
// 18th digit: up when it is 5 or more.
//
// That covers b in [-49, 59], magnitudes from about 1.8e-15 to 1.2e18. Any
// other magnitude takes the full expansion, as does every subnormal (its
// exponent field reads as b = -1023).
__extension__ using Uint128 = unsigned __int128;
constexpr int MAX_POWER_OF_5 = 32;
constexpr auto POWERS_OF_5 = [] {
  std::array<Uint128, MAX_POWER_OF_5 + 1> powers{1};
  for (std::size_t j = 1; j < powers.size(); ++j) powers[j] = powers[j - 1] * 5;
  return powers;
}();
constexpr std::uint64_t TEN_TO_17 = 100'000'000'000'000'000;
// Every power of ten below 2^64.
constexpr auto POWERS_OF_10 = [] {
  std::array<std::uint64_t, 20> powers{1};
  for (std::size_t j = 1; j < powers.size(); ++j) powers[j] = powers[j - 1] * 10;
  return powers;
}();

// The first `wanted` (at most 17) kept digits of a finite, nonzero magnitude
// by the cheap way; false if the magnitude is out of its range.
bool kept_figures_by_integers(double magnitude, std::size_t wanted, Figures& figures) {
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const int b = static_cast<int>(bits >> 52) - 1023;
  const int estimate = (b * 78913) >> 18;  // floor(b·log10 2) for |b| <= 1650
  const int j = 17 - estimate;
  if (j < 0 || j > MAX_POWER_OF_5) return false;
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const Uint128 product = m * POWERS_OF_5[j];
  const int shift = b - 52 + j;
  auto truncated = static_cast<std::uint64_t>(shift >= 0 ? product << shift : product >> -shift);
  figures.exponent = estimate;
  if (truncated >= 10 * TEN_TO_17) {  // 19 digits: the estimate was one short
    truncated /= 10;
    ++figures.exponent;
  }
  std::uint64_t kept = (truncated + 5) / 10;
  if (kept == TEN_TO_17) {  // rounding carried into a new leading digit
    kept /= 10;
    ++figures.exponent;
  }
  put_digits_before(figures.digits + wanted, kept / POWERS_OF_10[KEPT_DIGITS - wanted]);
  figures.size = wanted;
  return true;
}

// The kept digits of a finite, nonzero magnitude from its full exact
// expansion.
void kept_figures_by_expansion(double magnitude, Figures& figures) {
  char buffer[EXACT_DIGITS + 16];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                     std::chars_format::scientific, EXACT_DIGITS - 1);
  assert(written.ec == std::errc());
  // The text is "d.ddd...e+XX": digit n (counting from 0) at index n + 1, but
  // the first at index 0.
  figures.digits[0] = buffer[0];
  std::memcpy(figures.digits + 1, buffer + 2, KEPT_DIGITS - 1);
  figures.size = KEPT_DIGITS;
  const char* exponent = std::find(buffer, written.ptr, 'e') + 1;
  if (*exponent == '+') ++exponent;
  std::from_chars(exponent, written.ptr, figures.exponent);
  cut(figures, KEPT_DIGITS, buffer[KEPT_DIGITS + 1] >= '5');
}

// The text standing for an infinity or NaN, by its bit pattern.
std::string_view nonfinite_text(double value) {
  constexpr std::uint64_t QUIET_BIT = std::uint64_t{1} << 51;
  constexpr std::uint64_t INVALID_OPERATION_NAN = 0xFFF8000000000000;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  if (std::isinf(value)) return "1#INF";
  if (bits == INVALID_OPERATION_NAN) return "1#IND";
  return (bits & QUIET_BIT) != 0 ? "1#QNAN" : "1#SNAN";
}

// `value` cut to `count` significant characters. Digits round half-up first
// to 17 places and then to `count`; a non-finite text is cut by raising the
// last kept character when the first dropped one is '5' or above, without
// carry. Zero keeps no sign.
Figures figures_of(double value, std::size_t count, Route route) {
  Figures figures;
  if (!std::isfinite(value)) {
    const std::string_view text = nonfinite_text(value);
    figures.size = std::min(text.size(), count);
    text.copy(figures.digits, figures.size);
    if (text.size() > count && text[count] >= '5') ++figures.digits[count - 1];
  } else if (value != 0.0) {
    // The exact expansion rounded half-up to 17 significant digits: at least
    // the digits shown and the one that rounds them.
    const double magnitude = std::fabs(value);
    if (route == Route::full_expansion || !kept_figures_by_integers(magnitude, std::min(count + 1, KEPT_DIGITS), figures)) {
      kept_figures_by_expansion(magnitude, figures);
    }
    cut(figures, count, count < KEPT_DIGITS && figures.digits[count] >= '5');
  }
  figures.negative = std::signbit(value) && value != 0.0;
  return figures;
}

// The placing helpers below write whole blocks, some of them past the end
// of what they place; the room a conversion asks for counts those
// characters too (Conversion::MARGIN).

// Places `count` blanks at `at` and returns where they end, writing up to
// seven more.
char* put_blanks(char* at, std::size_t count) {
  for (std::size_t i = 0; i < count; i += 8) std::memcpy(at + i, "        ", 8);
  return at + count;
}

// Places the `count` characters at `from` and returns where they end,
// reading and writing up to fifteen more.
char* put_run(char* at, const char* from, std::size_t count) {
  for (std::size_t i = 0; i < count; i += 16) std::memcpy(at + i, from + i, 16);
  return at + count;
}

// Places %e or %g of `value` with `precision`, right-aligned in `width`.
char* put_real(char* at, int width, int precision, char type, double value, Route route) {
  assert((type == 'g' || type == 'e') && precision >= 0 && precision <= Conversion::MAX_PRECISION);
  const bool general = type == 'g';
  const auto count = static_cast<std::size_t>(general ? std::max(precision, 1) : precision + 1);
  const Figures figures = figures_of(value, count, route);
  const int x = figures.exponent;
  const bool plain = general && x < static_cast<int>(count) && x >= -4;

  // The text is [-]W[.F][e±XXX], W the first `whole` characters and F those
  // after them up to `shown`, or, for a plain value below one, [-]0.ZF with
  // `zeros` zeros in Z. %g shows no trailing zeros after the point.
  const std::size_t whole = plain ? static_cast<std::size_t>(std::max(x + 1, 0)) : 1;
  const std::size_t zeros = whole == 0 ? static_cast<std::size_t>(-x - 1) : 0;
  std::size_t shown = count;
  if (general) {
    shown = figures.size;
    while (shown > 0 && figures.digits[shown - 1] == '0') --shown;
  }
  shown = std::max(shown, whole);
  const bool point = shown > whole;
  const std::size_t length = figures.negative + (whole == 0 ? 1 + zeros : 0) + shown + point + (plain ? 0 : 5);

  at = put_blanks(at, width > static_cast<int>(length) ? width - length : 0);
  if (figures.negative) *at++ = '-';
  if (whole == 0) {
    std::memcpy(at, "0.000000", 8);  // "0." and up to three zeros kept
    at += 2 + zeros;
  }
  at = put_run(at, figures.digits, whole);
  if (point && whole > 0) *at++ = '.';
  at = put_run(at, figures.digits + whole, shown - whole);
  if (!plain) {
    const int magnitude = x < 0 ? -x : x;
    *at++ = 'e';
    *at++ = x < 0 ? '-' : '+';
    *at++ = static_cast<char>('0' + magnitude / 100);
    std::memcpy(at, &DIGIT_PAIRS[2 * (magnitude % 100)], 2);
    at += 2;
  }
  return at;
}

}  // namespace

char* put_integer(char* at, int width, long value) {
  // The magnitude as an unsigned long holds that of the most negative long
  // too.
  const auto bits = static_cast<unsigned long>(value);
  const unsigned long magnitude = value < 0 ? 0 - bits : bits;
  std::size_t digits = 1;
  while (digits < POWERS_OF_10.size() && magnitude >= POWERS_OF_10[digits]) ++digits;
  const std::size_t length = (value < 0) + digits;
  at = put_blanks(at, width > static_cast<int>(length) ? width - length : 0);
  if (value < 0) *at++ = '-';
  put_digits_before(at + digits, magnitude);
  return at + digits;
}

char* put_text(char* at, int width, std::string_view text) {
  at = put_blanks(at, width > static_cast<int>(text.size()) ? width - text.size() : 0);
  return std::copy(text.begin(), text.end(), at);
}

char* put_real(char* at, int width, int precision, char type, double value) {
  return put_real(at, width, precision, type, value, Route::cheap);
}

namespace format_detail {

void write_text(std::FILE* stream, const char* begin, const char* end) {
  // The program has one thread: the stream needs no lock.
  fwrite_unlocked(begin, 1, static_cast<std::size_t>(end - begin), stream);
}

char* put_real_by_full_expansion(char* at, int width, int precision, char type, double value) {
  return put_real(at, width, precision, type, value, Route::full_expansion);
}

bool takes_full_expansion(double value) {
  assert(std::isfinite(value) && value != 0.0);
  Figures figures;
  return !kept_figures_by_integers(std::fabs(value), KEPT_DIGITS, figures);
}

}  // namespace format_detail
}  // namespace lowmode
