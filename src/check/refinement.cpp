#include "check/refinement.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include "check/compensated.h"

namespace lowmode::check {
namespace {

constexpr double EPS = DBL_EPSILON;

// Steps of plain inverse iteration at the starting theta before theta
// follows the Rayleigh quotient: they draw a rough start towards the
// eigenvector nearest theta before theta may move.
constexpr int FIXED_STEPS = 2;
constexpr int MAX_STEPS = 30;
// The vector has settled when no component moves by more than this share
// of the largest.
constexpr double SETTLED = 64 * EPS;
// Settled well within what the check needs of a mode shape (5e-7 of its
// largest component), where the solve's rounding stops a finer settling.
constexpr double SETTLED_ENOUGH = 1e-10;
// Close enough for theta to stop following the Rayleigh quotient.
constexpr double CLOSE = 1e-6;
// How far short of the Rayleigh quotient theta stays, relative to it.
constexpr double APART = 1e-9;
constexpr int CLUSTER_STEPS = 4;

// K~ - theta M~ factored as P A = L U by Gaussian elimination with partial
// pivoting. A pivot that comes out exactly zero (theta an eigenvalue to
// working precision) is replaced by the rounding unit of its column's
// largest entry: the solution then grows in the direction of the
// eigenvector, which is all inverse iteration asks of it.
class Factored {
 public:
  Factored(const ScaledPencil& p, double theta) : n_(p.n()), lu_(p.scaled_K().size()), pivot_(p.n()) {
    const Dense& K = p.scaled_K();
    const Dense& M = p.scaled_M();
    std::vector<double> column_largest(n_, 0.0);
    for (int j = 0; j < n_; ++j) {
      for (int i = 0; i < n_; ++i) {
        const std::size_t e = dense_at(n_, i, j);
        lu_[e] = K[e] - theta * M[e];
        column_largest[j] = std::max(column_largest[j], std::fabs(lu_[e]));
      }
    }
    for (int k = 0; k < n_; ++k) {
      int row = k;
      for (int i = k + 1; i < n_; ++i) {
        if (std::fabs(lu_[dense_at(n_, i, k)]) > std::fabs(lu_[dense_at(n_, row, k)])) row = i;
      }
      pivot_[k] = row;
      if (row != k) {
        for (int j = 0; j < n_; ++j) std::swap(lu_[dense_at(n_, k, j)], lu_[dense_at(n_, row, j)]);
      }
      double& diagonal = lu_[dense_at(n_, k, k)];
      if (diagonal == 0.0 || !std::isfinite(diagonal)) {
        diagonal = column_largest[k] > 0.0 && std::isfinite(column_largest[k]) ? EPS * column_largest[k] : DBL_MIN;
      }
      for (int i = k + 1; i < n_; ++i) lu_[dense_at(n_, i, k)] /= diagonal;
      for (int j = k + 1; j < n_; ++j) {
        const double u = lu_[dense_at(n_, k, j)];
        if (u == 0.0) continue;
        for (int i = k + 1; i < n_; ++i) lu_[dense_at(n_, i, j)] -= lu_[dense_at(n_, i, k)] * u;
      }
    }
  }

  // b := A^-1 b.
  void solve(std::vector<double>& b) const {
    // The interchanges moved whole rows, L's finished columns with them,
    // so all of them come before the substitutions.
    for (int k = 0; k < n_; ++k) std::swap(b[k], b[pivot_[k]]);
    for (int k = 0; k < n_; ++k) {
      for (int i = k + 1; i < n_; ++i) b[i] -= lu_[dense_at(n_, i, k)] * b[k];
    }
    for (int k = n_ - 1; k >= 0; --k) {
      b[k] /= lu_[dense_at(n_, k, k)];
      for (int i = 0; i < k; ++i) b[i] -= lu_[dense_at(n_, i, k)] * b[k];
    }
  }

 private:
  int n_;
  Dense lu_;
  std::vector<int> pivot_;
};

std::vector<double> times_mass(const ScaledPencil& p, const std::vector<double>& y) {
  const int n = p.n();
  std::vector<double> out(n, 0.0);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) out[i] += p.scaled_M()[dense_at(n, i, j)] * y[j];
  }
  return out;
}

// y' K~ y / y' M~ y in working precision, for theta between the steps.
double plain_rayleigh_quotient(const ScaledPencil& p, const std::vector<double>& y) {
  return plain_form(p.n(), p.scaled_K(), y.data(), y.data()) / plain_form(p.n(), p.scaled_M(), y.data(), y.data());
}

