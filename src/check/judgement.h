// The judgement of a listing against the modes of its pencil: which mode it
// is, whether forty passes converged to it, its residual, whether a shift
// found the mode nearest it, whether it is a rigid-body mode, and why a run
// stopped or listed non-finite values; with a tried shift or change of units
// as the way out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/exact_reference.h"
#include "check/solve_stage.h"
#include "common/problem.h"

namespace lowmode::check {

struct Judgement {
  std::vector<std::string> checks;   // one line per check, in order
  std::vector<std::string> reasons;  // why the listing is not the mode asked for
                                     // to every printed digit; empty when it is
  std::string summary;               // the verdict: what the listing is
  std::string advice;                // the verdict: what to do next (may be empty)
  std::string cannot_judge;          // not empty: the reference could not be
                                     // established, and the judgement stopped
  int mode = -1;                     // the listing's mode (0-based), -1 for none
};

// The first entry of the upper triangles, M's before K's in each place,
// that is not finite ("K 2 3", rows and columns from 1), if any: with one,
// there is no pencil to build a reference of.
std::optional<std::string> infinite_entry(const Problem& problem);

// Judges `listing`, what lowmode's solve stage gave for `problem` (as read,
// K not shifted), against `reference`, the exact eigenpairs of its pencil.
// `reference` is null when an entry of K or M is not finite.
Judgement judge_listing(const Problem& problem, const Listing& listing, ExactReference* reference);

}  // namespace lowmode::check
