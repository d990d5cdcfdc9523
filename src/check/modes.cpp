#include "check/modes.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "check/printed.h"
#include "front/report.h"
#include "platform/format.h"
#include "platform/input_reader.h"

namespace lowmode::check {
namespace {

// Eigenvalues closer than this, relative to their magnitude, count as one
// repeated eigenvalue; its mode shape is then judged by its angle to their
// eigenspace.
constexpr double REPEATED_GAP = 1e-8;

// A mode-shape component agrees when it prints alike, or lies within this
// share of the largest reference component.
constexpr double SHAPE_TOLERANCE = 5e-6;

// A mode whose share of the all-ones start vector is under this holds none
// of it but rounding noise.
constexpr double NO_SHARE = 1e-8;

// K - sigma M counts as singular, to working precision, when the eigenvalue
// nearest sigma lies this close to it, relative to ||K - sigma M|| / ||M||.
constexpr double SINGULAR = 1e-13;

// Forty passes that shrink the next mode by this much should have converged
// to every printed digit.
constexpr double SHOULD_CONVERGE = 1e-12;

// Where a suggested shift is tried: the target eigenvalue minus this share
// of its distance to the nearest other eigenvalue, in this order.
constexpr double SHIFT_FRACTIONS[] = {0.1, 0.05, 0.2, 0.02};

// The pencil as the reference sees it, and the run's shift.
struct Pencil {
  int n;
  Dense K, M;
  bool shifted;
  double sigma;  // 0 without a shift
};

// A run of eigenvalues, lo .. hi in ascending order, that counts as one.
struct Range {
  int lo, hi;
  int size() const { return hi - lo + 1; }
  bool holds(int j) const { return lo <= j && j <= hi; }
};

std::string ordinal(int k) {
  const char* suffix = "th";
  if (k % 100 < 11 || k % 100 > 13) {
    if (k % 10 == 1) suffix = "st";
    if (k % 10 == 2) suffix = "nd";
    if (k % 10 == 3) suffix = "rd";
  }
  return format<"%d%s">(k, suffix);
}

// A reference value, with more digits than a listing has.
std::string exact_text(double value) { return format<"%.8g">(value); }
// A value with the digits a listing shows.
std::string listed_text(double value) { return format<"%.5g">(value); }

// "mode 3" or, for a repeated eigenvalue, "modes 2-3".
std::string modes_text(const Range& r) {
  if (r.size() == 1) return format<"mode %d">(r.lo + 1);
  return format<"modes %d-%d">(r.lo + 1, r.hi + 1);
}

double m_product(const Pencil& p, const double* a, const double* b) {
  double sum = 0.0;
  for (int i = 0; i < p.n; ++i) {
    double row = 0.0;
    for (int j = 0; j < p.n; ++j) row += p.M[static_cast<std::size_t>(j) * p.n + i] * b[j];
    sum += a[i] * row;
  }
  return sum;
}

int nearest(const std::vector<double>& values, double x) {
  int best = 0;
  for (int k = 1; k < static_cast<int>(values.size()); ++k) {
    if (std::fabs(values[k] - x) < std::fabs(values[best] - x)) best = k;
  }
  return best;
}

bool repeated(double a, double b) { return std::fabs(a - b) <= REPEATED_GAP * std::max(std::fabs(a), std::fabs(b)); }

Range cluster_of(const std::vector<double>& values, int j) {
  Range r{j, j};
  while (r.lo > 0 && repeated(values[r.lo - 1], values[r.lo])) --r.lo;
  while (r.hi + 1 < static_cast<int>(values.size()) && repeated(values[r.hi], values[r.hi + 1])) ++r.hi;
  return r;
}

// ||K x - lambda M x|| / ((||K|| + |lambda| ||M||) ||x||) in infinity
// norms, accumulated in long double so that it measures the pair and not
// its own rounding.
double relative_residual(const Pencil& p, double lambda, const Vector& x) {
  long double worst = 0.0L, largest = 0.0L;
  for (int i = 0; i < p.n; ++i) {
    long double r = 0.0L;
    for (int j = 0; j < p.n; ++j) {
      const std::size_t at = static_cast<std::size_t>(j) * p.n + i;
      r += static_cast<long double>(p.K[at]) * x[j] - static_cast<long double>(lambda) * p.M[at] * x[j];
    }
    worst = std::max(worst, std::fabs(r));
    largest = std::max(largest, static_cast<long double>(std::fabs(x[i])));
  }
  const long double scale = (norm_inf(p.n, p.K) + std::fabs(lambda) * norm_inf(p.n, p.M)) * largest;
  return static_cast<double>(worst / scale);
}

std::string residual_line(double residual) {
  return format<
      "residual: %.3e (||K x - lambda M x|| / ((||K|| + |lambda| ||M||) ||x||) in infinity norms, K "
      "unshifted)">(residual);
}

// An M-orthonormal basis of the eigenvectors of `r`, one vector after
// another (modified Gram-Schmidt in the M inner product).
Dense eigenspace_basis(const Pencil& p, const Spectrum& s, const Range& r) {
  Dense basis;
  for (int k = r.lo; k <= r.hi; ++k) {
    std::vector<double> v(s.vector(k), s.vector(k) + p.n);
    for (std::size_t b = 0; b < basis.size(); b += p.n) {
      const double c = m_product(p, basis.data() + b, v.data());
      for (int i = 0; i < p.n; ++i) v[i] -= c * basis[b + i];
    }
    const double norm = std::sqrt(m_product(p, v.data(), v.data()));
    if (norm > 0.0) {
      for (double& e : v) e /= norm;
      basis.insert(basis.end(), v.begin(), v.end());
    }
  }
  return basis;
}

// How much of the eigenspace of `r` a vector holds: the M-norm of its
// M-orthogonal projection onto it over its own M-norm (0 when it has none).
double share_in(const Pencil& p, const Spectrum& s, const Range& r, const double* v) {
  const double whole = m_product(p, v, v);
  if (!(whole > 0.0)) return 0.0;
  const Dense basis = eigenspace_basis(p, s, r);
  double held = 0.0;
  for (std::size_t b = 0; b < basis.size(); b += p.n) {
    const double c = m_product(p, basis.data() + b, v);
    held += c * c;
  }
  return std::sqrt(std::min(1.0, held / whole));
}

// The all-ones vector the passes start from holds none of `r`.
bool start_misses(const Pencil& p, const Spectrum& s, const Range& r) {
  const std::vector<double> ones(p.n, 1.0);
  return share_in(p, s, r, ones.data()) <= NO_SHARE;
}

// K and M are the same read backwards (freedom i as n - 1 - i), and mode
// `r` (a single one) changes sign under that reflection.
bool antisymmetric_in_mirror_model(const Pencil& p, const Spectrum& s, const Range& r) {
  if (r.size() != 1) return false;
  const int n = p.n;
  const auto mirrored = [n](const Dense& a) {
    const double tolerance = 1e-12 * norm_inf(n, a);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        if (std::fabs(a[static_cast<std::size_t>(j) * n + i] -
                      a[static_cast<std::size_t>(n - 1 - j) * n + (n - 1 - i)]) > tolerance) {
          return false;
        }
      }
    }
    return true;
  };
  if (!mirrored(p.K) || !mirrored(p.M)) return false;
  const double* z = s.vector(r.lo);
  double largest = 0.0;
  for (int i = 0; i < n; ++i) largest = std::max(largest, std::fabs(z[i]));
  for (int i = 0; i < n; ++i) {
    if (std::fabs(z[i] + z[n - 1 - i]) > 1e-8 * largest) return false;
  }
  return true;
}

