#include "check/printed.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace lowmode::check {
namespace {

// A printed finite number: mantissa * 10^scale, the mantissa the digits as
// printed (leading zeros dropped).
struct Decimal {
  std::int64_t mantissa = 0;
  int scale = 0;
  // Decimal exponent of the leading digit; meaningless for zero.
  int leading() const {
    int count = 0;
    for (std::int64_t m = mantissa < 0 ? -mantissa : mantissa; m > 0; m /= 10) ++count;
    return scale + count - 1;
  }
};

// Reads what the formatter prints for a finite number: blanks, an optional
// minus, digits with an optional point, an optional e, sign and digits.
// False for anything else (the texts of infinities and NaNs, or more digits
// than a conversion prints).
bool parse(std::string_view text, Decimal& out) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  const bool negative = text[i] == '-';
  if (negative) ++i;
  int digits = 0, after_point = 0;
  bool point = false, any = false;
  for (; i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      if (point) return false;
      point = true;
      continue;
    }
    any = true;
    if (out.mantissa == 0 && text[i] == '0') {
      if (point) ++after_point;
      continue;
    }
    if (++digits > 17) return false;
    out.mantissa = out.mantissa * 10 + (text[i] - '0');
    if (point) ++after_point;
  }
  if (!any) return false;
  int exponent = 0;
  if (i < text.size() && text[i] == 'e') {
    ++i;
    const bool exponent_negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (i == text.size()) return false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      exponent = exponent * 10 + (text[i] - '0');
      if (exponent > 9999) return false;
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (i < text.find_last_not_of(' ') + 1) return false;
  if (negative) out.mantissa = -out.mantissa;
  out.scale = exponent - after_point;
  return true;
}

// Powers of ten that an int64 holds with room for a six-digit mantissa.
constexpr int MAX_SHIFT = 12;

std::int64_t power_of_ten(int k) {
  std::int64_t p = 1;
  while (k-- > 0) p *= 10;
  return p;
}

}  // namespace

bool agree_in_print(std::string_view a, std::string_view b, int digits) {
  const auto trim = [](std::string_view t) {
    const std::size_t first = t.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view()
                                           : t.substr(first, t.find_last_not_of(' ') - first + 1);
  };
  if (trim(a) == trim(b)) return true;
  Decimal x, y;
  if (!parse(a, x) || !parse(b, y)) return false;
  if (x.mantissa == 0 && y.mantissa == 0) return true;
  const int lead_x = x.mantissa == 0 ? y.leading() : x.leading();
  const int lead_y = y.mantissa == 0 ? x.leading() : y.leading();
  // One unit in the last printed digit of the smaller of the two.
  const int unit = std::min(lead_x, lead_y) - (digits - 1);
  const int shift_x = x.scale - unit, shift_y = y.scale - unit;
  if (x.mantissa != 0 && (shift_x < 0 || shift_x > MAX_SHIFT)) return false;
  if (y.mantissa != 0 && (shift_y < 0 || shift_y > MAX_SHIFT)) return false;
  const std::int64_t units_x = x.mantissa == 0 ? 0 : x.mantissa * power_of_ten(shift_x);
  const std::int64_t units_y = y.mantissa == 0 ? 0 : y.mantissa * power_of_ten(shift_y);
  return std::llabs(units_x - units_y) <= 1;
}

}  // namespace lowmode::check
