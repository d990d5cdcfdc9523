#include "front/report.h"

#include <cmath>
#include <string>

#include "platform/console.h"
#include "platform/format.h"

namespace lowmode {
namespace {

// Each row is formatted into one line and written at once.
void echo_matrix(std::FILE* report, const char* title, int n, const Matrix& a) {
  print(report, title);
  for (int c = 1; c <= n; ++c) print(report, "%10d ", {c});
  print(report, "\n\n");
  std::string line;
  for (int r = 1; r <= n; ++r) {
    line.clear();
    format_append(line, "%2d  ", {r});
    for (int c = 1; c <= n; ++c) format_append(line, "%10.4g ", {a[r - 1][c - 1]});
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), report);
  }
}

// The report's result blocks: the console's, with wider indents.
void list_report_results(std::FILE* report, int n, double lambda, const Vector& x) {
  const EigenvalueBlock block = eigenvalue_block(lambda);
  print(report, "\n\n Eigenvalue \n\n");
  print(report, "     lambda = %12.5g \n", {block.lambda});
  print(report, "      omega = %12.5g \n", {block.omega});
  print(report, "         fn = %12.5g \n", {block.fn});
  print(report, "\n\n Eigenvector \n\n");
  for (int i = 0; i < n; ++i) print(report, "   %d %12.5e \n", {i, x[i]});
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

// The indents line up the equals signs within each block.
void list_console_results(std::FILE* console, int n, double lambda, const Vector& x) {
  const EigenvalueBlock block = eigenvalue_block(lambda);
  print(console, "\n\n Eigenvalue \n\n");
  print(console, "   lambda = %12.5g \n", {block.lambda});
  print(console, "    omega = %12.5g \n", {block.omega});
  print(console, "       fn = %12.5g \n", {block.fn});
  print(console, "\n\n Eigenvector \n\n");
  for (int i = 0; i < n; ++i) print(console, "  %d %12.5e \n", {i, x[i]});
}

// Each stream gets its bytes in the same order as ever. The report is fully
// buffered and flushed only when the run ends, so writing its half after the
// console's moves nothing a user can see.
void list_results(const Problem& problem, double lambda, const Vector& x) {
  list_console_results(console_out(), problem.n, lambda, x);
  list_report_results(problem.report, problem.n, lambda, x);
}

}  // namespace lowmode
