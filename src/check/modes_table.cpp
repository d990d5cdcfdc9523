/*
 * Builds the modes table for a pencil. It stops early, with no rows, when the reference has failed
 * or its modes have no order. Otherwise it refines the modes it will show and walks them one
 * cluster of indistinct eigenvalues at a time. For each cluster it decides once whether the modes
 * are rigid-body, listed converged by this run, or reachable by a planned shift, and gives that
 * verdict to every row of the cluster. When a direction is given, each row also gets its
 * participation and mass share. The reference can fail part-way, and the failure is recorded in
 * `cannot`.
 */
#include "check/modes_table.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "check/agreement.h"
#include "check/shift_plan.h"
#include "platform/format.h"

namespace lowmode::check {
namespace {

// The share of r' M r the modes listed must reach.
constexpr double MASS_TARGET = 0.9;

// a' M b for the pencil as read, in extended precision, which cannot
// overflow where M's entries approach the largest double.
long double m_product(const ScaledPencil& p, const std::vector<double>& a, const std::vector<double>& b) {
  // The inner loop forms the sum over i of M(i,j) a(i), and each column is weighted by b(j), so
  // the result is a' M b.
  long double sum = 0.0L;
  for (int j = 0; j < p.n(); ++j) {
    long double column = 0.0L;
    for (int i = 0; i < p.n(); ++i) column += static_cast<long double>(p.M()[dense_at(p.n(), i, j)]) * a[i];
    sum += column * b[j];
  }
  return sum;
}

// phi with its largest-magnitude component positive (the first such on a
// tie).
std::vector<double> signed_shape(const std::vector<double>& phi) {
  // The test is strictly greater, so a tie keeps the earlier index. For example, (0.3, -0.5, 0.5)
  // picks index 1 and flips to (-0.3, 0.5, -0.5).
  std::size_t largest = 0;
  for (std::size_t i = 1; i < phi.size(); ++i) {
    if (std::fabs(phi[i]) > std::fabs(phi[largest])) largest = i;
  }
  std::vector<double> out = phi;
  if (out[largest] < 0.0) {
    for (double& v : out) v = -v;
  }
  return out;
}

// Why no shift lists mode(s) r converged.
std::string no_shift_note(ExactReference& reference, const Range& r) {
  // The longer note is chosen only when start_misses reports that the cluster is missed by the
  // start.
  if (start_misses(reference, r)) {
    return "no shift tried lists it converged: the all-ones start holds none of it";
  }
  return "no shift tried lists it converged";
}

}  // namespace

ModesTable plan_modes(ExactReference& reference, const Problem& problem, const Listing& listing, int listed,
                      int count, const std::vector<double>* direction) {
  ModesTable t;
  t.asked = count;
  t.direction = direction != nullptr;
  if (reference.failed()) {
    t.cannot = reference.failure();
    return t;
  }
  if (!reference.ordered()) {
    t.ordered = false;
    t.disorder = reference.mass_kind() == MassKind::indefinite
                     ? "M is indefinite"
                     : "K is not positive definite where M has no mass";
    return t;
  }
  t.finite = reference.finite();
  t.infinite = reference.infinite();
  // A count of -1 means all finite modes. A count of 8 with 5 finite modes shows 5 rows and sets
  // the note. A count of 3 shows 3 rows.
  const int shown = count < 0 ? t.finite : std::min(count, t.finite);
  if (count > t.finite) {
    t.note = format<"%d modes were asked for, but the pencil has %d finite modes: all of them are listed">(count,
                                                                                                            t.finite);
  }
  // The modes to be shown are refined before any are read. If this fails, the table is returned
  // with no rows.
  if (!reference.refine_all(shown)) {
    t.cannot = reference.failure();
    return t;
  }

  const ScaledPencil& p = reference.pencil();
  long double total = 0.0L;
  // Without a direction, total stays 0 and shares is false, but neither is used, because
  // `direction` is also false.
  if (direction) total = m_product(p, *direction, *direction);
  t.total = static_cast<double>(total);
  t.shares = total > 0.0L;

  double cumulative = 0.0;
  // j advances past the whole cluster at 180, not by one.
  for (int j = 0; j < shown;) {
    const Range r = reference.cluster(j);
    if (reference.failed()) break;
    // The group's shift, once: none for a rigid-body mode; "this run" where
    // the run's own listing is it, converged.
    const Mode& first = *reference.mode(r.lo);
    const bool rigid = first.indistinct_from(0.0);
    // A rigid cluster is never given a shift or marked as this run.
    const bool this_run = !rigid && r.holds(listed) && lists_converged(reference, r, listing);
    std::optional<std::string> shift;
    std::string note;
    if (rigid) {
      note = "rigid-body";
    } else if (!this_run) {
      const std::optional<PlannedShift> planned = plan_shift(reference, problem, r);
      if (planned) {
        shift = planned->text;
        if (r.size() > 1) note = "a repeated eigenvalue: the shift lists some vector of its eigenspace";
      } else {
        note = no_shift_note(reference, r);
      }
    } else if (r.size() > 1) {
      note = "a repeated eigenvalue: the run lists some vector of its eigenspace";
    }

    double group_mass = 0.0;
    std::vector<double> gammas;
    // Gamma is computed for every member of the cluster, even members beyond `shown`, so the
    // group's effective mass is whole even when the table cuts the group short.
    for (int k = r.lo; k <= r.hi; ++k) {
      const Mode& mode = *reference.mode(k);
      double gamma = 0.0;
      // The sign is fixed first, so Gamma does not depend on the sign of the eigenvector the
      // reference returned.
      if (direction) gamma = static_cast<double>(m_product(p, signed_shape(mode.vector), *direction));
      gammas.push_back(gamma);
      group_mass += gamma * gamma;
    }
    for (int k = r.lo; k <= r.hi && k < shown; ++k) {
      const Mode& mode = *reference.mode(k);
      ModeRow row;
      row.mode = k + 1;
      row.lambda = mode.value;
      // When lambda is negative, omega, fn and period stay 0 and are printed as a dash. For
      // example, lambda = 400 gives omega 20, fn about 3.183 Hz and a period of about 0.3142 s.
      row.real = mode.value >= 0.0;
      if (row.real) {
        row.omega = std::sqrt(mode.value);
        row.fn = row.omega / (2.0 * std::numbers::pi);
        row.period = 1.0 / row.fn;
      }
      row.rigid = rigid;
      row.this_run = this_run;
      row.shift = shift;
      row.note = note;
      row.group_lo = r.lo + 1;
      row.group_hi = r.hi + 1;
      if (direction) {
        row.participation = gammas[k - r.lo];
        // The group's mass is put only on its first row, so cumulative adds it once.
        row.effective_mass = k == r.lo ? group_mass : 0.0;
        row.share = t.shares ? row.effective_mass / t.total : 0.0;
        cumulative += row.share;
        row.cumulative = cumulative;
        // modes_for_90 is set once and counts the whole cluster. With single-mode groups and
        // shares 0.6, 0.25 and 0.1, the cumulative values are 0.6, 0.85 and 0.95, so modes_for_90
        // is 3.
        if (t.shares && t.modes_for_90 == 0 && cumulative >= MASS_TARGET) t.modes_for_90 = r.hi + 1;
      }
      t.rows.push_back(std::move(row));
    }
    j = r.hi + 1;
  }
  if (reference.failed()) t.cannot = reference.failure();
  return t;
}

}  // namespace lowmode::check
