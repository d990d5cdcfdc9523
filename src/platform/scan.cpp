#include "platform/scan.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace lowmode {
namespace {

// Bytes asked of read(2) at a time; a terminal hands over one line at most.
constexpr std::size_t BLOCK_SIZE = 64 * 1024;

// Exponents are tracked up to this size, far beyond any double, so that an
// absurdly long exponent cannot overflow the bookkeeping.
constexpr std::int64_t EXPONENT_CAP = std::int64_t{1} << 48;

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// How far a number's text reaches from its first byte: `length` bytes are
// used up, the first `mantissa` of them are its value's text (without an
// exponent marker that no digit follows), and `digits` counts the digits
// before the exponent (none: no number, but a sign and a point are used up).
struct NumberText {
  std::size_t length = 0, mantissa = 0, digits = 0;
};

// Scans [optional sign] digits [. digits] [e [sign] digits] from `first`.
// Returns false when the scan ran into `last`, where more of the number may
// follow.
bool scan_number(const char* first, const char* last, NumberText& number) {
  const char* p = first;
  const auto skip_digits = [&] {
    const char* from = p;
    while (p < last && is_digit(*p)) ++p;
    return static_cast<std::size_t>(p - from);
  };
  if (p < last && (*p == '+' || *p == '-')) ++p;
  number.digits = skip_digits();
  if (p < last && *p == '.') {
    ++p;
    number.digits += skip_digits();
  }
  number.mantissa = static_cast<std::size_t>(p - first);
  if (number.digits > 0 && p < last && (*p == 'e' || *p == 'E')) {
    // The marker and a sign after it are used up even when no digit follows;
    // the mantissa alone is then the value.
    ++p;
    if (p < last && (*p == '+' || *p == '-')) ++p;
    if (skip_digits() > 0) number.mantissa = static_cast<std::size_t>(p - first);
  }
  number.length = static_cast<std::size_t>(p - first);
  return p < last;
}

// What a number out of the double range reads as: an infinity when its
// leading nonzero digit, after the exponent is applied, stands at or above
// the units place, otherwise a zero; each with the sign of the text. `text`
// is [-]digits[.digits][e[sign]digits] with at least one mantissa digit.
double out_of_range_value(std::string_view text) {
  const bool negative = text.front() == '-';
  // Decimal exponent of the leading nonzero digit before the explicit
  // exponent is applied, capped so that absurd lengths cannot overflow.
  std::int64_t magnitude = 0;
  bool nonzero = false, point = false;
  std::size_t i = negative;
  for (; i < text.size() && (is_digit(text[i]) || text[i] == '.'); ++i) {
    if (text[i] == '.') {
      point = true;
    } else if (nonzero) {
      if (!point) magnitude = std::min(magnitude + 1, EXPONENT_CAP);
    } else if (point) {
      magnitude = std::max(magnitude - 1, -EXPONENT_CAP);
      nonzero = text[i] != '0';
    } else {
      nonzero = text[i] != '0';
    }
  }
  if (i < text.size()) {  // the exponent
    const bool exponent_negative = text[++i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    std::int64_t exponent = 0;
    for (; i < text.size(); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), EXPONENT_CAP);
    magnitude += exponent_negative ? -exponent : exponent;
  }
  const double value = magnitude >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -value : value;
}

}  // namespace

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
  // Keep the unread bytes (the number being scanned), moved to the front;
  // a number longer than the block grows it.
  end_ -= pos_;
  std::memmove(buffer_.get(), buffer_.get() + pos_, end_);
  dropped_ += pos_;
  pos_ = 0;
  if (end_ == capacity_) {
    auto larger = std::make_unique_for_overwrite<char[]>(2 * capacity_);
    std::memcpy(larger.get(), buffer_.get(), end_);
    buffer_ = std::move(larger);
    capacity_ *= 2;
  }
  ssize_t got;
  do {
    got = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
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
  while (is_space(peek())) take();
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
    auto stop = std::find_if(first, last, [](char c) { return is_space(static_cast<unsigned char>(c)); });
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
  // The number is scanned where it lies in the buffer. A scan that runs into
  // the end of what has been read starts over once more is read (read_more
  // keeps the number whole), until it stops inside or the input ends.
  NumberText number;
  while (!scan_number(buffer_.get() + pos_, buffer_.get() + end_, number) && read_more()) {
  }
  if (number.digits == 0) {
    pos_ += number.length;  // a sign and a point are used up
    return false;
  }
  // from_chars takes a leading minus but no plus.
  const char* text = buffer_.get() + pos_ + (buffer_[pos_] == '+');
  const char* text_end = buffer_.get() + pos_ + number.mantissa;
  double value = 0.0;
  if (std::from_chars(text, text_end, value).ec == std::errc::result_out_of_range) {
    value = out_of_range_value(std::string_view(text, text_end - text));
  }
  pos_ += number.length;
  out = value;
  return true;
}

}  // namespace lowmode
