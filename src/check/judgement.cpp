#include "check/judgement.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "check/agreement.h"
#include "check/shift_plan.h"
#include "check/wording.h"
#include "front/report.h"
#include "platform/format.h"

namespace lowmode::check {
namespace {

// Forty passes that shrink the next mode by this much should have converged
// to every printed digit.
constexpr double SHOULD_CONVERGE = 1e-12;

// What the judgement works with: the reference, the problem as read and the
// run's shift.
struct Context {
  ExactReference& reference;
  const Problem& problem;
  bool shifted;
  double sigma;  // 0 without a shift
  Judgement& out;
  // Whether the reference has failed, recording why; judge_listing records
  // a failure met anywhere else.
  bool failed() {
    if (reference.failed()) out.cannot_judge = reference.failure();
    return !out.cannot_judge.empty();
  }
};

std::string residual_line(double residual) {
  return format<
      "residual: %.3e (||K x - lambda M x|| / ((||K|| + |lambda| ||M||) ||x||) in infinity norms, K "
      "unshifted)">(residual);
}

// K and M are the same read backwards (freedom i as n - 1 - i), and mode
// `r` (a single one) changes sign under that reflection.
bool antisymmetric_in_mirror_model(ExactReference& reference, const Range& r) {
  if (r.size() != 1) return false;
  const ScaledPencil& p = reference.pencil();
  const int n = p.n();
  const auto mirrored = [n](const Dense& a) {
    double norm = 0.0;
    for (double v : a) norm = std::max(norm, std::fabs(v));
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (std::fabs(a[dense_at(n, i, j)] - a[dense_at(n, n - 1 - i, n - 1 - j)]) > 1e-12 * n * norm) {
          return false;
        }
      }
    }
    return true;
  };
  const Mode* mode = reference.mode(r.lo);
  if (!mode || !mirrored(p.scaled_K()) || !mirrored(p.scaled_M())) return false;
  const std::vector<double>& z = mode->scaled;
  double largest = 0.0;
  for (int i = 0; i < n; ++i) largest = std::max(largest, std::fabs(z[i]));
  for (int i = 0; i < n; ++i) {
    if (std::fabs(z[i] + z[n - 1 - i]) > 1e-8 * largest) return false;
  }
  return true;
}

// What differs, for a listing that does not agree with mode(s) `r`.
std::string differences(const Comparison& c, const Range& r, const Listing& listing) {
  std::vector<std::string> parts;
  const EigenvalueBlock listed = eigenvalue_block(listing.lambda);
  const EigenvalueBlock reference = eigenvalue_block(c.reference);
  if (!c.lambda) {
    parts.push_back(
        "lambda lists " + listed_text(listed.lambda) + " where " + modes_text(r) + " has " +
        exact_text(reference.lambda) +
        format<" (a relative difference of %.2g)">(std::fabs(listing.lambda - c.reference) / std::fabs(c.reference)));
  } else if (!c.omega || !c.fn) {
    parts.push_back("omega and fn list " + listed_text(listed.omega) + " and " + listed_text(listed.fn) + " where " +
                    modes_text(r) + " has " + exact_text(reference.omega) + " and " + exact_text(reference.fn));
  }
  if (!c.shape && c.by_angle) {
    parts.push_back(
        format<"the mode shape lies at an angle of %.2g (its sine) to the eigenspace of ">(c.shape_error) +
        modes_text(r));
  } else if (!c.shape) {
    parts.push_back(format<"the mode shape is off by up to %.2g of its largest component (component %d lists %.5e "
                           "where ">(c.shape_error, c.worst, listing.x[c.worst]) +
                    modes_text(r) + format<" has %.5e)">(c.worst_reference));
  }
  std::string text;
  for (std::size_t k = 0; k < parts.size(); ++k) text += (k == 0 ? "" : "; ") + parts[k];
  return text;
}

// (lambda1 - sigma)/(lambda2 - sigma), the rate at which the passes draw the
// iterate to the eigenvalue nearest sigma and away from the next nearest;
// NaN when there is no other eigenvalue.
double convergence_ratio(Context& c) {
  ExactReference& ref = c.reference;
  const int k = ref.nearest(c.sigma);
  if (k < 0) return NAN;
  const Range first = ref.cluster(k);
  int second = -1;
  for (int j : {first.lo - 1, first.hi + 1}) {
    if (j < 0 || j >= ref.finite() || !ref.mode(j)) continue;
    if (second < 0 || std::fabs(ref.value(j) - c.sigma) < std::fabs(ref.value(second) - c.sigma)) second = j;
  }
  if (second < 0) return NAN;
  return (ref.value(first.lo) - c.sigma) / (ref.value(second) - c.sigma);
}

