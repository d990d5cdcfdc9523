#include "answers/real_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>

#include "platform/decimal.h"

namespace lowmode::answers {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Scans all of `t` as a number of lowmode's answer syntax, with an exponent
// marker only when digits follow it (the whole token must be the value).
// from_chars alone would also take "inf", "nan" and "infinity".
bool scan_plain_decimal(std::string_view t, NumberText& number) {
  scan_number(t.data(), t.data() + t.size(), number);
  return number.digits > 0 && number.length == t.size() && number.value == t.size();
}

}  // namespace

RealStatus parse_real(std::string_view text, double& out) {
  NumberText number;
  if (!scan_plain_decimal(text, number)) {
    // Name the infinities and NaNs other tools write, so the message can say
    // what is wrong with them.
    std::string body;
    for (char c : text.substr(!text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0)) {
      body += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    bool named = body == "inf" || body == "infinity" || body.starts_with("nan");
    return named ? RealStatus::not_finite : RealStatus::not_a_number;
  }
  // from_chars takes a minus sign but no plus sign.
  std::string_view digits = text[0] == '+' ? text.substr(1) : text;
  double value = 0.0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Below the smallest subnormal, correct rounding gives a zero; every
    // overflow has its leading digit far above the units place.
    if (leading_exponent(number) >= 0) return RealStatus::out_of_range;
    value = text[0] == '-' ? -0.0 : 0.0;
  } else if (ec != std::errc{} || end != digits.data() + digits.size()) {
    return RealStatus::not_a_number;
  }
  out = value;
  return RealStatus::ok;
}

bool is_integer_text(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

std::string format_real(double value) {
  // The longest shortest form is 24 characters ("-2.2250738585072014e-308").
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string format_brief(double value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 2);
  return std::string(buffer, result.ptr);
}

}  // namespace lowmode::answers
