// Layout of the matrix echo and of the result lines, byte for byte.
#include "front/report.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "support/capture.h"

namespace lowmode {
namespace {

using test::Capture;

// Keeps the problem static and resets it on each call, so the returned reference outlives the call
// and no entries from an earlier test remain.
Problem& two_by_two(Capture& report) {
  static Problem problem;
  problem = Problem{};
  problem.n = 2;
  problem.M[0][0] = 1.0;
  problem.M[1][1] = 1.0;
  // K spans tiny, negative and large magnitudes, which the expected text shows in exponent form
  // with three exponent digits, as 0.00001 becomes 1e-005.
  problem.K[0][0] = 0.00001;
  problem.K[0][1] = problem.K[1][0] = -1.234e-100;
  problem.K[1][1] = 2.5e5;
  // The report goes to the capture, so the test can compare every byte that the echo writes.
  problem.report = report.stream();
  return problem;
}

TEST(EchoMatrices, WritesBothBlocksWithTheirCellWidths) {
  Capture report;
  echo_matrices(two_by_two(report));
  EXPECT_EQ(report.text(),
            "\n\n\n Mass Matrix \n\n"
            "             1          2 \n\n"
            " 1           1          0 \n"
            " 2           0          1 \n"
            "\n\n\n Stiffness Matrix \n\n"
            "             1          2 \n\n"
            " 1      1e-005 -1.234e-100 \n"
            " 2  -1.234e-100   2.5e+005 \n");
}

// The echo copies a mirrored cell's text from the cell above the diagonal
// (all of K here); a cell below it that differs from its mirror (all of M)
// must still show its own value.
TEST(EchoMatrices, CellThatDiffersFromItsMirrorShowsItsOwnValue) {
  Capture report;
  static Problem problem;
  problem = Problem{};
  problem.n = 3;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Entries are never symmetric here: M[2][1] = 20 + 1 + 0.5 = 21.5, while its mirror M[1][2]
      // is 12.5.
      problem.M[i][j] = 10 * i + j + 0.5;
      // K is symmetric: K[1][2] = K[2][1] = -(10 * 1 + 2 + 0.25) = -12.25.
      problem.K[i][j] = problem.K[j][i] = -(10 * std::min(i, j) + std::max(i, j) + 0.25);
    }
  }
  problem.report = report.stream();
  echo_matrices(problem);
  EXPECT_EQ(report.text(),
            "\n\n\n Mass Matrix \n\n"
            "             1          2          3 \n\n"
            " 1         0.5        1.5        2.5 \n"
            " 2        10.5       11.5       12.5 \n"
            " 3        20.5       21.5       22.5 \n"
            "\n\n\n Stiffness Matrix \n\n"
            "             1          2          3 \n\n"
            " 1       -0.25      -1.25      -2.25 \n"
            " 2       -1.25     -11.25     -12.25 \n"
            " 3       -2.25     -12.25     -22.25 \n");
}

TEST(ListResults, ConsoleAndReportDifferOnlyInIndent) {
  Capture report, console;
  Problem& problem = two_by_two(report);
  Vector x{};
  x[0] = 0.70710678;
  x[1] = -0.70710678;
  // With lambda = 2.5e5, omega = sqrt(lambda) = 500 and fn = 500 / (2 * pi) = 79.577, as the
  // expected lines show.
  list_results(console.stream(), problem, 2.5e5, x);
  EXPECT_EQ(console.text(),
            "\n\n Eigenvalue \n\n"
            "   lambda =     2.5e+005 \n"
            "    omega =          500 \n"
            "       fn =       79.577 \n"
            "\n\n Eigenvector \n\n"
            "  0 7.07107e-001 \n"
            "  1 -7.07107e-001 \n");
  // The report gets the same lines as the console, each indented two spaces further.
  EXPECT_EQ(report.text(),
            "\n\n Eigenvalue \n\n"
            "     lambda =     2.5e+005 \n"
            "      omega =          500 \n"
            "         fn =       79.577 \n"
            "\n\n Eigenvector \n\n"
            "   0 7.07107e-001 \n"
            "   1 -7.07107e-001 \n");
}

TEST(ListResults, NegativeEigenvalueListsTheInvalidOperationNaN) {
  Capture report, console;
  Problem& problem = two_by_two(report);
  Vector x{};
  x[0] = INFINITY;
  x[1] = -INFINITY;
  // Given lambda = -4, sqrt gives NaN. The expected text spells it -1.#IND for both omega and fn,
  // and the infinite vector entries as 1.#INF0e+000.
  list_results(console.stream(), problem, -4.0, x);
  EXPECT_EQ(report.text(),
            "\n\n Eigenvalue \n\n"
            "     lambda =           -4 \n"
            "      omega =      -1.#IND \n"
            "         fn =      -1.#IND \n"
            "\n\n Eigenvector \n\n"
            "   0 1.#INF0e+000 \n"
            "   1 -1.#INF0e+000 \n");
}

}  // namespace
}  // namespace lowmode
