#include "front/report.h"

#include <cmath>

#include "platform/format.h"

namespace lowmode {
namespace {

// Each cell goes straight into the report stream's buffer.
void echo_matrix(std::FILE* report, const char* title, int n, const Matrix& a) {
  print<"%s">(report, title);
  for (int c = 1; c <= n; ++c) print<"%10d ">(report, c);
  print<"\n\n">(report);
  for (int r = 1; r <= n; ++r) {
    print<"%2d  ">(report, r);
    for (int c = 1; c <= n; ++c) print<"%10.4g ">(report, a[r - 1][c - 1]);
    print<"\n">(report);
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
