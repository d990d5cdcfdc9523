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

int run_passes(int n, const Matrix& K, const Matrix& M, double& lambda, Vector& mode, IterationScratch& scratch) {
  // K is the same in every pass, and so is its elimination: it runs once.
  copy_matrix(n, scratch.U, K);
  const Elimination& elimination = scratch.elimination;
  const int vanished = eliminate(n, scratch.U, scratch.elimination);
  if (vanished != NO_VANISHED_PIVOT) return vanished;

  // M's rows in the order the replay takes the right-hand side M x, laid out
  // so that neighbouring entries of a product with M are neighbouring lanes.
  const Matrix& G = scratch.gathered_M;
  gather_transposed(n, scratch.gathered_M, M, elimination.original_row);
  for (int p = 0; p < n; ++p) scratch.position[elimination.original_row[p]] = p;

  Vector& x = scratch.x;
  Vector& h = scratch.h;
  for (int i = 0; i < n; ++i) x[i] = 1.0;
  for (int pass = 0; pass < ITERATION_COUNT; ++pass) {
    // mode = y, the solution of K y = M x.
    substitute_product(n, scratch.U, elimination, G, x, mode);

    // Mass-normalise: s = sqrt(y' M y), mode = x = y / s.
    transposed_mat_vec(n, h, G, mode);
    const double s = std::sqrt(gathered_dot(n, h, scratch.position, mode));
    for (int i = 0; i < n; ++i) {
      mode[i] = mode[i] / s;
      x[i] = mode[i];
    }
  }

  // The Rayleigh quotient (mode' K mode) / (mode' M mode) of the last
  // iterate. A pass's quotient is never used by the next, so only the last
  // one is formed.
  mat_vec(n, h, K, mode);
  dot_product(n, lambda, h, mode);
  transposed_mat_vec(n, h, G, mode);
  lambda = lambda / gathered_dot(n, h, scratch.position, mode);
  return NO_VANISHED_PIVOT;
}

int iterate_lowest_mode(const Problem& problem, double& lambda, Vector& mode) {
  static IterationScratch scratch;
  const int vanished = run_passes(problem.n, problem.K, problem.M, lambda, mode, scratch);
  if (vanished == NO_VANISHED_PIVOT) lambda = lambda + problem.shift;
  return vanished;
}

}  // namespace lowmode
