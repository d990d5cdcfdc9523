#include "platform/format.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace lowmode {
namespace format_detail {
namespace {

// Enough significant digits for the full exact expansion of every double (the
// longest, of a subnormal, has 767).
constexpr int EXACT_DIGITS = 780;

}  // namespace

// The leading digits of a finite, nonzero magnitude, from its full exact
// expansion.
Leading leading_by_expansion(double magnitude) {
  char buffer[EXACT_DIGITS + 16];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                     std::chars_format::scientific, EXACT_DIGITS - 1);
  assert(written.ec == std::errc());
  // The text is "d.ddd...e+XX": digit n (counting from 0) at index n + 1, but
  // the first at index 0.
  Leading leading{static_cast<std::uint64_t>(buffer[0] - '0'), 0};
  for (std::size_t i = 2; i <= KEPT_DIGITS + 1; ++i) leading.digits = leading.digits * 10 + (buffer[i] - '0');
  const char* exponent = std::find(buffer, written.ptr, 'e') + 1;
  if (*exponent == '+') ++exponent;
  std::from_chars(exponent, written.ptr, leading.exponent);
  return leading;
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

void write_text(std::FILE* stream, const char* begin, const char* end) {
  // The program has one thread: the stream needs no lock.
  fwrite_unlocked(begin, 1, static_cast<std::size_t>(end - begin), stream);
}

char* put_real_by_full_expansion(char* at, int width, int precision, char type, double value) {
  return place_real(at, width, precision, type, value, Route::full_expansion);
}

bool takes_full_expansion(double value) {
  assert(std::isfinite(value) && value != 0.0);
  return !leading_by_integers(std::fabs(value));
}

}  // namespace format_detail
}  // namespace lowmode
