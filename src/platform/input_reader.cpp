#include "platform/input_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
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
  // Keep the unread bytes (the number being scanned), moved to the front
  // once, so that they are not copied again on every read; a number longer
  // than the block grows it.
  if (pos_ > 0) {
    end_ -= pos_;
    std::memmove(buffer_.get(), buffer_.get() + pos_, end_);
    dropped_ += pos_;
    pos_ = 0;
  }
  if (end_ == capacity_) {
    auto larger = std::make_unique_for_overwrite<char[]>(2 * capacity_);
    std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    capacity_ *= 2;
  }
  ssize_t got;
  do {
    got = input_read(fd_, buffer_.get() + end_, capacity_ - end_);
  } while (got < 0 && errno == EINTR);
  // A read error counts as end of input.
  if (got <= 0) {
    at_end_ = true;
    return false;
  }
  end_ += static_cast<std::size_t>(got);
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

bool InputReader::read_token(std::string& out) {
  start_read();
  if (peek() < 0) return false;
  out.clear();
  // Copy whole runs of the block; the token ends at white space or end of
  // input.
  while (peek() >= 0) {
    const char* first = buffer_.get() + pos_;
    const char* last = buffer_.get() + end_;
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
  // below instead.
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
  // The number is scanned where it lies in the buffer. A scan that runs into
  // the end of what has been read goes on from where it stopped once more is
  // read (read_more keeps the number whole at pos_), until it ends or the
  // input does.
  NumberText number;
  while (!scan_number(buffer_.get() + pos_, buffer_.get() + end_, number) && read_more()) {
  }
  if (number.digits == 0) {
    pos_ += number.length;  // a sign and a point are used up
    return false;
  }
  const char* text = buffer_.get() + pos_;
  text += *text == '+';
  double value = 0.0;
  if (std::from_chars(text, buffer_.get() + pos_ + number.value, value).ec == std::errc::result_out_of_range) {
    value = out_of_range_value(number, *text == '-');
  }
  pos_ += number.length;
  out = value;
  return true;
}

}  // namespace lowmode
