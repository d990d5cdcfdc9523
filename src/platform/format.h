// printf-style formatting with this program's number rules, for exactly the
// conversions it uses: %d, %ld, %Nd, %s, %W.Pg and %W.Pe (and %% for a
// percent sign).
//
// Numbers differ from C's printf in three ways:
//  - digits are cut from the value's exact decimal expansion rounded half-up
//    to 17 significant digits, then rounded half-up to the precision, so an
//    exact tie rounds away from zero (1.0625 at %10.4g is 1.063);
//  - an exponent always has a sign and three digits (1.50000e+000, 1e-005);
//  - a negative zero is written without its minus sign;
// and infinities and NaNs are written as digit strings ("1#INF"; "1#IND" for
// the NaN of an invalid operation, which is negative, quiet and carries no
// payload; "1#QNAN" for any other quiet NaN; "1#SNAN") cut to the precision
// like digits, without carry (1.#INF, -1.#IND, 1.#IO at %10.4g, 1.#INF0e+000
// at %12.5e).
// The result never depends on the process locale.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <initializer_list>

namespace lowmode {

// One argument of a format call: an integer, a double or a string.
class FormatArg {
 public:
  enum class Kind { integer, real, text };
  FormatArg(int value) : kind_(Kind::integer), integer_(value) {}
  FormatArg(long value) : kind_(Kind::integer), integer_(value) {}
  FormatArg(double value) : kind_(Kind::real), real_(value) {}
  FormatArg(const char* value) : kind_(Kind::text), text_(value) {}
  FormatArg(std::string_view value) : kind_(Kind::text), text_(value) {}
  FormatArg(const std::string& value) : kind_(Kind::text), text_(value) {}

  Kind kind() const { return kind_; }
  long integer() const { return integer_; }
  double real() const { return real_; }
  std::string_view text() const { return text_; }

 private:
  Kind kind_;
  long integer_ = 0;
  double real_ = 0.0;
  std::string_view text_;
};

// Returns `pattern` with each conversion replaced by the next argument, right-
// aligned in the conversion's width (a longer text overruns it). A conversion
// is '%', an optional width, an optional '.' and precision (%g and %e only;
// 6 when absent), an optional 'l' (%ld only) and one of d, s, g, e or '%'.
// %d and %ld take an int or long, %s a string, %g and %e a double; any other
// pattern, a mismatched kind or a wrong argument count fails an assertion.
std::string format(std::string_view pattern, std::initializer_list<FormatArg> args = {});

// Formats like `format` and appends the result to `out`. A string reused
// from call to call keeps its capacity, so it allocates nothing once grown.
void format_append(std::string& out, std::string_view pattern, std::initializer_list<FormatArg> args = {});

// Formats like `format` and writes the result to `stream` in one write. A
// result that fits a fixed buffer (all the program's do, but for a long file
// name) takes no allocation.
void print(std::FILE* stream, std::string_view pattern, std::initializer_list<FormatArg> args = {});

// For tests and fuzzers, which compare the two ways a double's digits are
// found: format finds them by cheap exact integer arithmetic for magnitudes
// from about 1.8e-15 to 1.2e18, and from the value's full exact expansion
// for any other.
namespace format_detail {

// Formats like `format`, with the digits of every double taken from its full
// exact expansion.
std::string format_by_full_expansion(std::string_view pattern, std::initializer_list<FormatArg> args = {});

// Whether `format` takes the full exact expansion for the finite, nonzero
// `value`.
bool takes_full_expansion(double value);

}  // namespace format_detail

}  // namespace lowmode
