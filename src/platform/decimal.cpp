#include "platform/decimal.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace lowmode {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Where the run of digits that starts at `q` ends, `last` at the latest.
// While eight bytes remain they are looked at as one word: a byte is a digit
// when its high half is 3 both as it stands and with 6 added (0x30 to 0x39),
// and the lowest byte that is not marks the end. Adding 6 can carry out of
// a byte only when that byte is 0xFA or above, which is no digit, so a carry
// disturbs only bytes after the end.
const char* end_of_digits(const char* q, const char* last) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t HIGH_HALVES = 0xF0F0F0F0F0F0F0F0;
    constexpr std::uint64_t THREES = 0x3030303030303030;
    for (; last - q >= 8; q += 8) {
      std::uint64_t word;
      std::memcpy(&word, q, sizeof word);
      const std::uint64_t others =
          ((word & HIGH_HALVES) ^ THREES) | (((word + 0x0606060606060606) & HIGH_HALVES) ^ THREES);
      if (others != 0) return q + std::countr_zero(others) / 8;
    }
  }
  while (q < last && is_digit(*q)) ++q;
  return q;
}

}  // namespace

bool scan_number(const char* first, const char* last, NumberText& number) {
  using enum NumberText::Part;
  const char* p = first;
  // Offsets count from the number's first byte, scanned by this call or an
  // earlier one.
  const std::size_t before = number.length;
  const auto offset = [&] { return before + static_cast<std::size_t>(p - first); };
  // Takes a run of mantissa digits, counting them, and the zeros among them
  // that come before any other digit.
  const auto mantissa_digits = [&] {
    const char* q = p;
    if (number.leading_zeros == number.digits) {
      while (q < last && *q == '0') ++q;
      number.leading_zeros += static_cast<std::size_t>(q - p);
    }
    q = end_of_digits(q, last);
    number.digits += static_cast<std::size_t>(q - p);
    p = q;
  };
  bool ended = false;
  // Each part falls through to the next; running into `last` leaves the
  // switch with the part to go on in.
  switch (number.part) {
    case sign:
      if (p == last) break;
      if (*p == '+' || *p == '-') ++p;
      number.part = mantissa;
      [[fallthrough]];
    case mantissa:
      mantissa_digits();
      if (p < last && *p == '.' && !number.point) {
        number.point = true;
        number.whole_digits = number.digits;
        ++p;
        mantissa_digits();
      }
      number.value = offset();
      if (p == last) break;
      if ((*p != 'e' && *p != 'E') || number.digits == 0) {
        ended = true;
        break;
      }
      number.part = exponent_sign;
      ++p;
      [[fallthrough]];
    case exponent_sign:
      if (p == last) break;
      number.exponent_negative = *p == '-';
      if (*p == '+' || *p == '-') ++p;
      number.part = exponent;
      [[fallthrough]];
    case exponent: {
      const char* from = p;
      for (; p < last && is_digit(*p); ++p) number.exponent = std::min(number.exponent * 10 + (*p - '0'), EXPONENT_CAP);
      if (p != from) number.value = offset();
      ended = p < last;
      break;
    }
  }
  number.length = offset();
  return ended;
}

std::int64_t leading_exponent(const NumberText& number) {
  // The digit counts are far below the cap, so this cannot overflow.
  const std::size_t whole_digits = number.point ? number.whole_digits : number.digits;
  const std::int64_t leading = static_cast<std::int64_t>(whole_digits) -
                               static_cast<std::int64_t>(number.leading_zeros) - 1;
  return leading + (number.exponent_negative ? -number.exponent : number.exponent);
}

}  // namespace lowmode
