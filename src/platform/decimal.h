// The decimal text of an answer, as lowmode's reader takes it and as
// lowmode-answers writes and checks it: one syntax, one place.
//
// Answers are separated by white space: space, \t, \n, \v, \f and \r.
//
// A number is [sign] digits [. digits] [(e|E) [sign] digits], with at least
// one mantissa digit on either side of the point. Scanned from its first
// byte, its text ends at the first byte that cannot continue it. An exponent
// marker (and the exponent's sign) that no digit follows is used up, and the
// mantissa alone is then the value: "1e+x" uses up "1e+" and is worth 1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lowmode {

// True for the bytes that separate answers.
constexpr bool is_answer_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A number's text as far as it has been scanned, counted from its first byte.
// A scan stops where the bytes at hand end and goes on from there when more
// arrive, so each byte is looked at once however the input is cut, and the
// bytes already scanned need not be kept.
struct NumberText {
  // What the next byte may continue: an optional sign, the mantissa (digits
  // with one optional point), the exponent's optional sign, its digits.
  enum class Part : unsigned char { sign, mantissa, exponent_sign, exponent };
  Part part = Part::sign;
  bool point = false;              // the mantissa's point has been taken
  bool exponent_negative = false;
  std::size_t length = 0;          // bytes scanned, all of them used up
  std::size_t value = 0;           // the first `value` bytes are the value's text
  std::size_t digits = 0;          // mantissa digits (none: no number)
  std::size_t whole_digits = 0;    // of which before the point, once it is taken
  std::size_t leading_zeros = 0;   // mantissa zeros before its first other digit
  std::int64_t exponent = 0;       // the explicit exponent's digits, capped at EXPONENT_CAP
};

// Exponents are tracked up to this size, far beyond any double, so that an
// absurdly long exponent cannot overflow the bookkeeping.
inline constexpr std::int64_t EXPONENT_CAP = std::int64_t{1} << 48;

// Scans a number's bytes from `first` to `last`, going on from where `number`
// stopped: `first` is the byte after the `number.length` bytes it has
// scanned, which need not be at hand any more (a NumberText{} starts afresh
// at the number's first byte). Returns true when the number has ended before
// `last`, false when the scan ran into `last`, where more of it may follow.
bool scan_number(const char* first, const char* last, NumberText& number);

// The decimal exponent of the number's leading nonzero digit once the
// explicit exponent is applied: 2 for "123", -4 for "0.000123", 0 for
// "12e-1". Its sign decides where a number out of the double range lands:
// at or above 0 beyond the largest double, below 0 under the smallest
// subnormal. For a number of mantissa digits only.
std::int64_t leading_exponent(const NumberText& number);

}  // namespace lowmode