std::string ratio_text(double ratio) {
  if (std::isnan(ratio)) return {};
  return format<
      "the ratio (lambda1 - sigma)/(lambda2 - sigma) = %.4g limits forty passes: they shrink the share of "
      "the next mode by %.2g only">(ratio, std::pow(std::fabs(ratio), 40.0));
}

// The first mode that is not a rigid-body mode (-1 when every mode is one).
int first_elastic(ExactReference& reference) {
  for (int j = 0; j < reference.finite(); ++j) {
    const Mode* mode = reference.mode(j);
    if (!mode) return -1;
    if (!mode->indistinct_from(0.0)) return j;
  }
  return -1;
}

// "the first elastic mode is mode 2 (lambda 292.89, fn 2.7238 Hz): answer
// the shift question with 2, then 300 (tried: ...); or add the supports that
// hold it".
std::string elastic_advice(Context& c) {
  const int j = first_elastic(c.reference);
  if (j < 0) return "add the supports that hold it";
  const Range r = c.reference.cluster(j);
  std::string text = "the first elastic mode is " + modes_text(r) + " (" + lambda_fn_text(c.reference.value(j)) + ")";
  const std::optional<PlannedShift> shift = plan_shift(c.reference, c.problem, r);
  if (shift) return text + ": " + shift_advice(*shift) + "; or add the supports that hold it";
  return text + "; add the supports that hold it";
}

// A run that stopped at a vanishing pivot or listed non-finite values: why,
// in the user's terms, and the way out.
void explain_stop(Context& c, const Range& target, const Listing& listing) {
  Judgement& out = c.out;
  ExactReference& ref = c.reference;
  const std::string what = listing.stopped() ? format<"lowmode stops (diagonal term  %d %d equals zero)">(
                                                   listing.vanished, listing.vanished)
                                             : std::string("lowmode lists non-finite values");
  const int k = ref.nearest(c.sigma);
  const Mode* mode = ref.mode(k);
  if (!mode || c.failed()) return;
  const bool singular = mode->indistinct_from(c.sigma);
  const bool rigid = mode->indistinct_from(0.0);
  const EntryRange entries = shifted_entries(ref.pencil(), c.sigma);

  if (singular && c.shifted && !rigid) {
    out.reasons.push_back("the shift " + exact_text(c.sigma) + " equals the eigenvalue of mode " +
                          format<"%d">(k + 1) + ", " + exact_text(mode->value) +
                          ", to working precision: K - sigma M is singular, so its elimination meets a zero pivot");
    out.summary = what + ": the shift equals an eigenvalue";
    const auto shift = plan_shift(ref, c.problem, ref.cluster(k));
    out.advice = shift ? "move it: " + shift_advice(*shift) : "move the shift away from " + exact_text(mode->value);
  } else if (singular) {
    out.reasons.push_back(format<"K is singular: lambda = 0 is an eigenvalue (mode %d), a rigid-body mode: the "
                                 "structure can move without deforming, so it is not held">(k + 1));
    out.summary = what + ": K is singular, the structure is not held (a rigid-body mode)";
    out.advice = elastic_advice(c);
  } else {
    out.reasons.push_back("K - sigma M is not singular, but " + thresholds_text(entries) +
                          "; the units need rescaling");
    out.summary = what + ": the entries of K are too small for the elimination's absolute thresholds";
    const auto rescaling = verified_rescaling(ref, c.problem, target, entries);
    out.advice = rescaling ? *rescaling : "choose units that make the entries of K of order 1 or more";
  }
  out.checks.push_back(what + ": " + out.reasons.back());
}

// An entry that is not finite: nothing can be judged with it. Returns
// whether every entry is finite.
bool judge_entries(const Problem& problem, Judgement& out) {
  const std::optional<std::string> entry = infinite_entry(problem);
  if (!entry) return true;
  out.reasons.push_back(*entry + " is infinite: no eigenvalue can be found with it");
  out.checks.push_back(out.reasons.back());
  out.summary = *entry + " is infinite, so nothing can be checked";
  out.advice = "mend it";
  return false;
}

