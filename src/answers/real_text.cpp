#include "answers/real_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <system_error>

namespace lowmode::answers {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Plain decimal syntax: [+-] digits [. digits] [(e|E) [+-] digits], with at
// least one mantissa digit on either side of the point. from_chars alone
// would also take "inf", "nan" and "infinity".
bool is_plain_decimal(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == t.size();
}

// For plain decimal text that from_chars found out of range: whether it lies
// below the smallest subnormal (rather than beyond the largest double). The
// decimal exponent of the leading nonzero digit tells: below 0 means a tiny
// value, since every overflow needs an exponent above 300.
bool underflows(std::string_view t) {
  std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  // Cap the bookkeeping far beyond any double, so a long exponent cannot
  // overflow it.
  constexpr std::int64_t CAP = std::int64_t{1} << 48;
  std::int64_t lead = 0;  // decimal exponent of the leading nonzero digit
  bool nonzero = false;
  for (; i < t.size() && is_digit(t[i]); ++i) {
    if (nonzero) {
      lead = std::min(lead + 1, CAP);
    } else if (t[i] != '0') {
      nonzero = true;
    }
  }
  if (i < t.size() && t[i] == '.') {
    std::int64_t place = 0;
    for (++i; i < t.size() && is_digit(t[i]); ++i) {
      place = std::min(place + 1, CAP);
      if (!nonzero && t[i] != '0') {
        nonzero = true;
        lead = -place;
      }
    }
  }
  if (i < t.size()) {  // exponent
    ++i;
    bool negative = t[i] == '-';
    if (t[i] == '+' || t[i] == '-') ++i;
    std::int64_t exponent = 0;
    for (; i < t.size(); ++i) exponent = std::min(exponent * 10 + (t[i] - '0'), CAP);
    lead += negative ? -exponent : exponent;
  }
  return lead < 0;
}

}  // namespace

RealStatus parse_real(std::string_view text, double& out) {
  if (!is_plain_decimal(text)) {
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
    if (!underflows(text)) return RealStatus::out_of_range;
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
