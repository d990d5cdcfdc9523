#include "check/solve_stage.h"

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

std::unique_ptr<Problem> copy_of(const Problem& problem) {
  auto copy = std::make_unique<Problem>(problem);
  copy->report = nullptr;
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

Listing solve_as_lowmode(const Problem& problem) { return solve(*copy_of(problem)); }

Listing solve_with_shift(const Problem& problem, double sigma) {
  auto copy = copy_of(problem);
  copy->shift_choice = 2;
  copy->shift = sigma;
  return solve(*copy);
}

Listing solve_rescaled(const Problem& problem, double factor) {
  auto copy = copy_of(problem);
  for (int i = 0; i < copy->n; ++i) {
    for (int j = 0; j < copy->n; ++j) {
      copy->K[i][j] = copy->K[i][j] * factor;
      copy->M[i][j] = copy->M[i][j] * factor;
    }
  }
  return solve(*copy);
}

}  // namespace lowmode::check
