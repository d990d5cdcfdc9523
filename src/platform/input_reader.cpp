#include "platform/input_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <system_error>

#include "platform/decimal.h"
#include "platform/test_seams.h"

namespace lowmode {
namespace {

// Bytes asked of read(2) at a time; a terminal hands over one line at most.
constexpr std::size_t BLOCK_SIZE = 64 * 1024;

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_exponent_marker(char c) { return c == 'e' || c == 'E'; }

// Where readers over a file descriptor take their input (test_seams.h).
InputRead input_read = ::read;

// What a number out of the double range reads as: an infinity when its
// leading nonzero digit, after the exponent is applied, stands at or above
// the units place, otherwise a zero; each with the number's sign.
double out_of_range_value(const NumberText& number, bool negative) {
  const double value = leading_exponent(number) >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -value : value;
}

// The significant digits of a number that runs across blocks, from its
// first nonzero mantissa digit on: the first KEPT_DIGITS of them, and
// whether any digit after those is nonzero. A correctly rounded double is
// decided by far fewer: every midpoint between two neighbouring doubles (and
// between the largest double and 2^1024, and between 0 and the smallest
// subnormal) has at most 767 significant digits, so a number cut after 800
// of them, with a nonzero digit put after the cut where anything nonzero was
// dropped, lies on the same side of every midpoint as the whole number does,
// and on none of them unless the whole number does.
struct SignificantDigits {
  static constexpr std::size_t KEPT_DIGITS = 800;
  char digits[KEPT_DIGITS];
  std::size_t count = 0;
  bool dropped_nonzero = false;

  // Takes the mantissa digits among [first, last), a run of mantissa bytes
  // that an exponent marker ends; signs and the point are not digits.
  // Zeros before the first nonzero digit are only counted by the scan, never
  // kept here.
  void take(const char* first, const char* last) {
    if (dropped_nonzero) return;  // nothing later in the mantissa can change the value
    for (const char* p = first; p < last; ++p) {
      const char c = *p;
      if (is_exponent_marker(c)) return;
      if (!is_digit(c) || (c == '0' && count == 0)) continue;
      if (count < KEPT_DIGITS) {
        digits[count++] = c;
      } else if (c != '0') {
        dropped_nonzero = true;
        return;
      }
    }
  }