// The modes have an order only when M is positive semi-definite and K is
// positive definite where M has no mass. Returns whether they have one.
bool judge_order(Context& c, const Listing& listing) {
  ExactReference& ref = c.reference;
  Judgement& out = c.out;
  if (ref.ordered()) return true;
  std::string disorder;
  if (ref.mass_kind() == MassKind::indefinite) {
    disorder = "M is indefinite: it has the negative eigenvalue " + exact_text(ref.lowest_mass()) +
               ", which no mass matrix has";
    out.advice = "mend M";
  } else {
    disorder = (ref.massless() == 1 ? std::string("K is not positive definite on the freedom without mass")
                                    : format<"K is not positive definite on the %d freedoms without mass">(
                                          ref.massless())) +
               " (the null space of M): a part without mass is not held";
    out.advice = "hold the freedoms without mass, or give them mass";
  }
  out.reasons.push_back("the modes have no order: " + disorder + "; no mode is the lowest");
  out.checks.push_back(out.reasons.back());
  if (listing.finite(c.problem.n)) {
    out.checks.push_back(residual_line(relative_residual(ref.pencil(), listing.lambda, listing.x)));
  }
  out.summary = "the modes have no order: " + disorder;
  return false;
}

// "mode 2 of 6: the listed lambda ... is nearest to the 2nd lowest
// eigenvalue ...", its place confirmed by the Sturm count just below and
// just above it, halfway to the neighbouring eigenvalues.
void judge_place(Context& c, const Range& found, const Listing& listing) {
  ExactReference& ref = c.reference;
  const int total = ref.finite();
  // Halfway to the neighbouring eigenvalues, on the scaled pencil so that
  // an eigenvalue beyond the range of double still has a place.
  const auto scaled = [&](int j) { return ref.mode(j) ? ref.mode(j)->scaled_value : NAN; };
  const double low = scaled(found.lo), high = scaled(found.hi);
  const double above = found.hi + 1 < total ? 0.5 * (high + scaled(found.hi + 1))
                                            : high + 0.5 * (high != 0.0 ? std::fabs(high)
                                                            : found.lo > 0 ? std::fabs(scaled(found.lo - 1))
                                                                           : 1.0);
  // Below the lowest mode, as far below it as the count above lies above
  // it when it is a rigid-body mode (a count just beside 0 would count the
  // rounding of a singular K), else halfway to 0.
  const double below = found.lo > 0                                  ? 0.5 * (scaled(found.lo - 1) + low)
                       : ref.mode(found.lo)->indistinct_from(0.0) ? low - (above - high)
                       : low != 0.0                                  ? low - 0.5 * std::fabs(low)
                                                                     : low - 1.0;
  const int count_low = ref.scaled_count(below), count_high = ref.scaled_count(above);
  if (c.failed()) return;
  const double below_value = ref.pencil().unscaled_value(below), above_value = ref.pencil().unscaled_value(above);
  const auto point_text = [](double v) {
    return std::isfinite(v) ? exact_text(v)
                            : std::string(v > 0 ? "a point beyond the largest double" : "a point below minus it");
  };

  std::string line =
      modes_text(found) + " " +
      (ref.infinite() == 0 ? format<"of %d">(total)
                           : format<"of %d finite (%d infinite, from freedoms without mass)">(total, ref.infinite())) +
      ": the listed lambda, " + listed_text(listing.lambda) + ", is nearest to the " +
      (found.size() == 1
           ? (found.lo == 0 ? std::string() : ordinal(found.lo + 1) + " ") + "lowest eigenvalue, "
           : "repeated eigenvalue (the " + ordinal(found.lo + 1) + " to " + ordinal(found.hi + 1) + " lowest), ") +
      exact_text(ref.value(found.lo));
  if (count_low == found.lo && count_high == found.hi + 1) {
    line += format<" (Sturm count: %d eigenvalue%s below %s, %d below %s)">(
        count_low, count_low == 1 ? "" : "s", point_text(below_value), count_high, point_text(above_value));
  } else {
    // The modes were placed by counts; counts that now disagree mean the
    // reference cannot be trusted, not that the pencil is odd.
    c.out.cannot_judge = format<"the Sturm counts (%d eigenvalues below %s, %d below %s) disagree with the refined "
                                "eigenvalues">(count_low, point_text(below_value), count_high, point_text(above_value));
  }
  c.out.checks.push_back(line);
}

