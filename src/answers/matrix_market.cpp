#include "answers/matrix_market.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>
#include <system_error>
#include <utility>

#include "answers/real_text.h"
#include "common/constants.h"
#include "platform/quote.h"

namespace lowmode::answers {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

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

// |a - b| / scale, for scale >= max(|a|, |b|) > 0. A difference of opposite
// signs near the largest double overflows; halving both, which is then
// exact, keeps it finite.
double relative_difference(double a, double b, double scale) {
  double difference = std::abs(a - b);
  if (std::isinf(difference)) return std::abs(a / 2 - b / 2) / (scale / 2);
  return difference / scale;
}

// A UTF-8 byte-order mark, which some editors put before the first line.
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

enum class Stage { banner, size, entries };

// The fields of the line being read, as many as its kind allows.
struct Fields {
  std::array<std::string, 5> text;
  std::size_t count = 0;
  bool more = false;  // the line has further fields beyond these

  std::string_view operator[](std::size_t i) const { return text[i]; }
  // Exactly `n` fields.
  bool are(std::size_t n) const { return count == n && !more; }
};

}  // namespace

// Splits the pieces into lines and fields and takes them line by line; the
// first fault stops it.
class MatrixMarketReader::Parser {
 public:
  Parser(std::string_view file, ReadOptions options) : file_(file), options_(options) {}

  bool feed(std::string_view piece);
  ReadResult finish();

 private:
  // Splitting.
  bool take_bytes(std::string_view bytes);
  bool end_field();
  bool end_line();
  std::size_t max_fields() const;

  // The line's fields, once complete or once there are too many.
  bool take_line();
  bool take_banner();
  bool take_size();
  bool take_coordinate();
  bool take_array();
  bool take_value(std::string_view field, double& value);
  // Adds `value` to the stored entry (i, j), 0-based.
  bool add(int i, int j, double value);
  // The pair of the stored matrix that differs most, if any.
  std::optional<Asymmetry> largest_asymmetry() const;
  // Mirrors the upper triangle into the lower one. For a general file,
  // refuses a matrix that is not symmetric, or averages one that is
  // symmetric to rounding when asked to.
  bool make_symmetric();
  std::string entry_noun() const { return coordinate_ ? "entries" : "values"; }
  std::size_t at(int i, int j) const { return static_cast<std::size_t>(i * n_ + j); }

  // Records a fault at the current line; always false.
  bool fail(std::string message);

  std::string file_;
  ReadOptions options_;
  std::optional<Diagnostic> error_;

  std::size_t mark_matched_ = 0;  // leading bytes that match the byte-order mark
  bool mark_decided_ = false;     // whether the file has been seen to start with it or not
  long line_ = 1;                 // the line being read
  bool line_started_ = false;     // the line holds any byte
  bool in_comment_ = false;
  bool in_field_ = false;
  std::string field_;
  Fields fields_;

  Stage stage_ = Stage::banner;
  bool coordinate_ = true;
  bool integer_ = false;
  bool symmetric_ = true;
  int n_ = 0;        // rows
  int columns_ = 0;  // n_, or 1 for a vector
  long size_line_ = 0;
  long long expected_ = 0;  // entries announced (coordinate) or implied (array)
  long long seen_ = 0;
  std::vector<double> values_;  // row-major, n by n
  std::vector<long> lines_;     // line of the last entry stored at each place, 0 for none
  std::optional<Asymmetry> averaged_;
};

bool MatrixMarketReader::Parser::fail(std::string message) {
  error_ = Diagnostic{file_, line_, std::move(message)};
  return false;
}

bool MatrixMarketReader::Parser::feed(std::string_view piece) {
  if (error_) return false;
  if (!mark_decided_) {
    while (mark_matched_ < BYTE_ORDER_MARK.size() && !piece.empty() && piece[0] == BYTE_ORDER_MARK[mark_matched_]) {
      ++mark_matched_;
      piece.remove_prefix(1);
    }
    if (mark_matched_ < BYTE_ORDER_MARK.size() && piece.empty()) return true;  // more may come
    mark_decided_ = true;
    // Bytes that only began like the mark are text.
    if (mark_matched_ < BYTE_ORDER_MARK.size() && !take_bytes(BYTE_ORDER_MARK.substr(0, mark_matched_))) return false;
  }
  return take_bytes(piece);
}

