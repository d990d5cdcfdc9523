#include "check/exact_reference.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/format.h"

namespace lowmode::check {
namespace {

constexpr double INF = HUGE_VAL;

// Bisection on the counts stops once it has isolated an eigenvalue within
// this share of its magnitude; refinement takes it from there.
constexpr double ISOLATED = 1e-6;
constexpr int MAX_BISECTIONS = 400;

// Bisection works on sign(x) log(1 + |x| / TINY), so that it halves
// exponents as well as mantissas: scaled eigenvalues may lie anywhere from
// far below 1 to far above it.
constexpr double TINY = 1e-290;
double stretched(double x) { return std::copysign(std::log1p(std::fabs(x) / TINY), x); }
double unstretched(double t) { return std::copysign(std::expm1(std::fabs(t)) * TINY, t); }

std::string lapack_failure(const LapackStatus& status) {
  return status.fault ? format<"LAPACK's %s gave %s">(status.routine, status.fault)
                      : format<"LAPACK's %s failed (INFO = %d)">(status.routine, status.info);
}

// The eigenvalues and eigenvectors of the small symmetric matrix a (k x k,
// row-major) by cyclic Jacobi rotations: on return a is diagonal and v's
// columns hold the eigenvectors.
void jacobi(int k, std::vector<double>& a, std::vector<double>& v) {
  v.assign(static_cast<std::size_t>(k) * k, 0.0);
  for (int i = 0; i < k; ++i) v[static_cast<std::size_t>(i) * k + i] = 1.0;
  const auto A = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(i) * k + j]; };
  for (int sweep = 0; sweep < 50; ++sweep) {
    double off = 0.0, diagonal = 0.0;
    for (int i = 0; i < k; ++i) {
      diagonal += A(i, i) * A(i, i);
      for (int j = i + 1; j < k; ++j) off += A(i, j) * A(i, j);
    }
    if (off <= DBL_EPSILON * DBL_EPSILON * diagonal) return;
    for (int p = 0; p < k; ++p) {
      for (int q = p + 1; q < k; ++q) {
        if (A(p, q) == 0.0) continue;
        const double theta = (A(q, q) - A(p, p)) / (2.0 * A(p, q));
        const double t = std::copysign(1.0, theta) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int r = 0; r < k; ++r) {
          const double arp = A(r, p), arq = A(r, q);
          A(r, p) = c * arp - s * arq;
          A(r, q) = s * arp + c * arq;
        }
        for (int r = 0; r < k; ++r) {
          const double apr = A(p, r), aqr = A(q, r);
          A(p, r) = c * apr - s * aqr;
          A(q, r) = s * apr + c * aqr;
        }
        for (int r = 0; r < k; ++r) {
          double& vrp = v[static_cast<std::size_t>(r) * k + p];
          double& vrq = v[static_cast<std::size_t>(r) * k + q];
          const double x = vrp, y = vrq;
          vrp = c * x - s * y;
          vrq = s * x + c * y;
        }
      }
    }
  }
}

}  // namespace

bool Mode::indistinct_from(double tau) const { return !(std::fabs(value - tau) > bound); }

ExactReference::ExactReference(const Problem& problem) : pencil_(problem.n, problem.K, problem.M) {
  const int n = pencil_.n();
  Dense null_space;
  double scaled_lowest = 0.0;
  LapackStatus status = classify_mass(n, pencil_.scaled_M(), mass_kind_, scaled_lowest, null_space);
  if (!status.ok()) {
    failure_ = lapack_failure(status);
    return;
  }
  if (mass_kind_ == MassKind::indefinite) {
    // The negative eigenvalue the user is told of is M's own, unscaled
    // (where LAPACK finds it so; else the scaled M's).
    MassKind kind;
    Dense unused;
    double unscaled_lowest = 0.0;
    const bool found = classify_mass(n, pencil_.M(), kind, unscaled_lowest, unused).ok() && unscaled_lowest < 0.0;
    lowest_mass_ = found ? unscaled_lowest : scaled_lowest;
    ordered_ = false;
    return;
  }
  if (mass_kind_ == MassKind::positive_definite) {
    scaled_mass_floor_ = scaled_lowest;
  } else {
    massless_ = static_cast<int>(null_space.size()) / n;
    status = positive_definite_on(n, pencil_.scaled_K(), null_space, massless_, ordered_);
    if (!status.ok()) {
      failure_ = lapack_failure(status);
      return;
    }
    if (!ordered_) return;
  }

  Spectrum spectrum;
  status = mass_kind_ == MassKind::positive_definite
               ? definite_spectrum(n, pencil_.scaled_K(), pencil_.scaled_M(), spectrum, false)
               : semidefinite_spectrum(n, pencil_.scaled_K(), pencil_.scaled_M(), spectrum);
  if (!status.ok() && mass_kind_ == MassKind::positive_definite && status.info > 0) {
    // M~ passed as definite, but not its Cholesky factorisation: QZ takes it.
    status = semidefinite_spectrum(n, pencil_.scaled_K(), pencil_.scaled_M(), spectrum);
  }
  if (!status.ok()) {
    failure_ = lapack_failure(status);
    return;
  }
  infinite_ = spectrum.infinite;
  approximate_ = spectrum.values;
  // LAPACK's eigenvectors where it gave them; otherwise refinement starts
  // from a generic vector, which inverse iteration at LAPACK's eigenvalue
  // turns into the eigenvector in a step or two.
  starts_.resize(spectrum.size());
  if (!spectrum.vectors.empty()) {
    for (int j = 0; j < spectrum.size(); ++j) starts_[j].assign(spectrum.vector(j), spectrum.vector(j) + n);
  }
  modes_.resize(approximate_.size());
  isolated_.assign(approximate_.size(), false);
}

