// Real numbers as text, both ways, for the answer-file converter.
//
// Written: the shortest decimal text that reads back as the same double
// (std::to_chars without a precision), e.g. "0.1", "-0", "1e-05",
// "5e-324", "1.7976931348623157e+308". lowmode's own reader takes every such
// form and rounds it back to the identical bits.
//
// Read: one whole token of plain decimal text with an optional sign, point
// and exponent, correctly rounded. Infinities, NaNs and hexadecimal forms are
// refused, as is anything beyond the largest double; a value below the
// smallest subnormal reads as a zero of its sign, as correct rounding gives.
#pragma once

#include <string>
#include <string_view>

namespace lowmode::answers {

enum class RealStatus {
  ok,
  not_a_number,  // not plain decimal text (or not the whole token)
  not_finite,    // an infinity or a NaN spelt out ("inf", "-Infinity", "nan")
  out_of_range,  // plain decimal text beyond the largest double
};

// Reads all of `text` into `out`; `out` is changed only when the result is ok.
RealStatus parse_real(std::string_view text, double& out);

// True when `text` is an optional sign followed by decimal digits only.
bool is_integer_text(std::string_view text);

// The shortest text that reads back as exactly `value` (finite).
std::string format_real(double value);

// `value` to two significant digits, for sizes shown in messages: "0.2",
// "1.9e-17", "1e-08".
std::string format_brief(double value);

}  // namespace lowmode::answers
