#include "platform/decimal.h"

#include <algorithm>

namespace lowmode {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool scan_number(const char* first, const char* last, NumberText& number) {
  using enum NumberText::Part;
  const char* p = first + number.length;
  // Takes a run of mantissa digits, counting them, and the zeros among them
  // that come before any other digit.
  const auto mantissa_digits = [&] {
    const char* q = p;
    if (number.leading_zeros == number.digits) {
      while (q < last && *q == '0') ++q;
      number.leading_zeros += static_cast<std::size_t>(q - p);
    }
    while (q < last && is_digit(*q)) ++q;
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
      number.value = static_cast<std::size_t>(p - first);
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
      if (p != from) number.value = static_cast<std::size_t>(p - first);
      ended = p < last;
      break;
    }
  }
  number.length = static_cast<std::size_t>(p - first);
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
