// The answers as a file of bytes, and places in it as a person finds them:
// FILE:LINE:COLUMN from the byte offsets the reader reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lowmode::check {

class SourceText {
 public:
  // `name` is what places show for the file.
  SourceText(std::string name, std::string bytes) : name_(std::move(name)), bytes_(std::move(bytes)) {}

  const std::string& name() const { return name_; }
  std::string_view bytes() const { return bytes_; }
  std::uint64_t size() const { return bytes_.size(); }

  // "NAME:LINE:COLUMN" of the byte at `offset` (the size: just past the last
  // byte). Lines and columns count from 1; a column counts characters, a
  // UTF-8 sequence as one and a tab as one. Places asked for in ascending
  // order cost one pass over the text in all.
  std::string place(std::uint64_t offset) const;
  // The same place as numbers.
  void line_and_column(std::uint64_t offset, long& line, long& column) const;

  // The first offset at or after `offset` whose byte is not white space as
  // the reader skips it (space, \t, \n, \v, \f, \r), or the size.
  std::uint64_t skip_blanks(std::uint64_t offset) const;

  // The offset just past the white-space-free word that starts at `offset`.
  std::uint64_t word_end(std::uint64_t offset) const;

  // The offset just past the line that holds `offset`, without its line end.
  std::uint64_t line_end(std::uint64_t offset) const;

  // The bytes from `first` up to `last`.
  std::string_view slice(std::uint64_t first, std::uint64_t last) const;

  // How many white-space-free words lie at or after `offset`.
  int count_words(std::uint64_t offset) const;

  // How many bytes the scans above have stepped over, all told, since the
  // text was made: the work of finding places, words and lines, which tests
  // hold to a few passes over the text however many answers it holds.
  std::uint64_t bytes_scanned() const { return scanned_; }

 private:
  std::string name_;
  std::string bytes_;
  mutable std::uint64_t scanned_ = 0;
  // Where the last place was found, so that the next one counts on from it.
  mutable std::uint64_t counted_ = 0;
  mutable long line_ = 1, column_ = 1;
};

}  // namespace lowmode::check