// Whether the listing agrees with mode(s) `found`, and if not, by how much
// and why. Sets `thresholds` when the elimination's thresholds are to blame.
Comparison judge_convergence(Context& c, const Range& found, const Listing& listing, bool& thresholds) {
  ExactReference& ref = c.reference;
  Judgement& out = c.out;
  const Comparison comparison = compare(ref, found, listing.lambda, listing.x);
  thresholds = false;
  if (comparison.agrees()) {
    out.checks.push_back(
        "converged: lambda, omega, fn and the mode shape agree with " + modes_text(found) + " to every printed digit" +
        (comparison.by_angle
             ? format<" (the mode shape lies at an angle of %.2g to its eigenspace)">(comparison.shape_error)
             : std::string()));
    return comparison;
  }
  const double ratio = convergence_ratio(c);
  const int k = ref.nearest(c.sigma);
  const Range nearest_sigma = k < 0 ? found : ref.cluster(k);
  std::string why = ratio_text(ratio);
  if (nearest_sigma.lo != found.lo) {
    // The passes are drawn away from the listed mode to the one nearest
    // sigma, which the start lacked: rounding noise brings it in.
    if (start_misses(ref, nearest_sigma)) {
      why = "the all-ones start vector holds none of " + modes_text(nearest_sigma) +
            ", which lies nearer sigma: rounding noise brings it in, and each pass multiplies its share by " +
            format<"%.4g">(std::fabs((ref.value(found.lo) - c.sigma) / (ref.value(nearest_sigma.lo) - c.sigma))) +
            ", so it is taking over";
    }
  } else if (start_misses(ref, found)) {
    why = "the all-ones start vector holds none of " + modes_text(found) +
          ": only rounding noise brings it in, and forty passes from so little do not converge";
  } else if (std::pow(std::fabs(ratio), 40.0) < SHOULD_CONVERGE) {
    // The passes should have converged: the elimination's thresholds
    // changed K - sigma M.
    thresholds = true;
    why = format<"at the ratio (lambda1 - sigma)/(lambda2 - sigma) = %.4g forty passes should have converged, but ">(
              ratio) +
          thresholds_text(shifted_entries(ref.pencil(), c.sigma));
  }
  out.checks.push_back("not converged: " + differences(comparison, found, listing) + (why.empty() ? "" : "; " + why));
  return comparison;
}

// Why the passes found mode(s) `found` rather than `target`.
std::string why_another_mode(Context& c, const Range& target, const Range& found) {
  ExactReference& ref = c.reference;
  if (start_misses(ref, target)) {
    const bool antisymmetric = antisymmetric_in_mirror_model(ref, target);
    return "the all-ones start vector holds none of " + modes_text(target) +
           (antisymmetric ? ", an antisymmetric mode of a mirror-symmetric model" : "") +
           ", so the passes find a mode it does hold instead";
  }
  if (std::fabs(ref.value(target.lo) - c.sigma) > std::fabs(ref.value(found.lo) - c.sigma)) {
    return "the passes find the eigenvalue nearest sigma (0 without a shift), and " +
           exact_text(ref.value(target.lo)) + " lies further from it";
  }
  return ratio_text(convergence_ratio(c));
}

// A listing of a rigid-body mode: lambda, omega and fn are rounding noise.
void judge_rigid(Context& c, const Range& found, const Listing& listing) {
  Judgement& out = c.out;
  const Mode* mode = c.reference.mode(found.lo);
  out.reasons.push_back(modes_text(found) + " is a rigid-body mode: its eigenvalue cannot be told from 0 (it is " +
                        exact_text(mode->value) + format<", within %.2g of 0 with the data as read)">(mode->bound) +
                        ", so the listed lambda, omega and fn (" + listed_text(listing.lambda) + ", " +
                        listed_text(eigenvalue_block(listing.lambda).omega) + ", " +
                        listed_text(eigenvalue_block(listing.lambda).fn) +
                        ") are rounding noise: the structure can move without deforming, so it is not held");
  out.checks.push_back(out.reasons.back());
  out.summary = "a rigid-body mode: lowmode lists " + modes_text(found) + format<" of %d">(c.reference.finite()) +
                " (lambda " + listed_text(listing.lambda) +
                "), rounding noise of lambda = 0: the structure is not held";
  out.advice = elastic_advice(c);
}

