#include "answers/matrix_market.h"

#include <stdio.h>  // getline(3)

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "answers/real_text.h"
#include "common/constants.h"

namespace lowmode::answers {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The blank-separated fields of a line.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A whole field as a non-negative integer; false for anything else,
// including values too large for a long long.
bool parse_count(std::string_view field, long long& out) {
  long long value = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc{} || end != field.data() + field.size() || value < 0) return false;
  out = value;
  return true;
}

std::string quoted(std::string_view text) {
  std::string out = "'";
  out += text;
  out += "'";
  return out;
}

enum class Stage { banner, size, entries };

// Takes the file line by line; the first fault stops it.
class Parser {
 public:
  explicit Parser(std::string_view file) : file_(file) {}

  // Takes the next line (without its line end). False once the file has
  // been refused.
  bool take_line(std::string_view line);
  // Ends the file: checks that it was complete and, for a general file, that
  // it is symmetric.
  ReadResult finish();

  // Records a fault at the current line; always false.
  bool fail(std::string message);
  const std::optional<Diagnostic>& error() const { return error_; }

 private:
  bool take_banner(std::string_view line);
  bool take_size(const std::vector<std::string_view>& fields);
  bool take_coordinate(const std::vector<std::string_view>& fields);
  bool take_array(const std::vector<std::string_view>& fields);
  bool take_value(std::string_view field, double& value);
  // Adds `value` to the stored entry (i, j), 0-based.
  bool add(int i, int j, double value);
  std::string entry_noun() const { return coordinate_ ? "entries" : "values"; }

  std::string file_;
  long line_ = 0;
  Stage stage_ = Stage::banner;
  std::optional<Diagnostic> error_;

  bool coordinate_ = true;
  bool integer_ = false;
  bool symmetric_ = true;
  int n_ = 0;
  long size_line_ = 0;
  long long expected_ = 0;  // entries announced (coordinate) or implied (array)
  long long seen_ = 0;
  std::vector<double> values_;  // row-major, n by n
  std::vector<long> lines_;     // line of the last entry stored at each place, 0 for none
};

bool Parser::fail(std::string message) {
  error_ = Diagnostic{file_, line_ == 0 ? 1 : line_, std::move(message)};
  return false;
}

bool Parser::take_line(std::string_view line) {
  if (error_) return false;
  ++line_;
  if (stage_ == Stage::banner) return take_banner(line);
  std::vector<std::string_view> fields = fields_of(line);
  if (fields.empty() || fields[0][0] == '%') return true;  // blank or comment
  if (stage_ == Stage::size) return take_size(fields);
  return coordinate_ ? take_coordinate(fields) : take_array(fields);
}

bool Parser::take_banner(std::string_view line) {
  std::vector<std::string_view> fields = fields_of(line);
  if (fields.empty() || lower_case(fields[0]) != "%%matrixmarket") {
    return fail("not a Matrix Market file: the first line must be the %%MatrixMarket banner");
  }
  if (fields.size() != 5) {
    return fail("the banner must read '%%MatrixMarket matrix FORMAT FIELD SYMMETRY'");
  }
  if (lower_case(fields[1]) != "matrix") {
    return fail("object " + quoted(fields[1]) + " is not read; only 'matrix' is");
  }
  std::string format = lower_case(fields[2]);
  if (format != "coordinate" && format != "array") {
    return fail("format " + quoted(fields[2]) + " is not read; only 'coordinate' and 'array' are");
  }
  std::string field = lower_case(fields[3]);
  if (field != "real" && field != "integer") {
    return fail("field " + quoted(fields[3]) + " is not read; only 'real' and 'integer' are");
  }
  std::string symmetry = lower_case(fields[4]);
  if (symmetry != "symmetric" && symmetry != "general") {
    return fail("symmetry " + quoted(fields[4]) + " is not read; only 'symmetric' and 'general' are");
  }
  coordinate_ = format == "coordinate";
  integer_ = field == "integer";
  symmetric_ = symmetry == "symmetric";
  stage_ = Stage::size;
  return true;
}

