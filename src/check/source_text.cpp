/*
 * Finds places in the answer text and scans over blanks, words and lines, adding every byte each
 * scan steps over to one running total. line_and_column keeps the offset it last counted up to,
 * with that line and column, so ascending queries count on from there instead of from the start.
 * Offsets past the end are clamped to the size.
 */
#include "check/source_text.h"

#include <algorithm>

#include "platform/format.h"

namespace lowmode::check {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A UTF-8 continuation byte: it does not start a character of its own.
bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string SourceText::place(std::uint64_t offset) const {
  long line = 0, column = 0;
  line_and_column(offset, line, column);
  return format<"%s:%ld:%ld">(name_, line, column);
}


void SourceText::line_and_column(std::uint64_t offset, long& line, long& column) const {
  offset = std::min<std::uint64_t>(offset, bytes_.size());
  if (offset < counted_) {
    counted_ = 0;
    line_ = column_ = 1;
  }
  // Only the bytes newly counted are added, so ascending places cost one pass in all.
  scanned_ += offset - counted_;
  for (; counted_ < offset; ++counted_) {
    const char c = bytes_[counted_];
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if (!continues_character(c)) {
      ++column_;
    }
  }
  line = line_;
  column = column_;
}

std::uint64_t SourceText::skip_blanks(std::uint64_t offset) const {
  const std::uint64_t first = offset;
  while (offset < bytes_.size() && is_blank(bytes_[offset])) ++offset;
  scanned_ += offset - first;
  return offset;
}

std::uint64_t SourceText::word_end(std::uint64_t offset) const {
  const std::uint64_t first = offset;
  while (offset < bytes_.size() && !is_blank(bytes_[offset])) ++offset;
  scanned_ += offset - first;
  return offset;
}

std::uint64_t SourceText::line_end(std::uint64_t offset) const {
  const std::uint64_t first = offset;
  while (offset < bytes_.size() && bytes_[offset] != '\n' && bytes_[offset] != '\r') ++offset;
  scanned_ += offset - first;
  return offset;
}

std::string_view SourceText::slice(std::uint64_t first, std::uint64_t last) const {
  first = std::min<std::uint64_t>(first, bytes_.size());
  // Clamping to at least `first` turns a reversed pair into an empty view.
  last = std::clamp<std::uint64_t>(last, first, bytes_.size());
  return std::string_view(bytes_).substr(first, last - first);
}

int SourceText::count_words(std::uint64_t offset) const {
  int words = 0;
  // Each word ends at its first blank, and the blanks after it lead to the next word, so "a  b\n"
  // counts 2.
  for (offset = skip_blanks(offset); offset < bytes_.size(); offset = skip_blanks(word_end(offset))) ++words;
  return words;
}

}  // namespace lowmode::check
