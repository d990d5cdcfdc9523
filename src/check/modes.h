// The checks of a listing against the modes of its pencil: which mode it
// is, whether forty passes converged to it, its residual, whether a shift
// found the mode nearest it, and why a run stopped or listed non-finite
// values; with a verified shift or change of units as the way out.
#pragma once

#include <string>
#include <vector>

#include "check/reference.h"
#include "check/solve_stage.h"
#include "common/problem.h"

namespace lowmode::check {

struct Judgement {
  std::vector<std::string> checks;   // one line per check, in order
  std::vector<std::string> reasons;  // why the listing is not the mode asked for
                                     // to every printed digit; empty when it is
  std::string summary;               // the verdict: what the listing is
  std::string advice;                // the verdict: what to do next (may be empty)
  LapackStatus lapack;               // not ok: a LAPACK call failed, and the
                                     // judgement stopped there
};

// Judges `listing`, what lowmode's solve stage gave for `problem` (as read,
// K not shifted), against the reference eigenpairs of (K, M).
Judgement judge_listing(const Problem& problem, const Listing& listing);

}  // namespace lowmode::check
