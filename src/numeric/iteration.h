// Inverse iteration for the lowest (or, after a shift, the nearest) mode.
#pragma once

#include "common/problem.h"
#include "numeric/solver.h"

namespace lowmode {

// Number of passes; there is no convergence test and no early exit.
inline constexpr int ITERATION_COUNT = 40;

// Storage the passes work in: the iterate, a product, the eliminated K and
// its record, and M's rows in the order of K's eliminated rows, transposed
// (see gather_transposed). At full capacity it is about 240 KB, too large
// for the stack.
struct IterationScratch {
  Vector x, h;
  Matrix U;
  Elimination elimination;
  Matrix gathered_M;
  int position[MAX_DIM];  // position[i]: where row i of M stands in gathered_M
};

// Runs the ITERATION_COUNT passes on the pencil (K, M) from the all-ones
// start. Each pass solves K y = M x, mass-normalises y into the next
// iterate, and the Rayleigh quotient of the last one is the eigenvalue.
//   n        problem size
//   K, M     the (possibly shifted) stiffness and the mass matrix; only read.
//            Each product takes the rows of its matrix as they are stored
//            (M x and M y row by row, K y row by row), so neither matrix need
//            be symmetric: a non-symmetric M gives the products of M, not of
//            its transpose
//   lambda   on return, (mode' K mode) / (mode' M mode) (the shift not added
//            back)
//   mode     on return, the mass-normalised eigenvector: the last iterate
//   scratch  work storage, overwritten
// Returns NO_VANISHED_PIVOT, or the column whose pivot vanished when K was
// eliminated; then no pass has run and lambda and mode are unchanged.
[[nodiscard]] int run_passes(int n, const Matrix& K, const Matrix& M, double& lambda, Vector& mode,
                             IterationScratch& scratch);

// The solve stage of a run: the passes on the problem's pencil, in storage
// of its own, with the shift added back to the eigenvalue. Returns what
// run_passes returns.
[[nodiscard]] int iterate_lowest_mode(const Problem& problem, double& lambda, Vector& mode);

}  // namespace lowmode