bool Parser::take_size(const std::vector<std::string_view>& fields) {
  long long rows = 0, columns = 0, entries = 0;
  bool valid = coordinate_ ? fields.size() == 3 && parse_count(fields[0], rows) && parse_count(fields[1], columns) &&
                                 parse_count(fields[2], entries)
                           : fields.size() == 2 && parse_count(fields[0], rows) && parse_count(fields[1], columns);
  if (!valid) {
    return fail(coordinate_ ? "the size line must be 'ROWS COLUMNS ENTRIES' (whole numbers)"
                            : "the size line must be 'ROWS COLUMNS' (whole numbers)");
  }
  if (rows != columns) {
    return fail("the matrix is " + std::to_string(rows) + " by " + std::to_string(columns) + "; it must be square");
  }
  if (rows < MIN_N || rows > MAX_N) {
    return fail("n = " + std::to_string(rows) + " is outside " + std::to_string(MIN_N) + ".." +
                std::to_string(MAX_N));
  }
  n_ = static_cast<int>(rows);
  size_line_ = line_;
  if (coordinate_) {
    expected_ = entries;
  } else {
    expected_ = symmetric_ ? static_cast<long long>(n_) * (n_ + 1) / 2 : static_cast<long long>(n_) * n_;
  }
  values_.assign(static_cast<std::size_t>(n_ * n_), 0.0);
  lines_.assign(values_.size(), 0);
  stage_ = Stage::entries;
  return true;
}

bool Parser::take_value(std::string_view field, double& value) {
  if (integer_ && !is_integer_text(field)) {
    return fail("value " + quoted(field) + " is not an integer (the field is 'integer')");
  }
  switch (parse_real(field, value)) {
    case RealStatus::ok:
      return true;
    case RealStatus::not_a_number:
      return fail("value " + quoted(field) + " is not a number");
    case RealStatus::not_finite:
      return fail("value " + quoted(field) + " is not a finite number");
    case RealStatus::out_of_range:
      return fail("value " + quoted(field) + " is beyond the largest double");
  }
  return fail("value " + quoted(field) + " is not a number");
}

bool Parser::add(int i, int j, double value) {
  std::size_t at = static_cast<std::size_t>(i * n_ + j);
  // The first entry is stored as given, so that a lone -0 keeps its sign.
  double sum = lines_[at] == 0 ? value : values_[at] + value;
  if (!std::isfinite(sum)) {
    return fail("the duplicates of entry (" + std::to_string(i + 1) + ", " + std::to_string(j + 1) +
                ") add up beyond the largest double");
  }
  values_[at] = sum;
  lines_[at] = line_;
  return true;
}

bool Parser::take_coordinate(const std::vector<std::string_view>& fields) {
  if (seen_ == expected_) {
    return fail("more entries than the " + std::to_string(expected_) + " given on the size line");
  }
  if (fields.size() != 3) {
    return fail("an entry must be 'ROW COLUMN VALUE'; this line has " + std::to_string(fields.size()) + " fields");
  }
  long long row = 0, column = 0;
  if (!parse_count(fields[0], row) || !parse_count(fields[1], column)) {
    return fail("the row and column of an entry must be whole numbers, not " + quoted(fields[0]) + " and " +
                quoted(fields[1]));
  }
  if (row < 1 || row > n_ || column < 1 || column > n_) {
    return fail("index (" + std::string(fields[0]) + ", " + std::string(fields[1]) + ") is outside 1.." +
                std::to_string(n_));
  }
  double value = 0.0;
  if (!take_value(fields[2], value)) return false;
  ++seen_;
  int i = static_cast<int>(row) - 1;
  int j = static_cast<int>(column) - 1;
  // A symmetric file keeps each entry once, at its upper-triangle place.
  if (symmetric_ && i > j) std::swap(i, j);
  return add(i, j, value);
}