bool MatrixMarketReader::Parser::take_bytes(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (in_comment_) {
      i = bytes.find('\n', i);
      if (i == std::string_view::npos) return true;
      in_comment_ = false;
    }
    const char c = bytes[i++];
    if (c == '\n') {
      if (!end_line()) return false;
      continue;
    }
    line_started_ = true;
    if (is_blank(c)) {
      if (in_field_ && !end_field()) return false;
      continue;
    }
    if (!in_field_) {
      // After the banner, a line whose first field starts with % is a comment.
      if (stage_ != Stage::banner && fields_.count == 0 && c == '%') {
        in_comment_ = true;
        continue;
      }
      in_field_ = true;
    }
    if (field_.size() == MAX_FIELD_LENGTH) {
      return fail("field " + quote_field(field_) + " is longer than " + std::to_string(MAX_FIELD_LENGTH) + " bytes");
    }
    field_ += c;
  }
  return true;
}

std::size_t MatrixMarketReader::Parser::max_fields() const {
  switch (stage_) {
    case Stage::banner:
      return 5;
    case Stage::size:
      return coordinate_ ? 3 : 2;
    case Stage::entries:
      return coordinate_ ? 3 : 1;
  }
  return 0;
}

bool MatrixMarketReader::Parser::end_field() {
  in_field_ = false;
  // One field too many: the line is refused now (take_line refuses every
  // line with `more`), without reading on.
  if (fields_.count == max_fields()) {
    fields_.more = true;
    return take_line();
  }
  fields_.text[fields_.count++].swap(field_);
  field_.clear();
  return true;
}

bool MatrixMarketReader::Parser::end_line() {
  if (in_field_ && !end_field()) return false;
  // Blank and comment lines hold no field; the banner line must be there.
  if ((stage_ == Stage::banner || fields_.count > 0) && !take_line()) return false;
  fields_.count = 0;
  ++line_;
  line_started_ = false;
  return true;
}

bool MatrixMarketReader::Parser::take_line() {
  switch (stage_) {
    case Stage::banner:
      return take_banner();
    case Stage::size:
      return take_size();
    case Stage::entries:
      return coordinate_ ? take_coordinate() : take_array();
  }
  return false;
}

bool MatrixMarketReader::Parser::take_banner() {
  if (fields_.count == 0 || lower_case(fields_[0]) != "%%matrixmarket") {
    return fail("not a Matrix Market file: the first line must be the %%MatrixMarket banner");
  }
  if (!fields_.are(5)) {
    return fail("the banner must read '%%MatrixMarket matrix FORMAT FIELD SYMMETRY'");
  }
  if (lower_case(fields_[1]) != "matrix") {
    return fail("object " + quote_field(fields_[1]) + " is not read; only 'matrix' is");
  }
  std::string format = lower_case(fields_[2]);
  if (format != "coordinate" && format != "array") {
    return fail("format " + quote_field(fields_[2]) + " is not read; only 'coordinate' and 'array' are");
  }
  std::string field = lower_case(fields_[3]);
  if (field != "real" && field != "integer") {
    return fail("field " + quote_field(fields_[3]) + " is not read; only 'real' and 'integer' are");
  }
  std::string symmetry = lower_case(fields_[4]);
  if (symmetry != "symmetric" && symmetry != "general") {
    return fail("symmetry " + quote_field(fields_[4]) + " is not read; only 'symmetric' and 'general' are");
  }
  coordinate_ = format == "coordinate";
  integer_ = field == "integer";
  symmetric_ = symmetry == "symmetric";
  stage_ = Stage::size;
  return true;
}

bool MatrixMarketReader::Parser::take_size() {
  long long rows = 0, columns = 0, entries = 0;
  bool valid = coordinate_ ? fields_.are(3) && parse_count(fields_[0], rows) && parse_count(fields_[1], columns) &&
                                 parse_count(fields_[2], entries)
                           : fields_.are(2) && parse_count(fields_[0], rows) && parse_count(fields_[1], columns);
  if (!valid) {
    return fail(coordinate_ ? "the size line must be 'ROWS COLUMNS ENTRIES' (whole numbers)"
                            : "the size line must be 'ROWS COLUMNS' (whole numbers)");
  }
  if (options_.vector && columns != 1) {
    return fail("the matrix is " + std::to_string(rows) + " by " + std::to_string(columns) + "; it must be n × 1");
  }
  if (options_.vector && symmetric_) {
    return fail("a vector is 'general', not 'symmetric'");
  }
  if (!options_.vector && rows != columns) {
    return fail("the matrix is " + std::to_string(rows) + " by " + std::to_string(columns) + "; it must be square");
  }
  if (rows < MIN_N || rows > MAX_N) {
    return fail("n = " + std::to_string(rows) + " is outside " + std::to_string(MIN_N) + ".." +
                std::to_string(MAX_N));
  }
  n_ = static_cast<int>(rows);
  columns_ = options_.vector ? 1 : n_;
  size_line_ = line_;
  if (coordinate_) {
    expected_ = entries;
  } else {
    expected_ = symmetric_ ? static_cast<long long>(n_) * (n_ + 1) / 2 : static_cast<long long>(n_) * columns_;
  }
  values_.assign(static_cast<std::size_t>(n_ * n_), 0.0);
  lines_.assign(values_.size(), 0);
  stage_ = Stage::entries;
  return true;
}