double ExactReference::value(int j) const {
  return modes_[j] ? modes_[j]->value : pencil_.unscaled_value(approximate_[j]);
}

int ExactReference::scaled_count(double tau) {
  if (std::isnan(tau)) return -1;
  if (tau == INF) return finite();
  if (tau == -INF) return 0;
  const auto known = counts_.find(tau);
  if (known != counts_.end()) return known->second;
  int below = 0;
  bool singular = false;
  const LapackStatus status = check::count_below(n(), pencil_.scaled_K(), pencil_.scaled_M(), tau, below, singular);
  if (!status.ok()) {
    failure_ = lapack_failure(status);
    return -1;
  }
  counts_[tau] = below;
  return below;
}

int ExactReference::count_below(double tau) {
  if (failed()) return -1;
  return scaled_count(pencil_.scaled_value(tau));
}

double ExactReference::scaled_gap(int j) const {
  double gap = INF;
  const double v = approximate_[j];
  for (int k = 0; k < finite(); ++k) {
    const double d = std::fabs(approximate_[k] - v);
    if (k != j && d > REPEATED_GAP * std::fabs(v)) gap = std::min(gap, d);
  }
  return gap;
}

void ExactReference::keep(int j, const RefinedPair& pair) {
  Mode mode;
  mode.scaled_value = pair.value;
  mode.scaled_bound = pair.bound;
  mode.scaled = pair.vector;
  mode.value = pencil_.unscaled_value(pair.value);
  mode.bound = pencil_.unscaled_value(pair.bound);
  mode.vector = pencil_.unscaled_vector(pair.vector.data());
  modes_[j] = std::move(mode);
}

// The modes lo .. hi - 1 that the counts find within the pair's bound (or
// the repeated-eigenvalue gap) of its eigenvalue; false on a failure.
bool ExactReference::counts_around(const RefinedPair& pair, int& lo, int& hi) {
  const double delta = std::max({REPEATED_GAP * std::fabs(pair.value), 4.0 * pair.bound, DBL_MIN});
  lo = scaled_count(pair.value - delta);
  hi = scaled_count(pair.value + delta);
  return lo >= 0 && hi >= 0;
}

// Places a refined pair by the counts around its eigenvalue and keeps it;
// a repeated eigenvalue (or several the bound cannot part) is refined with
// its neighbours as one block, then split by Rayleigh-Ritz. Returns whether
// mode j is now known.
bool ExactReference::confirm(int j) {
  const double v = approximate_[j];
  const RefinedPair pair =
      refine_pair(pencil_, v, starts_[j], -INF, INF, scaled_mass_floor_, scaled_gap(j));
  int lo = 0, hi = 0;
  if (!counts_around(pair, lo, hi)) return false;
  if (hi - lo >= 2 && lo <= j && j < hi) {
    keep_cluster(lo, hi, pair.value);
    return true;
  }
  if (hi - lo != 1 || !pair.exact()) return false;
  if (!modes_[lo]) keep(lo, pair);
  return lo == j;
}

