#include "front/report.h"

#include <cmath>

#include "platform/console.h"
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

}  // namespace

void echo_matrices(const Problem& problem) {
  echo_matrix(problem.report, "\n\n\n Mass Matrix \n\n    ", problem.n, problem.M);
  echo_matrix(problem.report, "\n\n\n Stiffness Matrix \n\n    ", problem.n, problem.K);
}

void list_results(const Problem& problem, double lambda, const Vector& x) {
  const double two_pi = 2.0 * std::atan2(0.0, -1.0);
  const double omega = std::sqrt(lambda);
  const double fn = omega / two_pi;
  std::FILE* console = console_out();
  std::FILE* report = problem.report;

  // The two layouts differ only in their indents, which line up the equals
  // signs within each block.
  print<"\n\n Eigenvalue \n\n">(console);
  print<"\n\n Eigenvalue \n\n">(report);
  print<"   lambda = %12.5g \n">(console, lambda);
  print<"    omega = %12.5g \n">(console, omega);
  print<"       fn = %12.5g \n">(console, fn);
  print<"     lambda = %12.5g \n">(report, lambda);
  print<"      omega = %12.5g \n">(report, omega);
  print<"         fn = %12.5g \n">(report, fn);

  print<"\n\n Eigenvector \n\n">(console);
  print<"\n\n Eigenvector \n\n">(report);
  for (int i = 0; i < problem.n; ++i) {
    print<"  %d %12.5e \n">(console, i, x[i]);
    print<"   %d %12.5e \n">(report, i, x[i]);
  }
}

}  // namespace lowmode