bool MatrixMarketReader::Parser::take_value(std::string_view field, double& value) {
  if (integer_ && !is_integer_text(field)) {
    return fail("value " + quote_field(field) + " is not an integer (the field is 'integer')");
  }
  switch (parse_real(field, value)) {
    case RealStatus::ok:
      return true;
    case RealStatus::not_a_number:
      break;
    case RealStatus::not_finite:
      return fail("value " + quote_field(field) + " is not a finite number");
    case RealStatus::out_of_range:
      return fail("value " + quote_field(field) + " is beyond the largest double");
  }
  return fail("value " + quote_field(field) + " is not a number");
}

bool MatrixMarketReader::Parser::add(int i, int j, double value) {
  // The first entry is stored as given, so that a lone -0 keeps its sign.
  double sum = lines_[at(i, j)] == 0 ? value : values_[at(i, j)] + value;
  if (!std::isfinite(sum)) {
    return fail("the duplicates of entry (" + std::to_string(i + 1) + ", " + std::to_string(j + 1) +
                ") add up beyond the largest double");
  }
  values_[at(i, j)] = sum;
  lines_[at(i, j)] = line_;
  return true;
}

bool MatrixMarketReader::Parser::take_coordinate() {
  if (seen_ == expected_) {
    return fail("more entries than the " + std::to_string(expected_) + " given on the size line");
  }
  if (!fields_.are(3)) {
    return fail("an entry must be 'ROW COLUMN VALUE'; this line has " +
                (fields_.more ? "more than 3" : std::to_string(fields_.count)) + " fields");
  }
  long long row = 0, column = 0;
  if (!parse_count(fields_[0], row) || !parse_count(fields_[1], column)) {
    return fail("the row and column of an entry must be whole numbers, not " + quote_field(fields_[0]) + " and " +
                quote_field(fields_[1]));
  }
  if (row < 1 || row > n_ || column < 1 || column > columns_) {
    return fail("index (" + std::to_string(row) + ", " + std::to_string(column) + ") is outside 1.." +
                std::to_string(n_) + (columns_ == 1 ? " by 1" : ""));
  }
  double value = 0.0;
  if (!take_value(fields_[2], value)) return false;
  ++seen_;
  int i = static_cast<int>(row) - 1;
  int j = static_cast<int>(column) - 1;
  // A symmetric file keeps each entry once, at its upper-triangle place.
  if (symmetric_ && i > j) std::swap(i, j);
  return add(i, j, value);
}

