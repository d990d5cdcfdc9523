// The refinement of an eigenpair of the scaled pencil (K~, M~) to the exact
// eigenpair of the data: inverse iteration, then Rayleigh-quotient
// iteration, each step solving with K~ - theta M~ factored by Gaussian
// elimination with partial pivoting (as lowmode solves, and without
// factoring M~), with the Rayleigh quotient and the residual in twice the
// working precision (check/compensated.h). Each refined eigenvalue comes
// with a bound on its error, so that a caller can tell when an eigenvalue
// cannot be told from another value, 0 or a shift.
#pragma once

#include <vector>

#include "check/pencil.h"

namespace lowmode::check {

struct RefinedPair {
  double value = 0.0;  // the scaled eigenvalue: y' K~ y / y' M~ y
  // A bound on |value - the nearest eigenvalue|: what the residual allows
  // (the square of its M~^-1 norm over the gap to the other eigenvalues),
  // plus the first-order change that moving every entry of K~ and M~ by its
  // last bit would bring. An eigenvalue within this of 0 cannot be told
  // from 0 with the data as given.
  double bound = 0.0;
  double residual_bound = 0.0;  // the first part of the bound alone
  double reach = 0.0;           // the residual's M~^-1 norm (its estimate where M is singular):
                                // over the gap, it bounds the sine of the vector's angle to
                                // the eigenvector
  std::vector<double> vector;  // y, with y' M~ y = 1
  bool converged = false;      // the vector settled within the steps allowed
  // Whether the pair is an eigenpair rather than a mixture: the vector
  // settled, and the bound from the residual is no more than a relative
  // 1e-6 beyond what the data's last bits leave open. (The bound is
  // pessimistic where M has tiny masses; the error itself is far smaller.)
  bool exact() const;
};

// Refines a start (theta, start) towards the eigenpair nearest it, keeping
// theta within [low, high] (each may be infinite). `mass_floor` is the lowest
// eigenvalue of M~ (positive when M is definite, else 0) and `gap` the
// distance to the nearest other eigenvalue (or infinity), both scaled; they
// only set the error bound.
RefinedPair refine_pair(const ScaledPencil& p, double theta, std::vector<double> start, double low, double high,
                        double mass_floor, double gap);

// The pair of `vector` (of n entries, y' M~ y = 1) and its Rayleigh
// quotient, as it stands, with its bound.
RefinedPair pair_as_given(const ScaledPencil& p, std::vector<double> vector, double mass_floor, double gap);

// Refines the eigenvectors of a repeated eigenvalue near theta together,
// from `starts` (each of n entries), keeping them M~-orthonormal; each
// returned pair carries its own Rayleigh quotient and bound.
std::vector<RefinedPair> refine_cluster(const ScaledPencil& p, double theta,
                                        const std::vector<std::vector<double>>& starts, double mass_floor, double gap);

// y' A z for an n x n Dense A in twice the working precision (plain_form,
// in check/reference.h, is the same in working precision).
double form(int n, const Dense& a, const double* y, const double* z);

// y' M~ z in twice the working precision.
double mass_product(const ScaledPencil& p, const double* y, const double* z);

}  // namespace lowmode::check
