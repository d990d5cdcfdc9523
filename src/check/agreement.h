// The check's agreement rule: when a listing is a mode of the pencil to
// every printed digit.
#pragma once

#include "check/exact_reference.h"
#include "check/solve_stage.h"

namespace lowmode::check {

// A mode-shape component agrees when it prints alike, or lies within this
// share of the largest reference component.
inline constexpr double SHAPE_TOLERANCE = 5e-6;

// How a listing compares with mode(s) `r` of the reference.
struct Comparison {
  bool lambda = false, omega = false, fn = false, shape = false;
  bool by_angle = false;     // judged by the angle to a repeated eigenvalue's eigenspace
  double shape_error = 0.0;  // largest |x - z| over max |z|, or the sine of the angle
  int worst = 0;             // the component of the largest difference
  double worst_reference = 0.0;
  double reference = 0.0;  // the reference eigenvalue
  bool agrees() const { return lambda && omega && fn && shape; }
};

// lambda, omega and fn agree when their texts as lowmode prints them agree
// (check/printed.h); the mode shape when each component does, the reference
// given the listing's sign, or, for a repeated eigenvalue, when it lies
// within SHAPE_TOLERANCE (the sine of the angle) of the eigenspace.
Comparison compare(ExactReference& reference, const Range& r, double lambda, const Vector& x);

// Whether `listing` is mode(s) `r`, converged to every printed digit.
bool lists_converged(ExactReference& reference, const Range& r, const Listing& listing);

// How much of the eigenspace of `r` the vector x (n entries) holds: the
// M-norm of its M-orthogonal projection onto it over its own M-norm (0 when
// it has none).
double share_in(ExactReference& reference, const Range& r, const double* x);

// Whether the all-ones vector the passes start from holds none of `r` but
// rounding noise (its share, as share_in gives it, is under 1e-8).
bool start_misses(ExactReference& reference, const Range& r);

// ||K x - lambda M x|| / ((||K|| + |lambda| ||M||) ||x||) in infinity norms
// of the pencil as read, in extended precision so that it measures the pair
// and not its own rounding, and cannot overflow.
double relative_residual(const ScaledPencil& p, double lambda, const Vector& x);

}  // namespace lowmode::check