bool Parser::take_array(const std::vector<std::string_view>& fields) {
  if (seen_ == expected_) {
    return fail("more values than the " + std::to_string(expected_) + " of a " + std::to_string(n_) + " by " +
                std::to_string(n_) + (symmetric_ ? " symmetric" : "") + " array");
  }
  if (fields.size() != 1) {
    return fail("an array holds one value per line; this line has " + std::to_string(fields.size()) + " fields");
  }
  double value = 0.0;
  if (!take_value(fields[0], value)) return false;
  // Column by column: the whole column for a general array, from the
  // diagonal down for a symmetric one.
  long long k = seen_++;
  int column = 0;
  for (;;) {
    long long height = symmetric_ ? n_ - column : n_;
    if (k < height) break;
    k -= height;
    ++column;
  }
  int row = static_cast<int>(k) + (symmetric_ ? column : 0);
  // The lower-triangle (row, column) of a symmetric array is stored at its
  // upper-triangle place.
  return symmetric_ ? add(column, row, value) : add(row, column, value);
}

ReadResult Parser::finish() {
  if (error_) return *error_;
  if (stage_ == Stage::banner) {
    fail("empty file: expected the %%MatrixMarket banner");
    return *error_;
  }
  if (stage_ == Stage::size) {
    fail("end of file before the size line");
    return *error_;
  }
  if (seen_ < expected_) {
    fail("end of file after " + std::to_string(seen_) + " of the " + std::to_string(expected_) + " " +
         entry_noun());
    return *error_;
  }
  auto at = [&](int i, int j) { return static_cast<std::size_t>(i * n_ + j); };
  for (int i = 0; i < n_; ++i) {
    for (int j = i + 1; j < n_; ++j) {
      if (!symmetric_ && values_[at(i, j)] != values_[at(j, i)]) {
        line_ = std::max(lines_[at(i, j)], lines_[at(j, i)]);
        fail("not symmetric: (" + std::to_string(i + 1) + ", " + std::to_string(j + 1) + ") is " +
             format_real(values_[at(i, j)]) + " but (" + std::to_string(j + 1) + ", " + std::to_string(i + 1) +
             ") is " + format_real(values_[at(j, i)]));
        return *error_;
      }
      values_[at(j, i)] = values_[at(i, j)];
    }
  }
  return MatrixFile{SymmetricMatrix{n_, std::move(values_)}, size_line_};
}

}  // namespace

SymmetricMatrix SymmetricMatrix::identity(int n) {
  SymmetricMatrix m{n, std::vector<double>(static_cast<std::size_t>(n * n), 0.0)};
  for (int i = 0; i < n; ++i) m.values[static_cast<std::size_t>(i * n + i)] = 1.0;
  return m;
}

std::string Diagnostic::text() const {
  if (line == 0) return file + ": " + message;
  return file + ":" + std::to_string(line) + ": " + message;
}

ReadResult read_matrix_market(std::string_view contents, std::string_view file) {
  Parser parser(file);
  while (!contents.empty()) {
    std::size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    if (!parser.take_line(line)) break;
    contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
  }
  return parser.finish();
}

ReadResult read_matrix_market_file(const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) return Diagnostic{path, 0, std::string("cannot open (") + std::strerror(errno) + ")"};
  Parser parser(path);
  char* buffer = nullptr;
  std::size_t capacity = 0;
  ssize_t length;
  errno = 0;
  while ((length = ::getline(&buffer, &capacity, stream)) >= 0) {
    std::string_view line(buffer, static_cast<std::size_t>(length));
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!parser.take_line(line)) break;
  }
  int read_error = std::ferror(stream) ? errno : 0;
  std::free(buffer);
  std::fclose(stream);
  if (read_error != 0 && !parser.error()) {
    return Diagnostic{path, 0, std::string("cannot read (") + std::strerror(read_error) + ")"};
  }
  return parser.finish();
}

}  // namespace lowmode::answers
