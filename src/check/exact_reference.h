// lowmode-check's reference: the eigenpairs of the pencil (K, M) exactly as
// read, to the doubles. LAPACK gives the whole spectrum of the scaled pencil
// (check/pencil.h) at once, but its error grows with the spread of the
// eigenvalues and with the condition of M; so each mode the check judges is
// refined on its own (check/refinement.h) and its place confirmed by Sturm
// counts, the inertia of K - tau M, which need no eigenvalue at all. A mode
// LAPACK placed wrongly is found again by bisection on the counts.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/pencil.h"
#include "check/reference.h"
#include "check/refinement.h"
#include "common/problem.h"

namespace lowmode::check {

// Eigenvalues closer than this, relative to their magnitude, count as one
// repeated eigenvalue.
inline constexpr double REPEATED_GAP = 1e-8;

// A run of modes, lo .. hi in ascending order (0-based), that counts as one.
struct Range {
  int lo, hi;
  int size() const { return hi - lo + 1; }
  bool holds(int j) const { return lo <= j && j <= hi; }
};

// A mode of the pencil as read, refined and placed.
struct Mode {
  double value = 0.0;          // lambda; an infinity beyond the range of double
  double bound = 0.0;          // a bound on its error
  std::vector<double> vector;  // the mode shape, x' M x = 1
  std::vector<double> scaled;  // the same for the scaled pencil
  double scaled_value = 0.0;
  double scaled_bound = 0.0;
  // Whether the eigenvalue cannot be told from `tau`: tau lies within its
  // error bound.
  bool indistinct_from(double tau) const;
};

class ExactReference {
 public:
  // Of `problem`'s K and M, every entry finite.
  explicit ExactReference(const Problem& problem);

  // Why the reference cannot be established (a LAPACK call failed, or the
  // counts and the refinement disagree); empty while it stands.
  const std::string& failure() const { return failure_; }
  bool failed() const { return !failure_.empty(); }

  const ScaledPencil& pencil() const { return pencil_; }
  int n() const { return pencil_.n(); }

  // The kind of M, its lowest eigenvalue and whether K holds the freedoms
  // without mass: the modes have an order only when M is positive
  // semi-definite and K is positive definite on M's null space.
  MassKind mass_kind() const { return mass_kind_; }
  double lowest_mass() const { return lowest_mass_; }
  int massless() const { return massless_; }
  bool ordered() const { return ordered_; }

  // The number of finite and of infinite eigenvalues (freedoms without mass).
  int finite() const { return static_cast<int>(approximate_.size()); }
  int infinite() const { return infinite_; }

  // Mode j, refined and confirmed; nullptr when that fails (failure() says
  // why). Each call for the same j returns the same mode.
  const Mode* mode(int j);
  // Modes 0 .. count - 1 at once, placed by one count between each two
  // (modes the counts cannot place so are taken one at a time); false on a
  // failure.
  bool refine_all(int count);
  // Whether mode j has been refined and placed.
  bool refined(int j) const { return modes_[j].has_value(); }
  // Its eigenvalue: refined when mode(j) has been asked for, else LAPACK's.
  double value(int j) const;
  // The mode nearest `lambda` (-1 on a failure).
  int nearest(double lambda);
  // The modes whose eigenvalues are repeated with mode j's.
  Range cluster(int j);
  // The number of eigenvalues below tau, from the inertia of K - tau M
  // (-1 on a failure).
  int count_below(double tau);
  // The same for the scaled pencil, where no eigenvalue is beyond range.
  int scaled_count(double tau);

 private:
  bool confirm(int j);
  bool locate(int j);
  bool counts_around(const RefinedPair& pair, int& lo, int& hi);
  void keep_cluster(int lo, int hi, double theta);
  void keep(int j, const RefinedPair& pair);
  double scaled_gap(int j) const;

  ScaledPencil pencil_;
  std::string failure_;
  MassKind mass_kind_ = MassKind::positive_definite;
  double lowest_mass_ = 0.0, scaled_mass_floor_ = 0.0;
  int massless_ = 0;
  bool ordered_ = true;
  int infinite_ = 0;
  std::vector<double> approximate_;            // LAPACK's scaled eigenvalues, ascending
  std::vector<std::vector<double>> starts_;    // and its scaled eigenvectors (empty
                                               // where it gave none)
  std::vector<std::optional<Mode>> modes_;
  std::vector<bool> isolated_;    // the counts place mode j alone, apart from any other
  std::map<double, int> counts_;  // the Sturm counts taken, by scaled tau
};

}  // namespace lowmode::check
