// printf-style printing with this program's number rules, for exactly the
// conversions it uses: %d, %ld, %Nd, %s, %W.Pg and %W.Pe (and %% for a
// percent sign). A width is optional; a precision is 6 when absent ("%g"),
// 0 when empty ("%.g", which %g shows as 1) and at most 40.
//
// A pattern is a template argument, taken apart when the program is
// compiled; what is left for run time is placing its literal text and its
// arguments:
//
//   print<"M %2d %2d = ">(out, 1, 12);           // "M  1 12 = "
//   print<"   %d %12.5e \n">(report, 0, 0.5);    // "   0 5.00000e-001 \n"
//   format<"%10.4g">(1.0625)                     // "     1.063"
//
// A pattern with a conversion not listed above, an argument that does not
// fit its conversion or a wrong number of arguments does not compile:
//
//   print<"%5.2d">(out, 3);    // %d takes no precision
//   print<"%d">(out, 1.5);     // %d takes an int, %ld a long
//   print<"%g">(out, 1);       // %g and %e take a double
//   print<"%d %d">(out, 1);    // two conversions, one argument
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
// Every field is right-aligned in its width, and a longer text overruns it.
// The result never depends on the process locale.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/conversions.h"

namespace lowmode {

namespace format_detail {

// A pattern that cannot be printed stops the compiler in one of these; its
// message names the function and shows the line that called it.
void pattern_has_a_conversion_this_formatter_lacks();
void pattern_gives_a_flag_this_formatter_lacks();
void pattern_gives_a_precision_to_a_conversion_without_one();
void pattern_gives_a_precision_over_40();

// Reads an unsigned decimal number at `pos`, advancing past it; 0 when there
// is none.
template <std::size_t N>
consteval int read_count(const char (&pattern)[N], std::size_t& pos) {
  int count = 0;
  for (; pattern[pos] >= '0' && pattern[pos] <= '9'; ++pos) count = count * 10 + (pattern[pos] - '0');
  return count;
}

}  // namespace format_detail

// A pattern taken apart: its literal text ("%%" already a single '%') and
// its conversions, conversion i placed at `places[i]` in the text.
// "M %2d %2d = " is the text "M   = " with a %2d at 2 and another at 3.
template <std::size_t N>
struct Pattern {
  char text[N]{};
  std::size_t text_size = 0;
  Conversion conversions[N]{};
  std::size_t places[N]{};
  std::size_t count = 0;
  // The room the whole pattern needs, but for its %s texts' own: its
  // literal text and the room of each conversion.
  std::size_t room = 0;

