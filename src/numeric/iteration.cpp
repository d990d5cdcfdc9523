#include "numeric/iteration.h"

#include <cmath>

#include "numeric/dense.h"

namespace lowmode {

int run_passes(int n, const Matrix& K, const Matrix& M, double& lambda, Vector& b, IterationScratch& scratch) {
  // K is the same in every pass, and so is its elimination: it runs once.
  copy_matrix(n, scratch.U, K);
  const int vanished = eliminate(n, scratch.U, scratch.elimination);
  if (vanished != NO_VANISHED_PIVOT) return vanished;

  Vector& x = scratch.x;
  Vector& h = scratch.h;
  for (int i = 0; i < n; ++i) x[i] = 1.0;
  for (int pass = 0; pass < ITERATION_COUNT; ++pass) {
    // b = y, the solution of K y = M x.
    symmetric_mat_vec(n, b, M, x);
    substitute(n, scratch.U, scratch.elimination, b);

    // Mass-normalise: s = sqrt(y' M y), b = x = y / s.
    double s = 0.0;
    symmetric_mat_vec(n, h, M, b);
    dot_product(n, s, h, b);
    s = std::sqrt(s);
    for (int i = 0; i < n; ++i) {
      b[i] = b[i] / s;
      x[i] = b[i];
    }
  }

  // The Rayleigh quotient (b' K b) / (b' M b) of the last iterate. A pass's
  // quotient is never used by the next, so only the last one is formed.
  double d = 0.0;
  symmetric_mat_vec(n, h, K, b);
  dot_product(n, lambda, h, b);
  symmetric_mat_vec(n, h, M, b);
  dot_product(n, d, h, b);
  lambda = lambda / d;
  return NO_VANISHED_PIVOT;
}

int iterate_lowest_mode(const Problem& problem, double& lambda, Vector& x) {
  static IterationScratch scratch;
  const int vanished = run_passes(problem.n, problem.K, problem.M, lambda, x, scratch);
  if (vanished == NO_VANISHED_PIVOT) lambda = lambda + problem.shift;
  return vanished;
}

}  // namespace lowmode