// Whether an eigenvalue is 0 to working precision: its size, relative to
// ||K|| / ||M||, no more than rounding leaves of a zero.
bool zero_to_working_precision(const Pencil& p, double lambda) {
  return std::fabs(lambda) <= SINGULAR * norm_inf(p.n, p.K) / norm_inf(p.n, p.M);
}

// How a listing compares with the reference eigenpair (or eigenspace) `r`.
struct Comparison {
  bool lambda = false, omega = false, fn = false, shape = false;
  bool by_angle = false;     // judged by the angle to a repeated eigenvalue's eigenspace
  double shape_error = 0.0;  // largest |x - z| over max |z|, or the sine of the angle
  int worst = 0;             // the component of the largest difference
  double worst_reference = 0.0;
  double reference = 0.0;  // the reference eigenvalue
  bool agrees() const { return lambda && omega && fn && shape; }
};

Comparison compare(const Pencil& p, const Spectrum& s, const Range& r, double lambda, const Vector& x) {
  Comparison c;
  const int j = r.lo + nearest(std::vector<double>(s.values.begin() + r.lo, s.values.begin() + r.hi + 1), lambda);
  c.reference = s.values[j];
  const EigenvalueBlock listed = eigenvalue_block(lambda);
  const EigenvalueBlock reference = eigenvalue_block(c.reference);
  c.lambda = agree_in_print(format<"%12.5g">(listed.lambda), format<"%12.5g">(reference.lambda), 5);
  c.omega = agree_in_print(format<"%12.5g">(listed.omega), format<"%12.5g">(reference.omega), 5);
  c.fn = agree_in_print(format<"%12.5g">(listed.fn), format<"%12.5g">(reference.fn), 5);
  // Two eigenvalues that are both 0 to working precision agree whatever
  // rounding noise their digits show.
  if (zero_to_working_precision(p, lambda) && zero_to_working_precision(p, c.reference)) {
    c.lambda = c.omega = c.fn = true;
  }

  if (r.size() > 1) {
    c.by_angle = true;
    c.shape_error = std::sqrt(std::max(0.0, 1.0 - std::pow(share_in(p, s, r, x.v), 2)));
    c.shape = c.shape_error <= SHAPE_TOLERANCE && relative_residual(p, lambda, x) <= SHAPE_TOLERANCE;
    return c;
  }
  // The reference is M-normalised like the listing; give it the listing's sign.
  const double* z = s.vector(j);
  const double sign = m_product(p, z, x.v) < 0.0 ? -1.0 : 1.0;
  double largest = 0.0;
  for (int i = 0; i < p.n; ++i) largest = std::max(largest, std::fabs(z[i]));
  c.shape = true;
  for (int i = 0; i < p.n; ++i) {
    const double zi = sign * z[i];
    const double difference = std::fabs(x[i] - zi);
    const bool agrees =
        agree_in_print(format<"%12.5e">(x[i]), format<"%12.5e">(zi), 6) || difference <= SHAPE_TOLERANCE * largest;
    c.shape = c.shape && agrees;
    if (difference / largest > c.shape_error) {
      c.shape_error = difference / largest;
      c.worst = i;
      c.worst_reference = zi;
    }
  }
  return c;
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
double convergence_ratio(const Pencil& p, const Spectrum& s) {
  const Range first = cluster_of(s.values, nearest(s.values, p.sigma));
  int second = -1;
  for (int k = 0; k < s.size(); ++k) {
    if (first.holds(k)) continue;
    if (second < 0 || std::fabs(s.values[k] - p.sigma) < std::fabs(s.values[second] - p.sigma)) second = k;
  }
  if (second < 0) return NAN;
  return (s.values[first.lo] - p.sigma) / (s.values[second] - p.sigma);
}

std::string ratio_text(double ratio) {
  if (std::isnan(ratio)) return {};
  return format<
      "the ratio (lambda1 - sigma)/(lambda2 - sigma) = %.4g limits forty passes: they shrink the share of "
      "the next mode by %.2g only">(ratio, std::pow(std::fabs(ratio), 40.0));
}

// Whether `listing` is mode(s) `r`, converged to every printed digit.
bool lists_converged(const Pencil& p, const Spectrum& s, const Range& r, const Listing& listing) {
  return listing.finite(p.n) && r.holds(nearest(s.values, listing.lambda)) &&
         compare(p, s, r, listing.lambda, listing.x).agrees();
}

// A shift that makes lowmode list mode(s) `r` converged, tried with
// lowmode's own reading and solve stage: "answer the shift question with 2,
// then 217 (tried: lowmode then lists lambda 229.09, converged)".
std::optional<std::string> verified_shift(const Pencil& p, const Problem& problem, const Spectrum& s,
                                          const Range& r) {
  double distance = INFINITY;
  for (int k = 0; k < s.size(); ++k) {
    if (!r.holds(k)) distance = std::min(distance, std::fabs(s.values[k] - s.values[r.lo]));
  }
  if (!std::isfinite(distance)) distance = std::max(std::fabs(s.values[r.lo]), 1.0);
  for (double fraction : SHIFT_FRACTIONS) {
    // A short decimal near the aim: rounded to a power of ten no larger than
    // a quarter of the distance the fraction allows.
    const double aim = s.values[r.lo] - fraction * distance;
    const double quantum = std::pow(10.0, std::floor(std::log10(0.25 * fraction * distance)));
    const std::string text = format<"%.15g">(std::round(aim / quantum) * quantum);
    double sigma = 0.0;
    InputReader reader(text);
    if (!reader.read_double(sigma)) continue;
    const Listing tried = solve_with_shift(problem, sigma);
    if (lists_converged(p, s, r, tried)) {
      return "answer the shift question with 2, then " + text + " (tried: lowmode then lists lambda " +
             listed_text(tried.lambda) + ", converged)";
    }
  }
  return std::nullopt;
}

// The range of the entries of K - sigma M in magnitude: the largest, and
// the smallest that is not zero (0 when all are).
struct EntryRange {
  double largest = 0.0, smallest = 0.0;
};
EntryRange shifted_entries(const Pencil& p) {
  EntryRange r;
  for (std::size_t k = 0; k < p.K.size(); ++k) {
    const double e = std::fabs(p.K[k] - p.sigma * p.M[k]);
    r.largest = std::max(r.largest, e);
    if (e > 0.0 && (r.smallest == 0.0 || e < r.smallest)) r.smallest = e;
  }
  return r;
}

// What the elimination's absolute thresholds do to these entries.
std::string thresholds_text(const EntryRange& entries) {
  return format<
      "the entries of K - sigma M reach from %.3g down to %.3g, while the elimination stops at a pivot "
      "under 1e-20 and takes an entry it leaves under 1e-10 as zero, whatever the scale of K">(entries.largest,
                                                                                               entries.smallest);
}

// A change of units that makes lowmode list mode(s) `r` converged: K and M
// both multiplied by a power of ten (which keeps every eigenvalue), one that
// lifts the smallest entry of K - sigma M to 1 or, failing that, the largest;
// tried with lowmode's own solve stage.
std::optional<std::string> verified_rescaling(const Pencil& p, const Problem& problem, const Spectrum& s,
                                              const Range& r, const EntryRange& entries) {
  for (double entry : {entries.smallest, entries.largest}) {
    if (!(entry > 0.0) || entry >= 1.0) continue;
    const double factor = std::pow(10.0, std::ceil(-std::log10(entry)));
    if (!std::isfinite(factor * entries.largest) || factor * entries.largest > 1e200) continue;
    Listing tried = solve_rescaled(problem, factor);
    // The listing is mass-normalised in the new units: back in the old ones
    // its mode shape is sqrt(factor) times as large.
    for (int i = 0; i < p.n; ++i) tried.x[i] = tried.x[i] * std::sqrt(factor);
    if (lists_converged(p, s, r, tried)) {
      return format<"multiply every entry of K and M by %g, a change of units that keeps lambda">(factor) +
             " (tried: lowmode then lists lambda " + listed_text(tried.lambda) + ", converged)";
    }
  }
  return std::nullopt;
}

// A run that stopped at a vanishing pivot or listed non-finite values: why,
// in the user's terms, and the way out.
void explain_stop(const Pencil& p, const Problem& problem, const Spectrum& s, const Range& target,
                  const Listing& listing, Judgement& out) {
  const std::string what = listing.stopped() ? format<"lowmode stops (diagonal term  %d %d equals zero)">(
                                                   listing.vanished, listing.vanished)
                                             : std::string("lowmode lists non-finite values");
  const int k = nearest(s.values, p.sigma);
  const EntryRange entries = shifted_entries(p);
  Dense shifted(p.K.size());
  for (std::size_t e = 0; e < shifted.size(); ++e) shifted[e] = p.K[e] - p.sigma * p.M[e];
  const double scale = norm_inf(p.n, shifted) / norm_inf(p.n, p.M);
  const bool singular = !(std::fabs(s.values[k] - p.sigma) > SINGULAR * scale);
  const bool rigid = zero_to_working_precision(p, s.values[k]);

  if (singular && p.shifted && !rigid) {
    out.reasons.push_back("the shift " + exact_text(p.sigma) + " equals the eigenvalue of mode " +
                          format<"%d">(k + 1) + ", " + exact_text(s.values[k]) +
                          ", to working precision: K - sigma M is singular, so its elimination meets a zero pivot");
    out.summary = what + ": the shift equals an eigenvalue";
    const auto shift = verified_shift(p, problem, s, cluster_of(s.values, k));
    out.advice = shift ? "move it: " + *shift : "move the shift away from " + exact_text(s.values[k]);
  } else if (singular) {
    out.reasons.push_back(format<"K is singular: lambda = 0 is an eigenvalue (mode %d), a rigid-body mode: the "
                                 "structure can move without deforming, so it is not held">(k + 1));
    out.summary = what + ": K is singular, the structure is not held (a rigid-body mode)";
    out.advice = "add the supports that hold it";
  } else {
    out.reasons.push_back("K - sigma M is not singular, but " + thresholds_text(entries) +
                          "; the units need rescaling");
    out.summary = what + ": the entries of K are too small for the elimination's absolute thresholds";
    const auto rescaling = verified_rescaling(p, problem, s, target, entries);
    out.advice = rescaling ? *rescaling : "choose units that make the entries of K of order 1 or more";
  }
  out.checks.push_back(what + ": " + out.reasons.back());
}

// An entry that is not finite: nothing can be judged with it. Returns
// whether every entry is finite.
bool judge_entries(const Problem& problem, Judgement& out) {
  for (int i = 0; i < problem.n; ++i) {
    for (int j = i; j < problem.n; ++j) {
      for (const auto& [name, value] : {std::pair{"M", problem.M[i][j]}, std::pair{"K", problem.K[i][j]}}) {
        if (std::isfinite(value)) continue;
        const std::string entry = format<"%s %d %d">(name, i + 1, j + 1);
        out.reasons.push_back(entry + " is infinite: no eigenvalue can be found with it");
        out.checks.push_back(out.reasons.back());
        out.summary = entry + " is infinite, so nothing can be checked";
        out.advice = "mend it";
        return false;
      }
    }
  }
  return true;
}

// The modes have an order only when M is positive semi-definite and K is
// positive definite where M has no mass. Returns whether they have one (or
// false with out.lapack set when LAPACK failed); sets `kind`.
bool judge_order(const Pencil& p, const Listing& listing, MassKind& kind, Judgement& out) {
  double lowest_mass = 0.0;
  Dense null_space;
  out.lapack = classify_mass(p.n, p.M, kind, lowest_mass, null_space);
  if (!out.lapack.ok()) return false;
  std::string disorder;
  if (kind == MassKind::indefinite) {
    disorder =
        "M is indefinite: it has the negative eigenvalue " + exact_text(lowest_mass) + ", which no mass matrix has";
    out.advice = "mend M";
  } else if (kind == MassKind::singular_semidefinite) {
    const int massless = static_cast<int>(null_space.size()) / p.n;
    bool definite = false;
    out.lapack = positive_definite_on(p.n, p.K, null_space, massless, definite);
    if (!out.lapack.ok()) return false;
    if (!definite) {
      disorder = (massless == 1 ? std::string("K is not positive definite on the freedom without mass")
                                : format<"K is not positive definite on the %d freedoms without mass">(massless)) +
                 " (the null space of M): a part without mass is not held";
      out.advice = "hold the freedoms without mass, or give them mass";
    }
  }
  if (disorder.empty()) return true;
  out.reasons.push_back("the modes have no order: " + disorder + "; no mode is the lowest");
  out.checks.push_back(out.reasons.back());
  if (listing.finite(p.n)) out.checks.push_back(residual_line(relative_residual(p, listing.lambda, listing.x)));
  out.summary = "the modes have no order: " + disorder;
  return false;
}

// "mode 2 of 6: the listed lambda ... is nearest to the 2nd lowest
// eigenvalue ...", its place confirmed by the Sturm count just below and
// just above it. Returns false when LAPACK failed.
bool judge_place(const Pencil& p, const Spectrum& s, const Range& found, const Listing& listing, Judgement& out) {
  const std::vector<double>& v = s.values;
  const int total = s.size();
  const auto spread = [&](int from, int to) {
    return 0.5 * (0 <= to && to < total ? std::fabs(v[to] - v[from]) : std::max(std::fabs(v[from]), 1.0));
  };
  const double below =
      found.lo > 0 ? 0.5 * (v[found.lo - 1] + v[found.lo]) : v[found.lo] - spread(found.lo, found.hi + 1);
  const double above =
      found.hi + 1 < total ? 0.5 * (v[found.hi] + v[found.hi + 1]) : v[found.hi] + spread(found.hi, found.lo - 1);
  int count_low = 0, count_high = 0;
  bool on_eigenvalue = false;
  out.lapack = count_below(p.n, p.K, p.M, below, count_low, on_eigenvalue);
  if (!out.lapack.ok()) return false;
  out.lapack = count_below(p.n, p.K, p.M, above, count_high, on_eigenvalue);
  if (!out.lapack.ok()) return false;

  std::string line =
      modes_text(found) + " " +
      (s.infinite == 0 ? format<"of %d">(total)
                       : format<"of %d finite (%d infinite, from freedoms without mass)">(total, s.infinite)) +
      ": the listed lambda, " + listed_text(listing.lambda) + ", is nearest to the " +
      (found.size() == 1
           ? (found.lo == 0 ? std::string() : ordinal(found.lo + 1) + " ") + "lowest eigenvalue, "
           : "repeated eigenvalue (the " + ordinal(found.lo + 1) + " to " + ordinal(found.hi + 1) + " lowest), ") +
      exact_text(v[found.lo]);
  if (count_low == found.lo && count_high == found.hi + 1) {
    line += format<" (Sturm count: %d eigenvalue%s below %s, %d below %s)">(
        count_low, count_low == 1 ? "" : "s", exact_text(below), count_high, exact_text(above));
  } else {
    out.reasons.push_back(format<"the Sturm count (%d eigenvalues below %s, %d below %s) disagrees with the "
                                 "eigenvalues LAPACK found: the mode number is uncertain">(
        count_low, exact_text(below), count_high, exact_text(above)));
    line += "; but " + out.reasons.back();
  }
  out.checks.push_back(line);
  return true;
}

// Whether the listing agrees with mode(s) `found`, and if not, by how much
// and why. Sets `thresholds` when the elimination's thresholds are to blame.
Comparison judge_convergence(const Pencil& p, const Spectrum& s, const Range& found, const Listing& listing,
                             bool& thresholds, Judgement& out) {
  const std::vector<double>& v = s.values;
  const Comparison c = compare(p, s, found, listing.lambda, listing.x);
  thresholds = false;
  if (c.agrees()) {
    out.checks.push_back("converged: lambda, omega, fn and the mode shape agree with " + modes_text(found) +
                         " to every printed digit" +
                         (c.by_angle
                              ? format<" (the mode shape lies at an angle of %.2g to its eigenspace)">(c.shape_error)
                              : std::string()));
    return c;
  }
  const double ratio = convergence_ratio(p, s);
  const Range nearest_sigma = cluster_of(v, nearest(v, p.sigma));
  std::string why = ratio_text(ratio);
  if (nearest_sigma.lo != found.lo) {
    // The passes are drawn away from the listed mode to the one nearest
    // sigma, which the start lacked: rounding noise brings it in.
    if (start_misses(p, s, nearest_sigma)) {
      why = "the all-ones start vector holds none of " + modes_text(nearest_sigma) +
            ", which lies nearer sigma: rounding noise brings it in, and each pass multiplies its share by " +
            format<"%.4g">(std::fabs((v[found.lo] - p.sigma) / (v[nearest_sigma.lo] - p.sigma))) +
            ", so it is taking over";
    }
  } else if (start_misses(p, s, found)) {
    why = "the all-ones start vector holds none of " + modes_text(found) +
          ": only rounding noise brings it in, and forty passes from so little do not converge";
  } else if (std::pow(std::fabs(ratio), 40.0) < SHOULD_CONVERGE) {
    // The passes should have converged: the elimination's thresholds
    // changed K - sigma M.
    thresholds = true;
    why = format<"at the ratio (lambda1 - sigma)/(lambda2 - sigma) = %.4g forty passes should have converged, but ">(
              ratio) +
          thresholds_text(shifted_entries(p));
  }
  out.checks.push_back("not converged: " + differences(c, found, listing) + (why.empty() ? "" : "; " + why));
  return c;
}

// Why the passes found mode(s) `found` rather than `target`.
std::string why_another_mode(const Pencil& p, const Spectrum& s, const Range& target, const Range& found) {
  const std::vector<double>& v = s.values;
  if (start_misses(p, s, target)) {
    const bool antisymmetric = antisymmetric_in_mirror_model(p, s, target);
    return "the all-ones start vector holds none of " + modes_text(target) +
           (antisymmetric ? ", an antisymmetric mode of a mirror-symmetric model" : "") +
           ", so the passes find a mode it does hold instead";
  }
  if (std::fabs(v[target.lo] - p.sigma) > std::fabs(v[found.lo] - p.sigma)) {
    return "the passes find the eigenvalue nearest sigma (0 without a shift), and " + exact_text(v[target.lo]) +
           " lies further from it";
  }
  return ratio_text(convergence_ratio(p, s));
}

}  // namespace

