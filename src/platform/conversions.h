// The conversions a pattern is made of, and the code that places each of
// them: %d and %ld, %s, and %g and %e with this program's number rules (see
// format.h).
//
// The code is inline, so that where a pattern calls it, the width and
// precision fixed when the program was compiled are folded into it. Called
// with width and precision chosen at run time (as by a test), it is the very
// same code.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace lowmode {

// One conversion of a pattern.
struct Conversion {
  char type = 0;           // 'd', 's', 'g' or 'e'
  bool long_size = false;  // %ld rather than %d
  int width = 0;           // 0 when the pattern gives none
  int precision = 6;       // %g and %e only; "%.g" is 0

  // Past the 17th significant digit every digit shown is a zero; a larger
  // precision would only add more.
  static constexpr int MAX_PRECISION = 40;
  // What a conversion may write past the end of its field: it places runs
  // of characters in whole blocks rather than one by one.
  static constexpr std::size_t MARGIN = 16;

  // The room the conversion needs, but for a %s text's own: room for its
  // longest field, which is the longest long, "-9223372036854775808", or a
  // sign, a digit, the point, the other digits and "e+308" of a real (at %g,
  // no longer than the plain "-0.000ddd"), or the width when it is more;
  // and the margin. %10.4g needs 11 + 16, %12.5e 13 + 16.
  constexpr std::size_t room() const {
    std::size_t size = 0;
    if (type == 'd') size = long_size ? 20 : 11;
    if (type == 'g') size = static_cast<std::size_t>(precision > 0 ? precision : 1) + 7;
    if (type == 'e') size = static_cast<std::size_t>(precision) + 8;
    return (size > static_cast<std::size_t>(width) ? size : static_cast<std::size_t>(width)) + MARGIN;
  }
};