  // The value of a number whose scan is `number`, of which these are the
  // significant digits, converted from a text of at most 801 digits that
  // rounds as the whole number does: the kept digits, a 1 for the nonzero
  // digits dropped, and the exponent that puts the first of them where the
  // number's leading digit stands.
  double value(const NumberText& number, bool negative) const {
    if (count == 0) return negative ? -0.0 : 0.0;  // every mantissa digit is a zero
    // Sign, digits, the dropped digits' 1, "e" and a 64-bit exponent.
    char text[1 + KEPT_DIGITS + 1 + 1 + 20];
    char* end = text;
    if (negative) *end++ = '-';
    end = std::copy(digits, digits + count, end);
    if (dropped_nonzero) *end++ = '1';
    *end++ = 'e';
    const auto written = static_cast<std::int64_t>(count + dropped_nonzero);
    end = std::to_chars(end, text + sizeof text, leading_exponent(number) - (written - 1)).ptr;
    double result = 0.0;
    if (std::from_chars(text, end, result).ec == std::errc::result_out_of_range) {
      result = out_of_range_value(number, negative);
    }
    return result;
  }
};

}  // namespace

void set_input_read(InputRead read) { input_read = read ? read : ::read; }

// The block is left uninitialised: only what read(2) fills is ever read.
InputReader::InputReader(int fd, bool terminal)
    : fd_(fd), terminal_(terminal), buffer_(std::make_unique_for_overwrite<char[]>(BLOCK_SIZE)), capacity_(BLOCK_SIZE) {}

InputReader::InputReader(std::string_view bytes)
    : fd_(-1),
      terminal_(false),
      buffer_(std::make_unique_for_overwrite<char[]>(bytes.size())),
      capacity_(bytes.size()),
      end_(bytes.size()) {
  bytes.copy(buffer_.get(), bytes.size());
}

bool InputReader::read_more() {
  if (at_end_ || fd_ < 0) {
    at_end_ = true;
    return false;
  }
  // Every read takes the bytes at hand before it asks for more (a number
  // that runs on is folded into its significant digits as it goes), so the
  // block starts afresh each time and never grows.
  dropped_ += end_;
  pos_ = 0;
  end_ = 0;
  ssize_t got;
  do {
    got = input_read(fd_, buffer_.get(), capacity_);
  } while (got < 0 && errno == EINTR);
  // A read error counts as end of input.
  if (got <= 0) {
    at_end_ = true;
    return false;
  }
  end_ = static_cast<std::size_t>(got);
  return true;
}

int InputReader::peek() {
  if (pos_ == end_ && !read_more()) return -1;
  return static_cast<unsigned char>(buffer_[pos_]);
}

void InputReader::take() { ++pos_; }

void InputReader::start_read() {
  // At a terminal, end of input ended only the read that met it.
  if (terminal_) at_end_ = false;
  do {
    while (pos_ < end_ && is_answer_space(static_cast<unsigned char>(buffer_[pos_]))) ++pos_;
  } while (pos_ == end_ && read_more());
}

bool InputReader::take_sign() {
  int c = peek();
  if (c != '+' && c != '-') return false;
  take();
  return c == '-';
}

bool InputReader::read_token(std::string& out, std::size_t limit) {
  start_read();
  if (peek() < 0) return false;
  out.clear();
  // Copy whole runs of the block; the token ends at white space or end of
  // input, and reading stops after `limit` bytes of it.
  while (out.size() < limit && peek() >= 0) {
    const char* first = buffer_.get() + pos_;
    const char* last = buffer_.get() + end_;
    if (static_cast<std::size_t>(last - first) > limit - out.size()) last = first + (limit - out.size());
    auto stop = std::find_if(first, last, [](char c) { return is_answer_space(static_cast<unsigned char>(c)); });
    out.append(first, stop);
    pos_ = static_cast<std::size_t>(stop - buffer_.get());
    if (stop != last) break;
  }
  return true;
}

bool InputReader::read_integer(std::int32_t& out) {
  start_read();
  bool negative = take_sign();
  if (!is_digit(peek())) return false;
  // Unsigned arithmetic wraps modulo 2^32 without undefined behaviour; the
  // conversion back to signed keeps the low 32 bits.
  std::uint32_t value = 0;
  for (int c = peek(); is_digit(c); c = peek()) {
    value = value * 10u + static_cast<std::uint32_t>(c - '0');
    take();
  }
  if (negative) value = 0u - value;
  out = static_cast<std::int32_t>(value);
  return true;
}

bool InputReader::read_long(std::int32_t& out) { return read_integer(out); }

bool InputReader::read_int(int& out) {
  std::int32_t value;
  if (!read_integer(value)) return false;
  out = value;
  return true;
}

bool InputReader::read_double(double& out) {
  start_read();
  const char* first = buffer_.get() + pos_;
  const char* last = buffer_.get() + end_;
  const bool sign = first < last && (*first == '+' || *first == '-');
  const char* mantissa = first + sign;
  // Mostly a number ends before the bytes at hand do, and from_chars alone
  // both finds its end and converts it: its text is then used up, and so is
  // an exponent marker (and its sign) that it stopped at when the number has
  // no exponent, as no digit follows that marker. A number from_chars finds
  // no digit in, or that runs into the end of the bytes at hand, is scanned
  // by read_cut_number instead.
  if (mantissa < last && (is_digit(*mantissa) || *mantissa == '.')) {
    // from_chars takes a leading minus but no plus.
    double value = 0.0;
    const auto [stop, error] = std::from_chars(first + (*first == '+'), last, value);
    const char* end = stop;
    if (end < last && is_exponent_marker(*end) && std::none_of(mantissa, stop, is_exponent_marker)) {
      ++end;
      end += end < last && (*end == '+' || *end == '-');
    }
    if (error != std::errc::invalid_argument && end < last) {
      if (error == std::errc::result_out_of_range) {
        NumberText number;
        scan_number(first, stop, number);
        value = out_of_range_value(number, *first == '-');
      }
      pos_ += static_cast<std::size_t>(end - first);
      out = value;
      return true;
    }
  }
  return read_cut_number(out);
}

// The number is scanned as it arrives, a block at a time, and each block's
// part of it is taken at once: its significant digits into `kept`, its
// counts and its exponent into `number`. So the number costs the same small
// memory at any length, and reads as the same double as its whole text
// would. Kept out of read_double, whose every call would otherwise set up
// this path's larger frame.
[[gnu::noinline]] bool InputReader::read_cut_number(double& out) {
  const bool negative = pos_ < end_ && buffer_[pos_] == '-';
  NumberText number;
  SignificantDigits kept;
  for (;;) {
    const char* from = buffer_.get() + pos_;
    const bool in_mantissa = number.part <= NumberText::Part::mantissa;
    const std::size_t scanned = number.length;
    const bool ended = scan_number(from, buffer_.get() + end_, number);
    const char* to = from + (number.length - scanned);
    if (in_mantissa) kept.take(from, to);
    pos_ = static_cast<std::size_t>(to - buffer_.get());  // a sign and a point are used up even with no digit
    if (ended || !read_more()) break;
  }
  if (number.digits == 0) return false;
  out = kept.value(number, negative);
  return true;
}

}  // namespace lowmode
