// Token reading with scanf's conversions %s, %ld, %d and %lf and their
// failure rules.
//
// Each read skips leading white space (space, \t, \n, \v, \f, \r; line ends
// included) and stops at the first character that does not fit, which stays
// pending for the next read. So several values on one line answer several
// reads, and "3.5" read as an integer gives 3 and leaves ".5" pending.
//
// A numeric read that finds no digit fails and leaves its target unchanged;
// a sign it took, and for a real a decimal point, is used up. So a letter
// makes every later numeric read fail at once, while a lone sign before a
// line end fails only its own read.
//
// End of input from a file, pipe or memory makes every later read fail at
// once. From a terminal it ends only the read that meets it; the next read
// waits for new typing.
//
// Reading a file descriptor holds one fixed block of input, whatever the
// input: each read takes the bytes at hand before it asks for more. A token
// is copied out, up to the limit its caller sets. A number that ends within
// the bytes at hand is found and converted in one pass by from_chars. One
// that runs into their end (at most one a read) is scanned instead, a block
// at a time, keeping only what decides its value: its first 800 significant
// digits, whether any later one is nonzero, its digit counts and its
// exponent (capped far beyond the double range). So a number of any length
// reads as the same double as its whole text, in memory that does not grow
// and in time linear in the input however read(2) cuts it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lowmode {

class InputReader {
 public:
  // Reads from file descriptor `fd` (not owned, never closed) with read(2),
  // or what test_seams.h puts in its place; `terminal` selects the terminal
  // rule for end of input.
  InputReader(int fd, bool terminal);
  // Reads from a copy of `bytes`, then meets end of input for good, as a
  // file does (lowmode-check reads a whole answer file this way; so do the
  // tests and fuzzers).
  explicit InputReader(std::string_view bytes);

  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // %s: one white-space-free token into `out`, of any length unless `limit`
  // (at least 1) is given: then reading stops after `limit` bytes of a longer
  // token, and the rest of it stays pending. Fails, leaving `out` unchanged,
  // when end of input comes before any character.
  bool read_token(std::string& out, std::size_t limit = std::string::npos);
  // %ld and %d: an optional sign and decimal digits, accumulated in 32-bit
  // arithmetic that wraps without notice (4294967298 reads as 2), into `out`.
  bool read_long(std::int32_t& out);
  bool read_int(int& out);
  // %lf: plain decimal text (optional sign, digits with an optional decimal
  // point, optional exponent; no inf, nan or hexadecimal forms), correctly
  // rounded, into `out`. Beyond the double range it reads as an infinity of
  // its sign, below the smallest subnormal as a zero of its sign. An exponent
  // marker without digits ("1e", "1e+") is used up with its sign and the
  // mantissa alone is the value.
  bool read_double(double& out);

  // How many bytes of the input have been taken so far: the offset, from the
  // first byte of the input, of the next byte a read will look at.
  std::uint64_t offset() const { return dropped_ + pos_; }

 private:
  int peek();          // next byte, or -1 at end of input, without taking it
  void take();         // drops the byte peek() returned
  bool read_more();    // drops the bytes at hand (all taken), reads the next; false at end
  void start_read();   // re-arms a terminal after its end, skips white space
  bool take_sign();    // takes an optional sign; true for a minus
  bool read_integer(std::int32_t& out);
  bool read_cut_number(double& out);  // %lf of a number the bytes at hand cut

  int fd_;             // -1 when reading from memory
  bool terminal_;
  bool at_end_ = false;
  std::unique_ptr<char[]> buffer_;  // the block being read (all of it for memory)
  std::size_t capacity_;  // size of buffer_
  std::size_t pos_ = 0;  // next unread byte in buffer_
  std::size_t end_ = 0;  // end of the valid bytes in buffer_
  std::uint64_t dropped_ = 0;  // bytes taken and dropped from the buffer's front
};

}  // namespace lowmode
