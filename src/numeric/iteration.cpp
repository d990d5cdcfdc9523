#include "numeric/iteration.h"

#include <cmath>

#include "numeric/dense.h"

namespace lowmode {

namespace {

// s = y' M y from h = M y, with h given in the gathered order of
// transposed_mat_vec (h[position[i]] = (M y)[i]): the sum over ascending i.
double gathered_dot(int n, const Vector& h, const int* position, const Vector& y) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum = h[position[i]] * y[i] + sum;
  return sum;
}

}  // namespace

int run_passes(int n, const Matrix& K, const Matrix& M, double& lambda, Vector& b, IterationScratch& scratch) {
  // K is the same in every pass, and so is its elimination: it runs once.
  copy_matrix(n, scratch.U, K);
  const Elimination& elimination = scratch.elimination;
  const int vanished = eliminate(n, scratch.U, scratch.elimination);
  if (vanished != NO_VANISHED_PIVOT) return vanished;

  // M's rows in the order the replay takes the right-hand side M x, laid out
  // so that neighbouring entries of a product with M are neighbouring lanes.
  const Matrix& G = scratch.gathered_M;
  gather_transposed(n, scratch.gathered_M, M, elimination.source);
  for (int p = 0; p < n; ++p) scratch.position[elimination.source[p]] = p;

  Vector& x = scratch.x;
  Vector& h = scratch.h;
  for (int i = 0; i < n; ++i) x[i] = 1.0;
  for (int pass = 0; pass < ITERATION_COUNT; ++pass) {
    // b = y, the solution of K y = M x.
    substitute_product(n, scratch.U, elimination, G, x, b);

    // Mass-normalise: s = sqrt(y' M y), b = x = y / s.
    transposed_mat_vec(n, h, G, b);
    const double s = std::sqrt(gathered_dot(n, h, scratch.position, b));
    for (int i = 0; i < n; ++i) {
      b[i] = b[i] / s;
      x[i] = b[i];
    }
  }

  // The Rayleigh quotient (b' K b) / (b' M b) of the last iterate. A pass's
  // quotient is never used by the next, so only the last one is formed.
  mat_vec(n, h, K, b);
  dot_product(n, lambda, h, b);
  transposed_mat_vec(n, h, G, b);
  lambda = lambda / gathered_dot(n, h, scratch.position, b);
  return NO_VANISHED_PIVOT;
}

int iterate_lowest_mode(const Problem& problem, double& lambda, Vector& x) {
  static IterationScratch scratch;
  const int vanished = run_passes(problem.n, problem.K, problem.M, lambda, x, scratch);
  if (vanished == NO_VANISHED_PIVOT) lambda = lambda + problem.shift;
  return vanished;
}

}  // namespace lowmode
