#include "check/solve_stage.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "numeric/dense.h"
#include "numeric/iteration.h"

namespace lowmode::check {
namespace {

// The stage itself on a copy the caller may change.
Listing solve(Problem& copy) {
  if (copy.shift_choice == 2) apply_shift(copy);
  Listing listing;
  listing.vanished = iterate_lowest_mode(copy, listing.lambda, listing.x);
  return listing;
}

// A copy of `problem` to solve on. The shift planner tries a shift for each
// mode it lists, so the copy is one scratch problem reused: rows 0 .. n - 1
// of K and M (whole, padding included) are copied, and the rest stays as
// zero as a fresh problem's, cleared again whenever n changes.
Problem& copy_of(const Problem& problem) {
  static std::unique_ptr<Problem> scratch;
  static long scratch_n = -1;
  if (!scratch || scratch_n != problem.n) {
    scratch = std::make_unique<Problem>();
    scratch_n = problem.n;
  }
  const int n = static_cast<int>(problem.n);
  Problem& copy = *scratch;
  for (int i = 0; i < n; ++i) {
    std::copy_n(problem.K[i], MAX_DIM, copy.K[i]);
    std::copy_n(problem.M[i], MAX_DIM, copy.M[i]);
  }
  copy.n = problem.n;
  copy.shift_choice = problem.shift_choice;
  copy.shift = problem.shift;
  copy.report = nullptr;
  return copy;
}

}  // namespace

bool Listing::finite(int n) const {
  if (stopped() || !std::isfinite(lambda)) return false;
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(x[i])) return false;
  }
  return true;
}

Listing solve_as_lowmode(const Problem& problem) { return solve(copy_of(problem)); }

Listing solve_with_shift(const Problem& problem, double sigma) {
  Problem& copy = copy_of(problem);
  copy.shift_choice = 2;
  copy.shift = sigma;
  return solve(copy);
}

Listing solve_rescaled(const Problem& problem, double factor) {
  Problem& copy = copy_of(problem);
  for (int i = 0; i < copy.n; ++i) {
    for (int j = 0; j < copy.n; ++j) {
      copy.K[i][j] = copy.K[i][j] * factor;
      copy.M[i][j] = copy.M[i][j] * factor;
    }
  }
  return solve(copy);
}

}  // namespace lowmode::check