// Scales y to y' M~ y = 1, with y' M~ y in twice the working precision when
// `exact`; false when y has no positive, finite M~-norm.
bool normalise(const ScaledPencil& p, std::vector<double>& y, bool exact = true) {
  double largest = 0.0;
  for (double v : y) largest = std::max(largest, std::fabs(v));
  if (!(largest > 0.0) || !std::isfinite(largest)) return false;
  for (double& v : y) v /= largest;  // first to order 1, so that y' M~ y cannot overflow
  const double mass = exact ? mass_product(p, y.data(), y.data()) : plain_form(p.n(), p.scaled_M(), y.data(), y.data());
  if (!(mass > 0.0)) return false;
  const double norm = std::sqrt(mass);
  for (double& v : y) v /= norm;
  return true;
}

// A start that holds some of every mode: the all-ones vector, tilted so that
// no symmetry of the model can keep a mode out of it.
std::vector<double> generic_start(int n) {
  std::vector<double> y(n);
  for (int i = 0; i < n; ++i) y[i] = 1.0 + 0.1 * std::sin(1.0 + 3.7 * i);
  return y;
}

// The k-th of a family of generic starts that no two of them are alike.
std::vector<double> varied_start(int n, int k) {
  std::vector<double> y = generic_start(n);
  for (int i = 0; i < n; ++i) y[i] += std::sin(1.3 * (k + 1) * (i + 1));
  return y;
}

// K~ y and M~ y, each entry as an unevaluated pair in twice the working
// precision, and |K~| |y| and |M~| |y| in working precision: all that the
// Rayleigh quotient, the residual and the error bound of y need, in one
// pass over the matrices.
struct Images {
  std::vector<double> k_high, k_low, m_high, m_low, k_abs, m_abs;
};

Images images_of(const ScaledPencil& p, const std::vector<double>& y) {
  const int n = p.n();
  Images out{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n),
             std::vector<double>(n), std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  for (int i = 0; i < n; ++i) {
    Accumulator k_row, m_row;
    for (int j = 0; j < n; ++j) {
      const double k = p.scaled_K()[dense_at(n, i, j)], m = p.scaled_M()[dense_at(n, i, j)];
      if (k != 0.0) k_row.add_product(k, y[j]);
      if (m != 0.0) m_row.add_product(m, y[j]);
      out.k_abs[i] += std::fabs(k * y[j]);
      out.m_abs[i] += std::fabs(m * y[j]);
    }
    k_row.split(out.k_high[i], out.k_low[i]);
    m_row.split(out.m_high[i], out.m_low[i]);
  }
  return out;
}

// y' K~ y / y' M~ y from the images.
double quotient_of(const std::vector<double>& y, const Images& images) {
  Accumulator stiffness, mass;
  for (std::size_t i = 0; i < y.size(); ++i) {
    stiffness.add_product(y[i], images.k_high[i]);
    stiffness.add_product(y[i], images.k_low[i]);
    mass.add_product(y[i], images.m_high[i]);
    mass.add_product(y[i], images.m_low[i]);
  }
  return stiffness.value() / mass.value();
}

// Sets pair.value, pair.bound and pair.residual_bound for its vector.
void finish(const ScaledPencil& p, RefinedPair& pair, double mass_floor, double gap) {
  const std::vector<double>& y = pair.vector;
  const Images images = images_of(p, y);
  const double value = quotient_of(y, images);
  pair.value = value;
  double residual = 0.0, mass_image = 0.0, data = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    Accumulator r;
    r.add(images.k_high[i]);
    r.add(images.k_low[i]);
    r.add_product(-value, images.m_high[i]);
    r.add_product(-value, images.m_low[i]);
    residual += r.value() * r.value();
    mass_image += images.m_high[i] * images.m_high[i];
    data += std::fabs(y[i]) * (images.k_abs[i] + std::fabs(value) * images.m_abs[i]);
  }
  residual = std::sqrt(residual);
  // ||r|| in the M~^-1 norm: bounded through M~'s lowest eigenvalue where M
  // is definite; where it is singular, ||r|| / ||M~ y|| stands in for it.
  const double reach =
      mass_floor > 0.0 ? residual / std::sqrt(mass_floor) : residual / std::max(std::sqrt(mass_image), DBL_MIN);
  pair.reach = reach;
  pair.residual_bound = gap > 0.0 && std::isfinite(gap) ? std::min(reach, reach * reach / gap) : reach;
  pair.bound = pair.residual_bound + 2.0 * EPS * data;
}

