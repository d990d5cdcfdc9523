// lowmode's shift and solve stage, run on a copy of a problem.
#pragma once

#include "common/problem.h"
#include "numeric/solver.h"

namespace lowmode::check {

// What the solve stage gives: the listed eigenvalue and eigenvector, or the
// column whose pivot vanished.
struct Listing {
  int vanished = NO_VANISHED_PIVOT;
  double lambda = 0.0;  // with the shift added back
  Vector x{};
  bool stopped() const { return vanished != NO_VANISHED_PIVOT; }
  // Whether lambda and the first n components are finite (omega and fn are
  // not when lambda is negative).
  bool finite(int n) const;
};

// Does what lowmode does after the dialogue: K - sigma M when the shift
// choice is 2, then the passes, with sigma added back. `problem` is left as
// it is.
Listing solve_as_lowmode(const Problem& problem);

// The same with the shift choice 2 and `sigma` in place of the problem's.
Listing solve_with_shift(const Problem& problem, double sigma);

// The same with K and M both multiplied by `factor` (a change of units that
// keeps the eigenvalues).
Listing solve_rescaled(const Problem& problem, double factor);

}  // namespace lowmode::check
