// The first modes of a pencil, each with the shift that makes lowmode list
// it converged (tried with lowmode's own solve stage) and, for a direction
// r (a ground motion or a load pattern), how much of r' M r it carries.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/exact_reference.h"
#include "check/solve_stage.h"
#include "common/problem.h"

namespace lowmode::check {

struct ModeRow {
  int mode = 0;              // from 1
  double lambda = 0.0;       // the exact eigenvalue
  bool real = true;          // lambda >= 0: omega, fn and the period are real
  double omega = 0.0, fn = 0.0, period = 0.0;
  bool rigid = false;        // a rigid-body mode: lambda cannot be told from 0
  bool this_run = false;     // the run's own answers list it converged
  std::optional<std::string> shift;  // the answer to type for the shift
  std::string note;          // why there is no shift, or what a shared one lists
  int group_lo = 0, group_hi = 0;  // the modes (from 1) of its repeated eigenvalue
  // With a direction: Gamma = phi' M r, phi mass-normalised with its
  // largest component positive; Gamma^2; its share of r' M r; the running
  // sum of shares. For a repeated eigenvalue the group's effective mass
  // stands on its first row (its Gamma is that of the basis chosen).
  double participation = 0.0, effective_mass = 0.0, share = 0.0, cumulative = 0.0;
};

struct ModesTable {
  bool ordered = true;    // false: M indefinite or K not definite where M has no mass
  std::string disorder;   // why the modes have no order
  int finite = 0, infinite = 0;
  int asked = 0;          // the count asked for, -1 for all
  std::string note;       // a count beyond the finite modes
  std::vector<ModeRow> rows;
  // With a direction.
  bool direction = false;
  double total = 0.0;         // r' M r
  bool shares = true;         // false when r' M r = 0
  int modes_for_90 = 0;       // how many modes reach 90% of r' M r (0: none do)
  std::string cannot;         // not empty: the reference failed on the way
};

// The `count` lowest finite modes (all for -1) of `problem`'s pencil, with
// `listing` the run's own listing and `listed` its mode (0-based, -1 for
// none), and `direction` r when given (n entries).
ModesTable plan_modes(ExactReference& reference, const Problem& problem, const Listing& listing, int listed,
                      int count, const std::vector<double>* direction);

}  // namespace lowmode::check