// Modes lo .. hi - 1, whose eigenvalues lie together near theta: inverse
// iteration on the block of their starts, then the eigenvectors of K~
// within the subspace they span, each refined where it stands apart.
void ExactReference::keep_cluster(int lo, int hi, double theta) {
  std::vector<std::vector<double>> starts(starts_.begin() + lo, starts_.begin() + hi);
  double outside = INF;
  if (lo > 0) outside = std::min(outside, std::fabs(theta - approximate_[lo - 1]));
  if (hi < finite()) outside = std::min(outside, std::fabs(approximate_[hi] - theta));
  std::vector<RefinedPair> block = refine_cluster(pencil_, theta, starts, scaled_mass_floor_, outside);
  const int k = hi - lo;
  std::vector<double> projected(static_cast<std::size_t>(k) * k), rotation;
  for (int a = 0; a < k; ++a) {
    for (int b = 0; b < k; ++b) {
      projected[static_cast<std::size_t>(a) * k + b] =
          form(n(), pencil_.scaled_K(), block[a].vector.data(), block[b].vector.data());
    }
  }
  jacobi(k, projected, rotation);
  std::vector<RefinedPair> ritz;
  for (int c = 0; c < k; ++c) {
    std::vector<double> y(n(), 0.0);
    for (int a = 0; a < k; ++a) {
      for (int i = 0; i < n(); ++i) y[i] += rotation[static_cast<std::size_t>(a) * k + c] * block[a].vector[i];
    }
    const double theta = projected[static_cast<std::size_t>(c) * k + c];
    ritz.push_back(refine_pair(pencil_, theta, y, -INF, INF, scaled_mass_floor_, outside));
  }
  std::sort(ritz.begin(), ritz.end(), [](const RefinedPair& x, const RefinedPair& y) { return x.value < y.value; });
  // Ritz vectors whose eigenvalues are repeated keep the block's vectors,
  // which span their eigenspace whatever refine_pair drew each towards.
  for (int c = 0; c < k; ++c) {
    const bool repeated_below =
        c > 0 && std::fabs(ritz[c].value - ritz[c - 1].value) <= REPEATED_GAP * std::fabs(ritz[c].value);
    const bool repeated_above =
        c + 1 < k && std::fabs(ritz[c + 1].value - ritz[c].value) <= REPEATED_GAP * std::fabs(ritz[c].value);
    if (repeated_below || repeated_above) {
      RefinedPair kept = block[c];
      kept.value = ritz[c].value;
      kept.bound = std::max(ritz[c].bound, block[c].bound);
      keep(lo + c, kept);
    } else {
      keep(lo + c, ritz[c]);
    }
  }
}

// Finds mode j by bisection on the counts alone, for when LAPACK's estimate
// refined to another mode.
bool ExactReference::locate(int j) {
  double reach = 1.0;
  for (double v : approximate_) reach = std::max(reach, 4.0 * std::fabs(v));
  int low_count = scaled_count(-reach), high_count = scaled_count(reach);
  for (int grow = 0; grow < 60 && (low_count > 0 || high_count < finite()) && low_count >= 0 && high_count >= 0;
       ++grow) {
    reach *= 16.0;
    low_count = scaled_count(-reach);
    high_count = scaled_count(reach);
  }
  if (low_count != 0 || high_count != finite()) return false;
  double a = -reach, b = reach;
  for (int step = 0; step < MAX_BISECTIONS; ++step) {
    const bool narrow = b - a <= ISOLATED * std::max(std::fabs(a), std::fabs(b));
    if (low_count == j && high_count == j + 1 && narrow) break;
    if (high_count - low_count >= 2 && b - a <= 0.25 * REPEATED_GAP * std::max(std::fabs(a), std::fabs(b))) break;
    const double middle = unstretched(0.5 * (stretched(a) + stretched(b)));
    if (!(a < middle && middle < b)) break;
    const int count = scaled_count(middle);
    if (count < 0) return false;
    if (count <= j) {
      a = middle;
      low_count = count;
    } else {
      b = middle;
      high_count = count;
    }
  }
  if (!(low_count <= j && j < high_count)) return false;
  const double middle = unstretched(0.5 * (stretched(a) + stretched(b)));
  if (high_count - low_count >= 2) {
    keep_cluster(low_count, high_count, middle);
    return true;
  }
  const RefinedPair pair = refine_pair(pencil_, middle, starts_[j], a, b, scaled_mass_floor_, scaled_gap(j));
  int lo = 0, hi = 0;
  if (!pair.exact() || !counts_around(pair, lo, hi) || !(lo <= j && j < hi)) return false;
  keep(j, pair);
  return true;
}