Judgement judge_listing(const Problem& problem, const Listing& listing) {
  Judgement out;
  const int n = problem.n;
  const bool shifted = problem.shift_choice == 2;
  const Pencil p{n, dense_of(n, problem.K), dense_of(n, problem.M), shifted, shifted ? problem.shift : 0.0};
  if (!judge_entries(problem, out)) return out;
  MassKind kind = MassKind::positive_definite;
  if (!judge_order(p, listing, kind, out)) return out;

  Spectrum s;
  out.lapack =
      kind == MassKind::positive_definite ? definite_spectrum(n, p.K, p.M, s) : semidefinite_spectrum(n, p.K, p.M, s);
  if (!out.lapack.ok()) return out;
  if (s.size() == 0) {
    out.reasons.push_back("the pencil has no finite eigenvalue: M is zero");
    out.checks.push_back(out.reasons.back());
    out.summary = "there is no mode: M is zero";
    out.advice = "give the structure its masses";
    return out;
  }

  // The mode asked for: the lowest, or the one nearest sigma.
  const std::vector<double>& v = s.values;
  const Range target = cluster_of(v, shifted ? nearest(v, p.sigma) : 0);
  const std::string asked = shifted ? "the mode nearest the shift " + exact_text(p.sigma) : "the lowest mode";
  if (!listing.finite(n)) {
    explain_stop(p, problem, s, target, listing, out);
    return out;
  }

  const Range found = cluster_of(v, nearest(v, listing.lambda));
  if (!judge_place(p, s, found, listing, out)) return out;
  bool thresholds = false;
  const Comparison c = judge_convergence(p, s, found, listing, thresholds, out);
  out.checks.push_back(residual_line(relative_residual(p, listing.lambda, listing.x)));
  if (listing.lambda < 0.0 && !zero_to_working_precision(p, listing.lambda)) {
    out.checks.push_back("lambda is negative, so omega and fn are not real numbers: K is not positive definite");
  }
  if (shifted) {
    out.checks.push_back(target.holds(found.lo)
                             ? "shift: the eigenvalue found is the one nearest sigma = " + exact_text(p.sigma)
                             : "shift: the eigenvalue found is not the one nearest sigma = " + exact_text(p.sigma) +
                                   ": " + modes_text(target) + ", " + exact_text(v[target.lo]) + ", is nearer");
  }

  // The verdict, and the way out when the listing is not what was asked.
  const std::string place = modes_text(found) + format<" of %d">(s.size());
  if (!shifted && zero_to_working_precision(p, v[target.lo])) {
    // No natural mode is lowest: the structure moves without deforming.
    out.reasons.push_back(format<"K is singular: lambda = 0 is an eigenvalue (%s), a rigid-body mode: the structure "
                                 "can move without deforming, so it is not held">(modes_text(target)));
    out.checks.push_back(out.reasons.back());
    out.summary = "K is singular, the structure is not held (a rigid-body mode, lowmode lists " + place +
                  " with lambda " + listed_text(listing.lambda) + ")";
    out.advice = "add the supports that hold it";
    return out;
  }
  if (!target.holds(found.lo)) {
    const std::string why = why_another_mode(p, s, target, found);
    out.reasons.push_back("not " + asked + ": the listing is " + modes_text(found) + ", while " + asked + " is " +
                          modes_text(target) + ", lambda = " + exact_text(v[target.lo]) +
                          (why.empty() ? "" : "; " + why));
    out.checks.push_back(out.reasons.back());
    out.summary = "not " + asked + ": lowmode lists " + place + " (lambda " + listed_text(listing.lambda) + "); " +
                  asked + " is " + modes_text(target) + " (lambda " + listed_text(v[target.lo]) + ")";
  } else if (!c.agrees()) {
    out.reasons.push_back("not converged in forty passes: " + differences(c, found, listing));
    out.summary = asked + " (" + place +
                  "), but not converged in forty passes: " + (c.lambda ? "the mode shape is off" : "lambda is off");
  } else {
    out.summary =
        asked + " (" + place + "), converged to every printed digit (lambda " + listed_text(listing.lambda) + ")";
    return out;
  }
  std::optional<std::string> way_out;
  if (thresholds) way_out = verified_rescaling(p, problem, s, target, shifted_entries(p));
  if (!way_out) way_out = verified_shift(p, problem, s, target);
  out.advice = way_out ? *way_out : "no shift tried lists " + modes_text(target) + " converged";
  return out;
}

}  // namespace lowmode::check