bool MatrixMarketReader::Parser::take_array() {
  if (seen_ == expected_) {
    return fail("more values than the " + std::to_string(expected_) + " of a " + std::to_string(n_) + " by " +
                std::to_string(columns_) + (symmetric_ ? " symmetric" : "") + " array");
  }
  if (!fields_.are(1)) return fail("an array holds one value per line; this line has more");
  double value = 0.0;
  if (!take_value(fields_[0], value)) return false;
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

std::optional<Asymmetry> MatrixMarketReader::Parser::largest_asymmetry() const {
  double largest = 0.0;
  for (double value : values_) largest = std::max(largest, std::abs(value));
  // Only a matrix with a nonzero entry has a differing pair, so largest > 0.
  std::optional<Asymmetry> worst;
  for (int i = 0; i < n_; ++i) {
    for (int j = i + 1; j < n_; ++j) {
      if (values_[at(i, j)] == values_[at(j, i)]) continue;
      double ratio = relative_difference(values_[at(i, j)], values_[at(j, i)], largest);
      if (!worst || ratio > worst->ratio) worst = Asymmetry{i, j, ratio};
    }
  }
  return worst;
}

bool MatrixMarketReader::Parser::make_symmetric() {
  if (!symmetric_) averaged_ = largest_asymmetry();
  if (averaged_ && (!options_.symmetrize || averaged_->ratio > SYMMETRIZE_LIMIT)) {
    const int i = averaged_->row, j = averaged_->column;
    const bool rounding = averaged_->ratio <= SYMMETRIZE_LIMIT;
    line_ = std::max(lines_[at(i, j)], lines_[at(j, i)]);
    const std::string limit = format_brief(SYMMETRIZE_LIMIT) + " of max|a|";
    return fail("not symmetric: (" + std::to_string(i + 1) + ", " + std::to_string(j + 1) + ") is " +
                format_real(values_[at(i, j)]) + " but (" + std::to_string(j + 1) + ", " + std::to_string(i + 1) +
                ") is " + format_real(values_[at(j, i)]) + ", the largest difference: " +
                format_brief(averaged_->ratio) + " of max|a|" +
                (rounding ? "; --symmetrize averages up to " + limit
                          : options_.symmetrize ? "; --symmetrize averages only up to " + limit : ""));
  }
  // The upper triangle is mirrored into the lower one (which a symmetric file
  // leaves empty). Equal pairs of a general file keep their value bit for
  // bit; differing ones, when averaging, take their correctly rounded mean.
  for (int i = 0; i < n_; ++i) {
    for (int j = i + 1; j < n_; ++j) {
      double& upper = values_[at(i, j)];
      if (averaged_ && upper != values_[at(j, i)]) upper = std::midpoint(upper, values_[at(j, i)]);
      values_[at(j, i)] = upper;
    }
  }
  return true;
}

ReadResult MatrixMarketReader::Parser::finish() {
  // A file shorter than the mark that began like it.
  if (!error_ && !mark_decided_) take_bytes(BYTE_ORDER_MARK.substr(0, mark_matched_));
  if (!error_ && line_started_) end_line();
  if (error_) return *error_;
  // Faults found at the end are told at the file's last line.
  if (line_ > 1) --line_;
  if (stage_ == Stage::banner) {
    fail("empty file: expected the %%MatrixMarket banner");
  } else if (stage_ == Stage::size) {
    fail("end of file before the size line");
  } else if (seen_ < expected_) {
    fail("end of file after " + std::to_string(seen_) + " of the " + std::to_string(expected_) + " " + entry_noun());
  } else if (!options_.vector) {
    make_symmetric();
  }
  if (error_) return *error_;
  if (options_.vector) {
    std::vector<double> entries(static_cast<std::size_t>(n_));
    for (int i = 0; i < n_; ++i) entries[static_cast<std::size_t>(i)] = values_[at(i, 0)];
    return MatrixFile{SymmetricMatrix{n_, std::move(entries)}, size_line_, std::nullopt};
  }
  return MatrixFile{SymmetricMatrix{n_, std::move(values_)}, size_line_, averaged_};
}

MatrixMarketReader::MatrixMarketReader(std::string_view file, ReadOptions options)
    : parser_(std::make_unique<Parser>(file, options)) {}

MatrixMarketReader::~MatrixMarketReader() = default;

bool MatrixMarketReader::feed(std::string_view piece) { return parser_->feed(piece); }

ReadResult MatrixMarketReader::finish() { return parser_->finish(); }

SymmetricMatrix SymmetricMatrix::identity(int n) {
  SymmetricMatrix m{n, std::vector<double>(static_cast<std::size_t>(n * n), 0.0)};
  for (int i = 0; i < n; ++i) m.values[static_cast<std::size_t>(i * n + i)] = 1.0;
  return m;
}

std::string Diagnostic::text() const {
  if (line == 0) return file + ": " + message;
  return file + ":" + std::to_string(line) + ": " + message;
}

ReadResult read_matrix_market(std::string_view contents, std::string_view file, ReadOptions options) {
  MatrixMarketReader reader(file, options);
  reader.feed(contents);
  return reader.finish();
}

ReadResult read_matrix_market_file(const std::string& path, ReadOptions options) {
  const bool standard_input = path == "-";
  const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Diagnostic{path, 0, std::string("cannot open (") + std::strerror(errno) + ")"};
  MatrixMarketReader reader(path, options);
  std::vector<char> buffer(std::size_t{1} << 16);
  int read_error = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) read_error = errno;
    if (got <= 0 || !reader.feed({buffer.data(), static_cast<std::size_t>(got)})) break;
  }
  if (!standard_input) ::close(fd);
  if (read_error != 0) return Diagnostic{path, 0, std::string("cannot read (") + std::strerror(read_error) + ")"};
  return reader.finish();
}

}  // namespace lowmode::answers
