#include "front/report.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/format.h"

namespace lowmode {
namespace {

// A cell of the echo: a value at %10.4g and a blank.
constexpr Pattern ECHO_CELL = "%10.4g ";

// The text of a cell above the diagonal, kept for the cell that mirrors it.
// Every cell's text fits: "-1.235e+100 " is the longest.
struct CellText {
  char text[16];
  unsigned char size;
};

// The echo of a matrix: its column numbers, then its rows, each placed whole
// and then printed.
//
// The dialogue reads each entry above the diagonal once and stores it on
// both sides, so a cell below the diagonal holds the very bits of the cell
// above it that mirrors it; its text is then the one placed for that cell,
// copied rather than formed again. That halves the conversions of a full
// matrix. A cell that differs from its mirror is converted on its own.
void echo_matrix(std::FILE* report, const char* title, int n, const Matrix& a) {
  static CellText above[MAX_N][MAX_N];  // above[r][c], c > r
  print<"%s">(report, title);
  for (int c = 1; c <= n; ++c) print<"%10d ">(report, c);
  print<"\n\n">(report);
  char row[MAX_N * ECHO_CELL.room];
  for (int r = 0; r < n; ++r) {
    char* at = row;
    for (int c = 0; c < n; ++c) {
      const double value = a[r][c];
      if (c < r && std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(a[c][r])) {
        const CellText& mirror = above[c][r];
        std::memcpy(at, mirror.text, sizeof mirror.text);
        at += mirror.size;
        continue;
      }
      char* end = put<ECHO_CELL>(at, value);
      if (c > r) {
        CellText& kept = above[r][c];
        std::memcpy(kept.text, at, sizeof kept.text);
        kept.size = static_cast<unsigned char>(end - at);
      }
      at = end;
    }
    print<"%2d  %s\n">(report, r + 1, std::string_view(row, static_cast<std::size_t>(at - row)));
  }
}

// The eigenvalue and eigenvector blocks in one layout: the lines for lambda,
// omega, fn and each component, whose indents line up the equals signs.
template <Pattern lambda_line, Pattern omega_line, Pattern fn_line, Pattern component_line>
void list_blocks(std::FILE* stream, int n, double lambda, const Vector& x) {
  const EigenvalueBlock block = eigenvalue_block(lambda);
  print<"\n\n Eigenvalue \n\n">(stream);
  print<lambda_line>(stream, block.lambda);
  print<omega_line>(stream, block.omega);
  print<fn_line>(stream, block.fn);
  print<"\n\n Eigenvector \n\n">(stream);
  for (int i = 0; i < n; ++i) print<component_line>(stream, i, x[i]);
}

}  // namespace

void echo_matrices(const Problem& problem) {
  echo_matrix(problem.report, "\n\n\n Mass Matrix \n\n    ", problem.n, problem.M);
  echo_matrix(problem.report, "\n\n\n Stiffness Matrix \n\n    ", problem.n, problem.K);
}

EigenvalueBlock eigenvalue_block(double lambda) {
  const double two_pi = 2.0 * std::atan2(0.0, -1.0);
  const double omega = std::sqrt(lambda);
  return {lambda, omega, omega / two_pi};
}

void list_console_results(std::FILE* console, int n, double lambda, const Vector& x) {
  list_blocks<"   lambda = %12.5g \n", "    omega = %12.5g \n", "       fn = %12.5g \n", "  %d %12.5e \n">(
      console, n, lambda, x);
}

// Each stream gets its bytes in the same order as ever. The report is fully
// buffered and flushed only when the run ends, so writing its half after the
// console's moves nothing a user can see. The report's layout is the
// console's with wider indents.
void list_results(std::FILE* console, const Problem& problem, double lambda, const Vector& x) {
  list_console_results(console, problem.n, lambda, x);
  list_blocks<"     lambda = %12.5g \n", "      omega = %12.5g \n", "         fn = %12.5g \n", "   %d %12.5e \n">(
      problem.report, problem.n, lambda, x);
}

}  // namespace lowmode
