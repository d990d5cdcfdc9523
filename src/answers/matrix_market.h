// A Matrix Market reader for the symmetric matrices lowmode takes.
//
// Reads the banner "%%MatrixMarket matrix FORMAT FIELD SYMMETRY" (any case)
// with FORMAT coordinate or array, FIELD real or integer and SYMMETRY
// symmetric or general; "%" comment lines and blank lines anywhere after it;
// the size line; then the entries. A UTF-8 byte-order mark before the banner
// is skipped.
//
//  - A symmetric coordinate file may give each off-diagonal entry from
//    either triangle; it is mirrored into the other. (i, j) and (j, i) name
//    the same entry there, so giving both adds them up like any duplicate.
//  - Coordinate entries come in any order; duplicates are summed in file
//    order (the first one is taken as it is, so a lone -0 stays -0).
//  - A symmetric array file lists the lower triangle column by column, a
//    general one the whole matrix column by column, one value per line.
//  - A general file must be exactly symmetric: (i, j) and (j, i) equal as
//    values. Otherwise the pair that differs most (the first in row order of
//    the upper triangle among equals) is refused at the line of the later of
//    its two entries in the file (the only one, when the other is absent),
//    with its difference relative to max|a|, the largest magnitude of the
//    matrix. With ReadOptions::symmetrize, a matrix whose differences are all
//    within SYMMETRIZE_LIMIT of max|a| is taken as (A + A^T) / 2 instead.
//  - The matrix is square with MIN_N <= n <= MAX_N.
//
// The file is read in pieces and never held whole: a line is refused as soon
// as it has more fields than its kind allows, a field as soon as it is longer
// than MAX_FIELD_LENGTH, and comment lines are skipped unread. So memory stays
// bounded whatever the lines hold.
//
// Anything else is refused with the file name, the line and what is wrong;
// text from the file is quoted with quote_field. Nothing here throws for bad
// input or ends the process.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lowmode::answers {

// The longest field taken. The exact decimal expansion of any double, the
// longest text a writer has reason to give, is under 1,100 bytes.
inline constexpr std::size_t MAX_FIELD_LENGTH = 4096;

// The largest difference |a(i,j) - a(j,i)|, relative to max|a|, that
// symmetrizing averages away as rounding.
inline constexpr double SYMMETRIZE_LIMIT = 1e-8;

struct ReadOptions {
  // Take a general file that is symmetric only to rounding as (A + A^T) / 2.
  bool symmetrize = false;
  // Read an n x 1 vector (a general file with one column, MIN_N <= n <=
  // MAX_N) in place of a square matrix: the result's matrix then has n rows
  // and its values are the n entries.
  bool vector = false;
};

// A dense n-by-n symmetric matrix, row-major, indices from 0.
struct SymmetricMatrix {
  int n = 0;
  std::vector<double> values;

  static SymmetricMatrix identity(int n);
  double at(int i, int j) const { return values[static_cast<std::size_t>(i * n + j)]; }
};

// Why a file was refused. `line` counts from 1; 0 when the fault concerns
// the file as a whole (it cannot be opened or read).
struct Diagnostic {
  std::string file;
  long line = 0;
  std::string message;

  // "FILE:LINE: message", or "FILE: message" without a line.
  std::string text() const;
};

// The pair of a general file that differs most: (row, column) with
// row < column, from 0, and |a(row,column) - a(column,row)| / max|a|.
struct Asymmetry {
  int row = 0;
  int column = 0;
  double ratio = 0.0;
};

struct MatrixFile {
  SymmetricMatrix matrix;
  long size_line = 0;                 // where n was given, for messages about it
  std::optional<Asymmetry> averaged;  // what symmetrizing averaged, if anything
};

using ReadResult = std::variant<MatrixFile, Diagnostic>;

// Reads a Matrix Market file given in pieces of any length, which may split
// lines, fields and characters anywhere.
class MatrixMarketReader {
 public:
  // `file` names the file in messages.
  explicit MatrixMarketReader(std::string_view file, ReadOptions options = {});
  ~MatrixMarketReader();
  MatrixMarketReader(const MatrixMarketReader&) = delete;
  MatrixMarketReader& operator=(const MatrixMarketReader&) = delete;

  // Takes the next piece. False once the file has been refused: the rest of
  // it is not needed.
  bool feed(std::string_view piece);
  // Ends the file: the matrix, or the first fault.
  ReadResult finish();

 private:
  class Parser;
  std::unique_ptr<Parser> parser_;
};

// Reads the Matrix Market text `contents`; `file` names it in messages.
ReadResult read_matrix_market(std::string_view contents, std::string_view file, ReadOptions options = {});

// Reads the Matrix Market file at `path` ("-" for standard input, named "-"
// in messages) in 64 KiB pieces, stopping at the first fault.
ReadResult read_matrix_market_file(const std::string& path, ReadOptions options = {});

}  // namespace lowmode::answers