  consteval Pattern(const char (&pattern)[N]) {
    using namespace format_detail;
    // The literal's last character is its terminating '\0', which ends a
    // conversion cut short as an unknown one.
    for (std::size_t pos = 0; pos + 1 < N;) {
      if (pattern[pos] != '%' || pattern[pos + 1] == '%') {
        text[text_size++] = pattern[pos];
        pos += pattern[pos] == '%' ? 2 : 1;
        continue;
      }
      ++pos;
      Conversion conversion;
      if (std::string_view("-+ #0").find(pattern[pos]) != std::string_view::npos) {
        pattern_gives_a_flag_this_formatter_lacks();
      }
      conversion.width = read_count(pattern, pos);
      const bool has_precision = pattern[pos] == '.';
      if (has_precision) conversion.precision = read_count(pattern, ++pos);
      conversion.long_size = pattern[pos] == 'l';
      if (conversion.long_size) ++pos;
      conversion.type = pattern[pos++];
      const bool real = conversion.type == 'g' || conversion.type == 'e';
      if (conversion.long_size ? conversion.type != 'd' : !real && conversion.type != 'd' && conversion.type != 's') {
        pattern_has_a_conversion_this_formatter_lacks();
      }
      if (has_precision && !real) pattern_gives_a_precision_to_a_conversion_without_one();
      if (conversion.precision > Conversion::MAX_PRECISION) pattern_gives_a_precision_over_40();
      places[count] = text_size;
      conversions[count++] = conversion;
      room += conversion.room();
    }
    room += text_size;
  }
};

namespace format_detail {

// Whether an argument of type Arg fits `conversion`: %d an int, %ld a long,
// %g and %e a double, %s anything that reads as a string.
template <class Arg>
constexpr bool fits(const Conversion& conversion) {
  switch (conversion.type) {
    case 'd': return conversion.long_size ? std::same_as<Arg, long> : std::same_as<Arg, int>;
    case 's': return std::convertible_to<const Arg&, std::string_view>;
    default: return std::same_as<Arg, double>;
  }
}

template <Pattern P, class... Args, std::size_t... I>
constexpr bool all_fit(std::index_sequence<I...>) {
  return (fits<Args>(P.conversions[I]) && ...);
}

}  // namespace format_detail

// Arguments of these types, in this order, fill the conversions of P.
template <Pattern P, class... Args>
concept ArgumentsFit =
    sizeof...(Args) == P.count && format_detail::all_fit<P, Args...>(std::index_sequence_for<Args...>{});

namespace format_detail {

// Places an argument by conversion C, which the compiler knows, so that its
// width and precision are folded into the code that places it.
template <Conversion C, class Arg>
[[gnu::always_inline]] inline char* put_argument(char* at, const Arg& arg) {
  if constexpr (C.type == 'd') {
    return put_integer(at, C.width, arg);
  } else if constexpr (C.type == 's') {
    return put_text(at, C.width, arg);
  } else {
    return put_real(at, C.width, C.precision, C.type, arg);
  }
}

// Places the literal text of P that comes before conversion I (or, for I =
// P.count, after the last).
template <Pattern P, std::size_t I>
char* put_literal(char* at) {
  constexpr std::size_t from = I == 0 ? 0 : P.places[I - 1];
  constexpr std::size_t to = I == P.count ? P.text_size : P.places[I];
  std::memcpy(at, P.text + from, to - from);
  return at + (to - from);
}

// The characters of an argument that P.room leaves out: a %s text's own.
template <class Arg>
std::size_t own_size(const Arg& arg) {
  if constexpr (std::convertible_to<const Arg&, std::string_view>) {
    return std::string_view(arg).size();
  } else {
    return 0;
  }
}

// Room for `size` characters in `stream`'s buffer after the text it holds,
// or null when there is less. When a text fits there, fwrite only copies
// it in and moves the same pointer, which glibc's own putc_unlocked reads
// from <stdio.h>; placing the text there saves the copy and the call. An
// unbuffered or line-buffered stream shows no room (its end is at or before
// the pointer), so each of its prints still goes through fwrite, in one
// write.
inline char* room_in_buffer([[maybe_unused]] std::FILE* stream, [[maybe_unused]] std::size_t size) {
#if defined(__GLIBC__)
  if (stream->_IO_write_end - stream->_IO_write_ptr >= static_cast<std::ptrdiff_t>(size)) return stream->_IO_write_ptr;
#endif
  return nullptr;
}

// Keeps the text placed in the room up to `end` in `stream`'s buffer.
inline void keep_in_buffer([[maybe_unused]] std::FILE* stream, [[maybe_unused]] char* end) {
#if defined(__GLIBC__)
  stream->_IO_write_ptr = end;
#endif
}

// Writes the text from `begin` to `end` to `stream` in one write.
void write_text(std::FILE* stream, const char* begin, const char* end);

// Places each conversion I of P with argument I after the literal text
// before it, then the text after the last.
template <Pattern P, std::size_t... I, class... Args>
[[gnu::always_inline]] inline char* put_fields(char* at, std::index_sequence<I...>, const Args&... args) {
  ((at = put_literal<P, I>(at), at = put_argument<P.conversions[I]>(at, args)), ...);
  return put_literal<P, P.count>(at);
}

// Room to place a text of `size` characters: on the stack, or on the heap
// when it is longer (a long %s text).
class Scratch {
 public:
  explicit Scratch(std::size_t size)
      : data_(size <= sizeof stack_ ? stack_ : (heap_ = std::make_unique_for_overwrite<char[]>(size)).get()) {}
  char* data() { return data_; }

 private:
  char stack_[256];
  std::unique_ptr<char[]> heap_;
  char* data_;
};

}  // namespace format_detail

// Places P with its conversions filled in from `args` at `at`, writing
// only within P.room characters plus the sizes of its %s texts, and returns
// where the text ends.
template <Pattern P, class... Args>
  requires ArgumentsFit<P, Args...>
char* put(char* at, const Args&... args) {
  return format_detail::put_fields<P>(at, std::index_sequence_for<Args...>{}, args...);
}

// Returns P with its conversions filled in from `args`.
template <Pattern P, class... Args>
  requires ArgumentsFit<P, Args...>
std::string format(const Args&... args) {
  std::string text(P.room + (format_detail::own_size(args) + ... + 0), '\0');
  text.resize(static_cast<std::size_t>(put<P>(text.data(), args...) - text.data()));
  return text;
}

namespace format_detail {

// Places P, filled in from `args`, in scratch room of `size` characters and
// writes it to `stream` in one write: print's way when the stream's buffer
// has no room, kept out of line so that print's usual way needs no scratch.
template <Pattern P, class... Args>
[[gnu::noinline]] void print_in_one_write(std::FILE* stream, std::size_t size, const Args&... args) {
  Scratch scratch(size);
  write_text(stream, scratch.data(), put<P>(scratch.data(), args...));
}

}  // namespace format_detail

// Prints P with its conversions filled in from `args` to `stream`: straight
// into the stream's buffer when it has room, or else in one write, as
// fwrite does it.
template <Pattern P, class... Args>
  requires ArgumentsFit<P, Args...>
void print(std::FILE* stream, const Args&... args) {
  using namespace format_detail;
  const std::size_t size = P.room + (own_size(args) + ... + 0);
  if (char* room = room_in_buffer(stream, size)) {
    keep_in_buffer(stream, put<P>(room, args...));
  } else {
    print_in_one_write<P>(stream, size, args...);
  }
}

// For tests and fuzzers, which compare the two ways a double's digits are
// found: put_real finds them by cheap exact integer arithmetic for
// magnitudes from about 1.8e-15 to 1.2e18, and from the value's full exact
// expansion for any other.
namespace format_detail {

// Places the field like put_real, with the digits of every double taken
// from its full exact expansion.
char* put_real_by_full_expansion(char* at, int width, int precision, char type, double value);

// Whether put_real takes the full exact expansion for the finite, nonzero
// `value`.
bool takes_full_expansion(double value);

}  // namespace format_detail

}  // namespace lowmode