// M~-orthonormalises the vectors in place (modified Gram-Schmidt), dropping
// none: a vector that collapses is replaced by a generic one and done again.
void orthonormalise(const ScaledPencil& p, std::vector<std::vector<double>>& ys) {
  for (std::size_t k = 0; k < ys.size(); ++k) {
    if (ys[k].size() != static_cast<std::size_t>(p.n())) ys[k] = varied_start(p.n(), static_cast<int>(k));
    for (int attempt = 0; attempt < 2; ++attempt) {
      for (std::size_t b = 0; b < k; ++b) {
        const double c = mass_product(p, ys[b].data(), ys[k].data());
        for (int i = 0; i < p.n(); ++i) ys[k][i] -= c * ys[b][i];
      }
      if (normalise(p, ys[k])) break;
      ys[k] = varied_start(p.n(), static_cast<int>(k) + 1);
    }
  }
}

}  // namespace

bool RefinedPair::exact() const {
  return converged && residual_bound <= 1e-6 * std::fabs(value) + (bound - residual_bound) + DBL_MIN;
}

double form(int n, const Dense& a, const double* y, const double* z) {
  Accumulator sum;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const double entry = a[dense_at(n, i, j)];
      if (entry == 0.0) continue;
      const double ay = entry * y[i];
      sum.add_product(ay, z[j]);
      sum.add_product(Accumulator::product_error(entry, y[i], ay), z[j]);
    }
  }
  return sum.value();
}

double mass_product(const ScaledPencil& p, const double* y, const double* z) {
  return form(p.n(), p.scaled_M(), y, z);
}

RefinedPair refine_pair(const ScaledPencil& p, double theta, std::vector<double> start, double low, double high,
                        double mass_floor, double gap) {
  RefinedPair out;
  std::vector<double> y = std::move(start);
  if (!normalise(p, y, false)) {
    y = generic_start(p.n());
    normalise(p, y, false);
  }
  theta = std::clamp(theta, low, high);
  auto factored = std::make_unique<Factored>(p, theta);
  double last_change = INFINITY;
  bool following = true;  // theta follows the Rayleigh quotient
  for (int step = 0; step < MAX_STEPS; ++step) {
    std::vector<double> z = times_mass(p, y);
    factored->solve(z);
    if (!normalise(p, z, false)) break;
    if (plain_form(p.n(), p.scaled_M(), z.data(), y.data()) < 0.0) {
      for (double& v : z) v = -v;
    }
    double change = 0.0, largest = 0.0;
    for (int i = 0; i < p.n(); ++i) {
      change = std::max(change, std::fabs(z[i] - y[i]));
      largest = std::max(largest, std::fabs(z[i]));
    }
    change /= largest;
    y = std::move(z);
    // Settled, or no longer improving at a theta that is held: the
    // solve's own rounding is all that still moves the vector.
    if (change <= SETTLED || (!following && change >= 0.5 * last_change)) {
      out.converged = change <= SETTLED || std::min(change, last_change) <= SETTLED_ENOUGH;
      break;
    }
    last_change = change;
    // Theta follows the Rayleigh quotient, just short of it, until the
    // vector is close; then it is held. A theta that equals the eigenvalue
    // to working precision would leave K~ - theta M~ singular to working
    // precision, and its solve no better than its rounding; one a relative
    // 1e-9 away still gains nine digits a step.
    if (following && step + 1 >= FIXED_STEPS) {
      const double quotient = plain_rayleigh_quotient(p, y);
      const double offset = APART * std::max(std::fabs(quotient), gap > 0.0 && std::isfinite(gap) ? 1e-3 * gap : 0.0);
      const double next = quotient - offset;
      // A theta already that close is kept: refactoring would gain nothing.
      const bool close = std::fabs(quotient - theta) <= 1e3 * offset;
      if (std::isfinite(next) && low <= next && next <= high && !close) {
        theta = next;
        factored = std::make_unique<Factored>(p, theta);
      }
      if (change <= CLOSE) following = false;
    }
  }
  out.vector = std::move(y);
  finish(p, out, mass_floor, gap);
  return out;
}

RefinedPair pair_as_given(const ScaledPencil& p, std::vector<double> vector, double mass_floor, double gap) {
  RefinedPair pair;
  pair.vector = std::move(vector);
  pair.converged = true;
  finish(p, pair, mass_floor, gap);
  return pair;
}

std::vector<RefinedPair> refine_cluster(const ScaledPencil& p, double theta,
                                        const std::vector<std::vector<double>>& starts, double mass_floor,
                                        double gap) {
  std::vector<std::vector<double>> ys = starts;
  orthonormalise(p, ys);
  const Factored factored(p, theta);
  for (int step = 0; step < CLUSTER_STEPS; ++step) {
    for (std::vector<double>& y : ys) {
      y = times_mass(p, y);
      factored.solve(y);
    }
    orthonormalise(p, ys);
  }
  std::vector<RefinedPair> out;
  for (std::vector<double>& y : ys) out.push_back(pair_as_given(p, std::move(y), mass_floor, gap));
  return out;
}

}  // namespace lowmode::check
