// Ways to make lowmode list a chosen mode converged, each tried with
// lowmode's own reading and solve stage before it is offered: a shift, or a
// change of units when the elimination's absolute thresholds are in the way.
#pragma once

#include <optional>
#include <string>

#include "check/exact_reference.h"
#include "check/solve_stage.h"
#include "common/problem.h"

namespace lowmode::check {

struct PlannedShift {
  std::string text;  // the answer to type, the shortest decimal found to work
  double sigma = 0.0;  // that text as lowmode reads it
  Listing tried;       // what lowmode then lists
};

// The shortest decimal shift that makes lowmode list mode(s) `r` converged
// to every printed digit: candidates of one significant digit first, then
// two, and so on, each rounded from the mode's eigenvalue or from points
// between it and its neighbours, and each tried.
std::optional<PlannedShift> plan_shift(ExactReference& reference, const Problem& problem, const Range& r);

// "answer the shift question with 2, then 217 (tried: lowmode then lists
// lambda 229.09, converged)".
std::string shift_advice(const PlannedShift& shift);

// The range of the entries of K - sigma M in magnitude: the largest, and
// the smallest that is not zero (0 when all are).
struct EntryRange {
  double largest = 0.0, smallest = 0.0;
};
EntryRange shifted_entries(const ScaledPencil& p, double sigma);

// What the elimination's absolute thresholds do to these entries.
std::string thresholds_text(const EntryRange& entries);

// A change of units that makes lowmode list mode(s) `r` converged: K and M
// both multiplied by a power of ten (which keeps every eigenvalue), one that
// lifts the smallest entry of K - sigma M to 1 or, failing that, the
// largest; tried, and worded as advice.
std::optional<std::string> verified_rescaling(ExactReference& reference, const Problem& problem, const Range& r,
                                              const EntryRange& entries);

}  // namespace lowmode::check