Judgement judge(const Problem& problem, const Listing& listing, ExactReference* reference) {
  Judgement out;
  if (!judge_entries(problem, out)) return out;
  const int n = problem.n;
  const bool shifted = problem.shift_choice == 2;
  Context c{*reference, problem, shifted, shifted ? problem.shift : 0.0, out};
  ExactReference& ref = *reference;
  if (c.failed()) return out;
  if (!judge_order(c, listing)) return out;
  if (ref.finite() == 0) {
    out.reasons.push_back("the pencil has no finite eigenvalue: M is zero");
    out.checks.push_back(out.reasons.back());
    out.summary = "there is no mode: M is zero";
    out.advice = "give the structure its masses";
    return out;
  }

  // The mode asked for: the lowest, or the one nearest sigma.
  const int target_mode = shifted ? ref.nearest(c.sigma) : 0;
  if (!ref.mode(target_mode) || c.failed()) return out;
  const Range target = ref.cluster(target_mode);
  const std::string asked = shifted ? "the mode nearest the shift " + exact_text(c.sigma) : "the lowest mode";
  if (!listing.finite(n)) {
    explain_stop(c, target, listing);
    return out;
  }

  const int found_mode = ref.nearest(listing.lambda);
  if (found_mode < 0 || c.failed()) return out;
  const Range found = ref.cluster(found_mode);
  out.mode = found.lo;
  judge_place(c, found, listing);
  if (c.failed()) return out;
  if (ref.mode(found.lo)->indistinct_from(0.0)) {
    judge_rigid(c, found, listing);
    out.checks.push_back(residual_line(relative_residual(ref.pencil(), listing.lambda, listing.x)));
    return out;
  }
  bool thresholds = false;
  const Comparison comparison = judge_convergence(c, found, listing, thresholds);
  out.checks.push_back(residual_line(relative_residual(ref.pencil(), listing.lambda, listing.x)));
  if (listing.lambda < 0.0) {
    out.checks.push_back("lambda is negative, so omega and fn are not real numbers: K is not positive definite");
  }
  if (shifted) {
    out.checks.push_back(target.holds(found.lo)
                             ? "shift: the eigenvalue found is the one nearest sigma = " + exact_text(c.sigma)
                             : "shift: the eigenvalue found is not the one nearest sigma = " + exact_text(c.sigma) +
                                   ": " + modes_text(target) + ", " + exact_text(ref.value(target.lo)) +
                                   ", is nearer");
  }
  if (c.failed()) return out;

  // The verdict, and the way out when the listing is not what was asked.
  const std::string place = modes_text(found) + format<" of %d">(ref.finite());
  const int elastic = first_elastic(ref);
  if (elastic != 0 && !c.failed()) {
    out.checks.push_back(format<"the structure is not held: %s a rigid-body mode (lambda = 0 to working precision)">(
        elastic < 0 ? std::string("every mode is") : elastic == 1 ? std::string("mode 1 is")
                                                                  : format<"modes 1-%d are">(elastic)));
  }
  if (!target.holds(found.lo)) {
    const std::string why = why_another_mode(c, target, found);
    out.reasons.push_back("not " + asked + ": the listing is " + modes_text(found) + ", while " + asked + " is " +
                          modes_text(target) + ", lambda = " + exact_text(ref.value(target.lo)) +
                          (why.empty() ? "" : "; " + why));
    out.checks.push_back(out.reasons.back());
    out.summary = "not " + asked + ": lowmode lists " + place + " (" + lambda_fn_text(listing.lambda) + "); " +
                  asked + " is " + modes_text(target) + " (" + lambda_fn_text(ref.value(target.lo)) + ")";
  } else if (!comparison.agrees()) {
    out.reasons.push_back("not converged in forty passes: " + differences(comparison, found, listing));
    out.summary = asked + " (" + place + "), but not converged in forty passes: " +
                  (comparison.lambda ? "the mode shape is off" : "lambda is off");
  } else {
    out.summary = asked + " (" + place + "), converged to every printed digit (" + lambda_fn_text(listing.lambda) + ")";
    return out;
  }
  if (!shifted && ref.mode(target.lo)->indistinct_from(0.0)) {
    out.advice = elastic_advice(c);
    return out;
  }
  std::optional<std::string> way_out;
  if (thresholds) way_out = verified_rescaling(ref, problem, target, shifted_entries(ref.pencil(), c.sigma));
  if (!way_out) {
    const std::optional<PlannedShift> shift = plan_shift(ref, problem, target);
    if (shift) way_out = shift_advice(*shift);
  }
  out.advice = way_out ? *way_out : "no shift tried lists " + modes_text(target) + " converged";
  return out;
}

}  // namespace

std::optional<std::string> infinite_entry(const Problem& problem) {
  for (int i = 0; i < problem.n; ++i) {
    for (int j = i; j < problem.n; ++j) {
      for (const auto& [name, value] : {std::pair{"M", problem.M[i][j]}, std::pair{"K", problem.K[i][j]}}) {
        if (!std::isfinite(value)) return format<"%s %d %d">(name, i + 1, j + 1);
      }
    }
  }
  return std::nullopt;
}

Judgement judge_listing(const Problem& problem, const Listing& listing, ExactReference* reference) {
  Judgement out = judge(problem, listing, reference);
  // A failure anywhere, even while looking for advice, leaves the reference
  // unestablished: the check then declines to judge.
  if (reference && reference->failed() && out.cannot_judge.empty()) out.cannot_judge = reference->failure();
  return out;
}

}  // namespace lowmode::check
