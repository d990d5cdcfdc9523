/*
 * Checks a listed eigenpair against the exact reference modes. The M~-inner product (mass_product
 * on the scaled pencil) underlies share_in, which measures how much of a vector lies in the
 * eigenspace of a range. compare then checks the eigenvalue in print and the shape, either by
 * angle for a multi-mode range or entry by entry for a single mode. lists_converged adds a test
 * that no neighbouring eigenvalue lies nearer the listing.
 */
#include "check/agreement.h"

#include <algorithm>
#include <cmath>

#include "check/printed.h"
#include "front/report.h"
#include "platform/format.h"

namespace lowmode::check {
namespace {

// A mode whose share of a vector is under this holds none of it but
// rounding noise.
constexpr double NO_SHARE = 1e-8;

// The eigenvectors of `r`, scaled, made M~-orthonormal (modified
// Gram-Schmidt), one after another.
std::vector<std::vector<double>> eigenspace_basis(ExactReference& reference, const Range& r) {
  const ScaledPencil& p = reference.pencil();
  std::vector<std::vector<double>> basis;
  for (int k = r.lo; k <= r.hi; ++k) {
    const Mode* mode = reference.mode(k);
    if (!mode) continue;
    // Each later vector is made orthogonal to the vectors already kept, so the basis spans the
    // range's modes even when they come non-orthogonal; modes that are absent, or that collapse to
    // zero norm, are skipped.
    std::vector<double> v = mode->scaled;
    for (const std::vector<double>& b : basis) {
      const double c = mass_product(p, b.data(), v.data());
      for (int i = 0; i < p.n(); ++i) v[i] -= c * b[i];
    }
    const double norm = std::sqrt(mass_product(p, v.data(), v.data()));
    if (norm > 0.0) {
      for (double& e : v) e /= norm;
      basis.push_back(std::move(v));
    }
  }
  return basis;
}

}  // namespace

double share_in(ExactReference& reference, const Range& r, const double* x) {
  const ScaledPencil& p = reference.pencil();
  std::vector<double> y = p.scaled_vector(x);
  double largest = 0.0;
  for (double v : y) largest = std::max(largest, std::fabs(v));
  // A zero or non-finite vector has no share. Dividing by the largest entry keeps y'My from
  // overflowing or underflowing, and the ratio held / whole does not depend on that scale.
  if (!(largest > 0.0) || !std::isfinite(largest)) return 0.0;
  for (double& v : y) v /= largest;
  const double whole = mass_product(p, y.data(), y.data());
  if (!(whole > 0.0)) return 0.0;
  double held = 0.0;
  for (const std::vector<double>& b : eigenspace_basis(reference, r)) {
    const double c = mass_product(p, b.data(), y.data());
    held += c * c;
  }
  // held / whole is the squared cosine of the angle to the eigenspace: 1 when x lies wholly in it.
  // The cap at 1 absorbs rounding.
  return std::sqrt(std::min(1.0, held / whole));
}

bool start_misses(ExactReference& reference, const Range& r) {
  // An all-ones start vector that holds no share of the range's eigenspace cannot bring it out.
  const std::vector<double> ones(reference.n(), 1.0);
  return share_in(reference, r, ones.data()) <= NO_SHARE;
}

double relative_residual(const ScaledPencil& p, double lambda, const Vector& x) {
  const int n = p.n();
  // long double sums reduce cancellation in the residual rows. The result is the infinity-norm
  // residual over (|K| + |lambda| |M|) |x|.
  long double worst = 0.0L, largest = 0.0L, k_norm = 0.0L, m_norm = 0.0L;
  for (int i = 0; i < n; ++i) {
    long double r = 0.0L, k_row = 0.0L, m_row = 0.0L;
    for (int j = 0; j < n; ++j) {
      const long double k = p.K()[dense_at(n, i, j)], m = p.M()[dense_at(n, i, j)];
      r += k * x[j] - static_cast<long double>(lambda) * m * x[j];
      k_row += std::fabs(k);
      m_row += std::fabs(m);
    }
    worst = std::max(worst, std::fabs(r));
    largest = std::max(largest, static_cast<long double>(std::fabs(x[i])));
    k_norm = std::max(k_norm, k_row);
    m_norm = std::max(m_norm, m_row);
  }
  const long double scale = (k_norm + std::fabs(static_cast<long double>(lambda)) * m_norm) * largest;
  return static_cast<double>(worst / scale);
}

Comparison compare(ExactReference& reference, const Range& r, double lambda, const Vector& x) {
  Comparison c;
  // The nearest reference eigenvalue in r is compared; on a tie the earlier index is kept.
  int j = r.lo;
  for (int k = r.lo; k <= r.hi; ++k) {
    if (std::fabs(reference.value(k) - lambda) < std::fabs(reference.value(j) - lambda)) j = k;
  }
  const Mode* mode = reference.mode(j);
  if (!mode) return c;
  c.reference = mode->value;
  const EigenvalueBlock listed = eigenvalue_block(lambda);
  const EigenvalueBlock exact = eigenvalue_block(c.reference);
  c.lambda = agree_in_print(format<"%12.5g">(listed.lambda), format<"%12.5g">(exact.lambda), 5);
  c.omega = agree_in_print(format<"%12.5g">(listed.omega), format<"%12.5g">(exact.omega), 5);
  c.fn = agree_in_print(format<"%12.5g">(listed.fn), format<"%12.5g">(exact.fn), 5);

  const int n = reference.n();
  // In a multi-mode range the individual vectors are not unique, so the shape is judged by the
  // sine of the angle to the whole eigenspace: a share of 0.6 gives sqrt(1 - 0.36) = 0.8.
  if (r.size() > 1) {
    c.by_angle = true;
    c.shape_error = std::sqrt(std::max(0.0, 1.0 - std::pow(share_in(reference, r, x.v), 2)));
    c.shape = c.shape_error <= SHAPE_TOLERANCE && relative_residual(reference.pencil(), lambda, x) <= SHAPE_TOLERANCE;
    return c;
  }
  // The reference is M-normalised like the listing; give it the listing's sign.
  // The sign of z' M x, where z and x are nearly parallel or opposed: working
  // precision tells it.
  const std::vector<double> listed_scaled = reference.pencil().scaled_vector(x.v);
  const double alignment = plain_form(n, reference.pencil().scaled_M(), mode->scaled.data(), listed_scaled.data());
  // A reference vector is defined only up to sign, so it takes the sign of the listing before the
  // entries are compared.
  const double sign = alignment < 0.0 ? -1.0 : 1.0;
  const std::vector<double>& z = mode->vector;
  double largest = 0.0;
  for (int i = 0; i < n; ++i) largest = std::max(largest, std::fabs(z[i]));
  c.shape = true;
  for (int i = 0; i < n; ++i) {
    const double zi = sign * z[i];
    const double difference = std::fabs(x[i] - zi);
    // An entry passes if it matches in print or lies within SHAPE_TOLERANCE of the largest
    // reference entry, so tiny entries need not match digit for digit.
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

bool lists_converged(ExactReference& reference, const Range& r, const Listing& listing) {
  if (!listing.finite(reference.n()) || !compare(reference, r, listing.lambda, listing.x).agrees()) return false;
  // A listing that agrees with r in print is r's, unless another eigenvalue
  // lies nearer it: the refined neighbours settle that without a count
  // where they are known, and lie further than the listing's distance.
  const double distance = std::fabs(listing.lambda - reference.value(r.lo));
  // Each neighbour that exists must be refined and farther than twice the listing's distance; any
  // neighbour failing that leaves the answer to nearest().
  bool apart = true;
  for (int k : {r.lo - 1, r.hi + 1}) {
    if (k < 0 || k >= reference.finite()) continue;
    apart = apart && reference.refined(k) && std::fabs(listing.lambda - reference.value(k)) > 2.0 * distance;
  }
  return apart || r.holds(reference.nearest(listing.lambda));
}

}  // namespace lowmode::check