const Mode* ExactReference::mode(int j) {
  if (j < 0 || j >= finite()) return nullptr;
  if (modes_[j]) return &*modes_[j];
  if (failed()) return nullptr;
  if (!confirm(j) && !modes_[j] && !failed() && !locate(j) && !failed()) {
    failure_ = format<"the refined mode %d and the Sturm counts around it disagree">(j + 1);
  }
  return modes_[j] ? &*modes_[j] : nullptr;
}

int ExactReference::nearest(double lambda) {
  if (finite() == 0 || failed() || std::isnan(lambda)) return -1;
  const int count = count_below(lambda);
  if (count < 0) return -1;
  int best = -1;
  for (int j : {count - 1, count}) {
    if (j < 0 || j >= finite() || !mode(j)) continue;
    if (best < 0 || std::fabs(modes_[j]->value - lambda) < std::fabs(modes_[best]->value - lambda)) best = j;
  }
  return best;
}

bool ExactReference::refine_all(int count) {
  if (failed()) return false;
  count = std::min(count, finite());
  if (count <= 0) return true;
  std::vector<std::optional<RefinedPair>> pairs(count);
  std::vector<double> values(count);
  // Many modes at once: LAPACK's eigenvectors cost less than refining each
  // from a generic start, and where one already is its mode's to the bounds
  // (its residual leaves the eigenvalue exact and the vector within 1e-10 of
  // the gap), it is taken as it is.
  Spectrum with_vectors;
  const bool vectors = count > 2 && starts_[0].empty() && mass_kind_ == MassKind::positive_definite &&
                       definite_spectrum(n(), pencil_.scaled_K(), pencil_.scaled_M(), with_vectors).ok() &&
                       with_vectors.size() == finite();
  for (int j = 0; j < count; ++j) {
    if (modes_[j]) {
      values[j] = modes_[j]->scaled_value;
      continue;
    }
    const double gap = scaled_gap(j);
    if (vectors) {
      RefinedPair given = pair_as_given(
          pencil_, std::vector<double>(with_vectors.vector(j), with_vectors.vector(j) + n()), scaled_mass_floor_, gap);
      if (given.exact() && given.reach <= 1e-10 * gap) pairs[j] = std::move(given);
    }
    if (!pairs[j]) pairs[j] = refine_pair(pencil_, approximate_[j], starts_[j], -INF, INF, scaled_mass_floor_, gap);
    values[j] = pairs[j]->value;
  }
  // One count halfway between each two neighbours: mode j is placed when
  // exactly one eigenvalue lies between the counts on either side of it.
  const auto next = [&](int j) { return j + 1 < count ? values[j + 1] : approximate_[j + 1]; };
  std::vector<int> between(count + 1, -1);  // between[j]: the count below mode j's lower midpoint
  std::vector<double> point(count + 1);
  for (int j = 0; j <= count; ++j) {
    if (j == count && count == finite()) {
      point[j] = INF;
      between[j] = finite();
      continue;
    }
    // Below mode 0, as far below it as its neighbour lies above (or as its
    // own size, if more); elsewhere halfway between neighbours.
    point[j] = j == 0 ? values[0] - std::max(std::fabs(values[0]), finite() > 1 ? std::fabs(next(0) - values[0]) : 1.0)
                      : 0.5 * (values[j - 1] + (j < count ? values[j] : approximate_[j]));
    between[j] = scaled_count(point[j]);
    if (between[j] < 0) return false;
  }
  for (int j = 0; j < count; ++j) {
    const bool alone = between[j] == j && between[j + 1] == j + 1;
    const double v = values[j], spread = REPEATED_GAP * std::fabs(v);
    if (alone && pairs[j] && pairs[j]->exact() && !modes_[j]) keep(j, *pairs[j]);
    if (alone && modes_[j] && point[j] < v - spread && point[j + 1] > v + spread) isolated_[j] = true;
  }
  for (int j = 0; j < count; ++j) {
    if (!mode(j)) return false;
  }
  return !failed();
}

Range ExactReference::cluster(int j) {
  Range r{j, j};
  const Mode* m = mode(j);
  if (!m || isolated_[j]) return r;
  const double v = m->scaled_value, spread = REPEATED_GAP * std::fabs(v);
  const int lo = scaled_count(v - spread), hi = scaled_count(v + spread);
  if (lo < 0 || hi < 0) return r;
  r.lo = std::min(j, lo);
  r.hi = std::max(j, hi - 1);
  for (int k = r.lo; k <= r.hi; ++k) {
    if (!mode(k)) return Range{j, j};
  }
  return r;
}

}  // namespace lowmode::check
