// A Matrix Market reader for the symmetric matrices lowmode takes.
//
// Reads the banner "%%MatrixMarket matrix FORMAT FIELD SYMMETRY" (any case)
// with FORMAT coordinate or array, FIELD real or integer and SYMMETRY
// symmetric or general; "%" comment lines and blank lines anywhere after it;
// the size line; then the entries.
//
//  - A symmetric coordinate file may give each off-diagonal entry from
//    either triangle; it is mirrored into the other. (i, j) and (j, i) name
//    the same entry there, so giving both adds them up like any duplicate.
//  - Coordinate entries come in any order; duplicates are summed in file
//    order (the first one is taken as it is, so a lone -0 stays -0).
//  - A symmetric array file lists the lower triangle column by column, a
//    general one the whole matrix column by column, one value per line.
//  - A general file must be exactly symmetric: (i, j) and (j, i) equal as
//    values. The first pair that differs, in row order of the upper triangle
//    ((1,2), (1,3) ... (1,n), (2,3) ...), is refused at the line of the later
//    of its two entries in the file (the only one, when the other is absent).
//  - The matrix is square with MIN_N <= n <= MAX_N.
//
// Anything else is refused with the file name, the line and what is wrong.
// Nothing here throws for bad input or ends the process.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lowmode::answers {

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

struct MatrixFile {
  SymmetricMatrix matrix;
  long size_line = 0;  // where n was given, for messages about it
};

using ReadResult = std::variant<MatrixFile, Diagnostic>;

// Reads the Matrix Market text `contents`; `file` names it in messages.
ReadResult read_matrix_market(std::string_view contents, std::string_view file);

// Reads the Matrix Market file at `path`, line by line, stopping at the
// first fault.
ReadResult read_matrix_market_file(const std::string& path);

}  // namespace lowmode::answers