namespace format_detail {

// Significant digits of the decimal expansion that printed digits are cut from.
inline constexpr std::size_t KEPT_DIGITS = 17;

// Which way the leading digits are found: cheaply (falling back to the full
// expansion where the cheap way does not reach), or always from the full
// expansion (for tests).
enum class Route { cheap, full_expansion };

// "00" to "99", for placing digits two at a time.
inline constexpr auto DIGIT_PAIRS = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Every power of ten below 2^64.
inline constexpr auto POWERS_OF_10 = [] {
  std::array<std::uint64_t, 20> powers{1};
  for (std::size_t j = 1; j < powers.size(); ++j) powers[j] = powers[j - 1] * 10;
  return powers;
}();

// Places the decimal digits of `value` so that they end at `end`, and
// returns where they begin.
inline char* put_digits_before(char* end, std::uint64_t value) {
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

// The first 18 significant digits of a finite, nonzero magnitude's exact
// decimal expansion, cut off (not rounded) after the 18th: an integer in
// [10^17, 10^18), and the decimal exponent of its first digit. 1.00115 is
// 1.00114999999999998101..., so 100114999999999998 and 0.
struct Leading {
  std::uint64_t digits;
  int exponent;
};

// The cheap way to the leading digits, by exact integer arithmetic.
//
// A normal magnitude is v = m·2^(b-52), with an integer m in [2^52, 2^53) and
// b = floor(log2 v). Then E = floor(b·log10 2) is the decimal exponent of v's
// first digit or one less, as v lies in [2^b, 2^(b+1)) and log10 2 < 1. With
// j = 17 - E, T = floor(v·10^j) = floor(m·5^j·2^(b-52+j)) is v's exact
// expansion cut after its first 18 or 19 significant digits: an integer in
// [10^17, 10^19), below 2^64. For j in [0, MAX_POWER_OF_5], m·5^j is below
// 2^53·2^75 and fits in 128 bits, and T is that exact product shifted (by -69
// to 7 places), with no rounding anywhere. Dropping a 19th digit is an exact
// floor again.
//
// That covers b in [-49, 59], magnitudes from about 1.8e-15 to 1.2e18. Any
// other magnitude takes the full expansion, as does every subnormal (its
// exponent field reads as b = -1023).
__extension__ using Uint128 = unsigned __int128;
inline constexpr int MAX_POWER_OF_5 = 32;
inline constexpr auto POWERS_OF_5 = [] {
  std::array<Uint128, MAX_POWER_OF_5 + 1> powers{1};
  for (std::size_t j = 1; j < powers.size(); ++j) powers[j] = powers[j - 1] * 5;
  return powers;
}();

// The leading digits of a finite, nonzero magnitude by the cheap way; none
// where it does not reach.
[[gnu::always_inline]] inline std::optional<Leading> leading_by_integers(double magnitude) {
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const int b = static_cast<int>(bits >> 52) - 1023;
  const int estimate = (b * 78913) >> 18;  // floor(b·log10 2) for |b| <= 1650
  const int j = 17 - estimate;
  if (j < 0 || j > MAX_POWER_OF_5) return std::nullopt;
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const Uint128 product = m * POWERS_OF_5[j];
  const int shift = b - 52 + j;
  const auto truncated = static_cast<std::uint64_t>(shift >= 0 ? product << shift : product >> -shift);
  if (truncated >= POWERS_OF_10[18]) return Leading{truncated / 10, estimate + 1};  // the estimate was one short
  return Leading{truncated, estimate};
}

// The leading digits of a finite, nonzero magnitude, from its full exact
// expansion.
Leading leading_by_expansion(double magnitude);

// Places `value`, below 10^4, as four digits (with leading zeros) at `at`.
inline void put_four_digits(char* at, std::uint32_t value) {
  std::memcpy(at, &DIGIT_PAIRS[2 * (value / 100)], 2);
  std::memcpy(at + 2, &DIGIT_PAIRS[2 * (value % 100)], 2);
}

// Places the first `kept` (at most 17) digits of `leading` rounded half-up
// to 17 significant digits and then half-up to `kept`, at `at`, and returns
// the exponent of the first digit placed. The three places before `at` may
// be overwritten with '0'.
//
// Both roundings are one division. Counting in units of the 18th digit,
// rounding to 17 digits adds 5 and drops the last digit; rounding that on to
// `kept` digits adds half the place of the last kept digit and drops the
// digits after it, and floor((floor(a / 10) + c) / d) = floor((a + 10c) /
// (10d)) for whole numbers. So 1.00115 (100114999999999998) at %12.5g
// keeps (100114999999999998 + 5 + 5·10^12) / 10^13 = 10012, "1.0012", where
// rounding the exact expansion once would give 1.0011. At 17 digits the two
// halves are the same 5, added once. A carry out of the first digit
// (9.99995 to 10.000 at five digits) leaves 1000... one place up.
[[gnu::always_inline]] inline int put_kept_digits(char* at, const Leading& leading, std::size_t kept) {
  const std::uint64_t place = POWERS_OF_10[KEPT_DIGITS + 1 - kept];
  std::uint64_t digits = (leading.digits + 5 + (kept < KEPT_DIGITS ? place / 2 : 0)) / place;
  int exponent = leading.exponent;
  if (digits == POWERS_OF_10[kept]) {
    digits /= 10;
    ++exponent;
  }
  char* end = at + kept;
  for (std::size_t left = kept; left > 4; left -= 4, digits /= 10000) {
    put_four_digits(end -= 4, static_cast<std::uint32_t>(digits % 10000));
  }
  put_four_digits(end - 4, static_cast<std::uint32_t>(digits));
  return exponent;
}

// The text standing for an infinity or NaN, by its bit pattern.
std::string_view nonfinite_text(double value);

// A number ready for layout: its sign, its significant characters (decimal
// digits, or the characters of a non-finite text) and the decimal exponent of
// the first. The characters start at `text + LEAD`, and every other place in
// `text` is '0': the zeros before the first digit of a plain value below one
// (0.000ddd) and those that digits are placed with, the digits past the
// 17th, and a block read past the last.
struct Figures {
  static constexpr std::size_t LEAD = 4;

  bool negative = false;
  int exponent = 0;
  char text[LEAD + Conversion::MAX_PRECISION + 1 + 16];
};

// `value` cut to `count` significant characters. Digits round half-up first
// to 17 places and then to `count`; a non-finite text is cut by raising the
// last kept character when the first dropped one is '5' or above, without
// carry. Zero keeps no sign.
[[gnu::always_inline]] inline Figures figures_of(double value, std::size_t count, Route route) {
  Figures figures;
  std::memset(figures.text, '0', sizeof figures.text);
  if (value == 0.0) return figures;
  figures.negative = std::signbit(value);
  char* digits = figures.text + Figures::LEAD;
  if (!std::isfinite(value)) {
    const std::string_view text = nonfinite_text(value);
    text.copy(digits, std::min(text.size(), count));
    if (text.size() > count && text[count] >= '5') ++digits[count - 1];
  } else {
    const double magnitude = std::fabs(value);
    std::optional<Leading> leading;
    if (route == Route::cheap) leading = leading_by_integers(magnitude);
    if (!leading) leading = leading_by_expansion(magnitude);
    figures.exponent = put_kept_digits(digits, *leading, std::min(count, KEPT_DIGITS));
  }
  return figures;
}

// The placing helpers below write whole blocks, some of them past the end
// of what they place; the room a conversion asks for counts those
// characters too (Conversion::MARGIN).

// Places `count` blanks at `at` and returns where they end, writing up to
// fifteen more.
inline char* put_blanks(char* at, std::size_t count) {
  std::size_t i = 0;
  do std::memcpy(at + i, "                ", 16);
  while ((i += 16) < count);
  return at + count;
}

// Places the `count` characters at `from` and returns where they end,
// reading and writing up to sixteen more.
inline char* put_run(char* at, const char* from, std::size_t count) {
  std::size_t i = 0;
  do std::memcpy(at + i, from + i, 16);
  while ((i += 16) < count);
  return at + count;
}

// Places %e or %g of `value` with `precision`, right-aligned in `width`,
// its digits found the way `route` says.
[[gnu::always_inline]] inline char* place_real(char* at, int width, int precision, char type, double value,
                                               Route route) {
  assert((type == 'g' || type == 'e') && precision >= 0 && precision <= Conversion::MAX_PRECISION);
  const bool general = type == 'g';
  const auto count = static_cast<std::size_t>(general ? std::max(precision, 1) : precision + 1);
  const Figures figures = figures_of(value, count, route);
  const int x = figures.exponent;
  const bool plain = general && x >= -4 && x < static_cast<int>(count);

  // The text is [-]W[.F][e±XXX]: W the first `whole` characters from
  // `first`, F those after them up to `shown`. A plain value below one
  // starts at the zeros before its first digit, so 0.0012 is W "0" and F
  // "0012". %g shows no trailing zeros after the point.
  const std::size_t zeros = plain && x < 0 ? static_cast<std::size_t>(-x) : 0;
  const char* first = figures.text + Figures::LEAD - zeros;
  const std::size_t whole = plain && x > 0 ? static_cast<std::size_t>(x) + 1 : 1;
  std::size_t shown = zeros + count;
  if (general) {
    while (shown > whole && first[shown - 1] == '0') --shown;
  }
  const bool point = shown > whole;
  const std::size_t length = figures.negative + shown + point + (plain ? 0 : 5);

  // The sign and the point are placed in any case, and kept only when they
  // belong: the next character covers them otherwise.
  at = put_blanks(at, width > static_cast<int>(length) ? width - length : 0);
  *at = '-';
  at += figures.negative;
  at = put_run(at, first, whole);
  *at = '.';
  at += point;
  at = put_run(at, first + whole, shown - whole);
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

}  // namespace format_detail

// Each conversion places one field at `at` and returns where the field ends.
// It writes only within the room that Conversion::room() gives (for %s, plus
// the text's own size), but may write there past the field's end, which a
// later field or nothing then covers.

// %d and %ld of `value` in `width` (put_integer(at, 2, 7) places " 7").
inline char* put_integer(char* at, int width, long value) {
  // The magnitude as an unsigned long holds that of the most negative long
  // too.
  const auto bits = static_cast<unsigned long>(value);
  const unsigned long magnitude = value < 0 ? 0 - bits : bits;
  std::size_t digits = 1;
  while (digits < format_detail::POWERS_OF_10.size() && magnitude >= format_detail::POWERS_OF_10[digits]) ++digits;
  const std::size_t length = (value < 0) + digits;
  at = format_detail::put_blanks(at, width > static_cast<int>(length) ? width - length : 0);
  if (value < 0) *at++ = '-';
  format_detail::put_digits_before(at + digits, magnitude);
  return at + digits;
}

// %s of `text` in `width`.
inline char* put_text(char* at, int width, std::string_view text) {
  at = format_detail::put_blanks(at, width > static_cast<int>(text.size()) ? width - text.size() : 0);
  return std::copy(text.begin(), text.end(), at);
}

// %g (`type` 'g') or %e ('e') of `value` with `precision` (at most
// Conversion::MAX_PRECISION) in `width`.
[[gnu::always_inline]] inline char* put_real(char* at, int width, int precision, char type, double value) {
  return format_detail::place_real(at, width, precision, type, value, format_detail::Route::cheap);
}

}  // namespace lowmode
