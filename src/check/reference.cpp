/*
 * Computes lowmode-check's reference results for a pencil (K, M) of symmetric matrices held as
 * column-major Dense blocks: a Sturm count of eigenvalues below a shift, the kind of M, whether K
 * is definite on M's null space, and the finite eigenpairs. Each LAPACK routine is called twice,
 * first with LWORK = -1 to learn its workspace size and then for real. Results come back through
 * reference parameters, with a LapackStatus naming the routine on failure. The caller picks
 * definite_spectrum or semidefinite_spectrum from what classify_mass and positive_definite_on
 * report.
 */
#include "check/reference.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>

#include "check/lapack.h"

namespace lowmode::check {
namespace {

// Zero thresholds scale with size and norm: n eps ||M|| for n = 10 and ||M|| = 4 is about 8.9e-15.
constexpr double EPS = DBL_EPSILON;

// The largest imaginary part, relative to the magnitude, that a complex pair
// from dggev may have and still count as a double real eigenvalue.
constexpr double COMPLEX_PAIR_TOLERANCE = 1e-8;

// A workspace of the size LAPACK asked for in its query (LWORK = -1).
std::vector<double> workspace(double asked) {
  // The query returns its size as a double; the floor of 1 keeps the array nonempty even when the
  // answer is 0.
  return std::vector<double>(std::max<std::size_t>(1, static_cast<std::size_t>(asked)));
}


}  // namespace

Dense dense_of(int n, const Matrix& a) {
  // Column j of the result is column j of `a`, read as a[i][j] with row index first.
  Dense d(static_cast<std::size_t>(n) * n);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) d[dense_at(n, i, j)] = a[i][j];
  }
  return d;
}

// Each outer step forms y' A e_j and weights it by z[j], so the sum is y' A z with no extra
// storage.
double plain_form(int n, const Dense& a, const double* y, const double* z) {
  double sum = 0.0;
  for (int j = 0; j < n; ++j) {
    double column = 0.0;
    for (int i = 0; i < n; ++i) column += a[dense_at(n, i, j)] * y[i];
    sum += column * z[j];
  }
  return sum;
}

double norm_inf(int n, const Dense& a) {
  double best = 0.0;
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) sum += std::fabs(a[dense_at(n, i, j)]);
    best = std::max(best, sum);
  }
  return best;
}

LapackStatus count_below(int n, const Dense& K, const Dense& M, double tau, int& below, bool& singular) {
  Dense a(K.size());
  // dsytrf with 'L' reads only the lower triangle, but forming every entry keeps the loop a single
  // pass.
  for (std::size_t k = 0; k < a.size(); ++k) a[k] = K[k] - tau * M[k];
  std::vector<int> ipiv(n);
  int info = 0, lwork = -1;
  double asked = 0.0;
  lapack::dsytrf_("L", &n, a.data(), &n, ipiv.data(), &asked, &lwork, &info, 1);
  std::vector<double> work = workspace(asked);
  lwork = static_cast<int>(work.size());
  lapack::dsytrf_("L", &n, a.data(), &n, ipiv.data(), work.data(), &lwork, &info, 1);
  below = 0;
  singular = false;
  // Only a negative INFO (an illegal argument) is a failure; a positive one means a zero diagonal
  // block, which the loop below reports through `singular`.
  if (info < 0) return {info, "dsytrf"};
  // With 'L', ipiv[k] > 0 marks a 1x1 block at k, and ipiv[k] = ipiv[k+1] < 0
  // a 2x2 block at k, k+1.
  for (int k = 0; k < n;) {
    if (ipiv[k] > 0) {
      const double d = a[dense_at(n, k, k)];
      below += d < 0.0;
      singular = singular || d == 0.0;
      k += 1;
    } else {
      // A 2x2 block sits in the lower part: p at (k, k), q below it, r at (k+1, k+1). A negative
      // determinant means eigenvalues of opposite signs; otherwise both share p's sign, so p = -2,
      // q = 1, r = -3 gives det 5 and counts 2.
      const double p = a[dense_at(n, k, k)], q = a[dense_at(n, k + 1, k)], r = a[dense_at(n, k + 1, k + 1)];
      const double det = p * r - q * q;
      if (det < 0.0) {
        below += 1;
      } else {
        below += (p < 0.0) ? 2 : 0;
        singular = singular || det == 0.0;
      }
      k += 2;
    }
  }
  return {};
}

LapackStatus classify_mass(int n, const Dense& M, MassKind& kind, double& lowest, Dense& null_space) {
  null_space.clear();
  const double norm = norm_inf(n, M);
  const double zero = n * EPS * norm;
  // Most mass matrices are definite: a Cholesky factorisation says so at a
  // fraction of the cost of their eigenvalues, and the condition estimate
  // from it stands in for the lowest eigenvalue (within a factor of about n).
  {
    Dense factor = M;
    int info = 0;
    lapack::dpotrf_("U", &n, factor.data(), &n, &info, 1);
    if (info == 0) {
      double rcond = 0.0;
      std::vector<double> work(3 * static_cast<std::size_t>(n));
      std::vector<int> iwork(n);
      lapack::dpocon_("U", &n, factor.data(), &n, &norm, &rcond, work.data(), iwork.data(), &info, 1);
      // The condition estimate times ||M|| approximates 1 / ||M^-1||; norm 2, rcond 0.25, n 4
      // gives 0.125 as `lowest`.
      if (info == 0 && rcond * norm / n > zero) {
        kind = MassKind::positive_definite;
        lowest = rcond * norm / n;
        return {};
      }
    }
  }
  // Otherwise the eigenvalues, and the eigenvectors of those that count as
  // zero.
  for (const char* job : {"N", "V"}) {
    Dense z = M;
    std::vector<double> w(n);
    int info = 0, lwork = -1, liwork = -1, iasked = 0;
    double asked = 0.0;
    lapack::dsyevd_(job, "U", &n, z.data(), &n, w.data(), &asked, &lwork, &iasked, &liwork, &info, 1, 1);
    std::vector<double> work = workspace(asked);
    std::vector<int> iwork(std::max(1, iasked));
    lwork = static_cast<int>(work.size());
    liwork = static_cast<int>(iwork.size());
    lapack::dsyevd_(job, "U", &n, z.data(), &n, w.data(), work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1);
    if (info != 0) return {info, "dsyevd"};
    // dsyevd returns eigenvalues in ascending order, so w[0] is the lowest.
    lowest = w[0];
    if (w[0] < -zero) {
      kind = MassKind::indefinite;
      return {};
    }
    if (w[0] > zero) {
      kind = MassKind::positive_definite;
      return {};
    }
    if (*job == 'N') continue;
    // Ascending order puts the zero eigenvalues first; each copies its whole column of z, n
    // entries.
    for (int j = 0; j < n && w[j] <= zero; ++j) {
      null_space.insert(null_space.end(), z.begin() + static_cast<std::ptrdiff_t>(dense_at(n, 0, j)),
                        z.begin() + static_cast<std::ptrdiff_t>(dense_at(n, 0, j + 1)));
    }
  }
  // Reached only after the "V" pass finds w[0] within [-zero, zero].
  kind = MassKind::singular_semidefinite;
  return {};
}

LapackStatus positive_definite_on(int n, const Dense& K, const Dense& Z, int columns, bool& definite) {
  // R = Z' K Z, columns x columns.
  Dense kz(static_cast<std::size_t>(n) * columns, 0.0);
  for (int c = 0; c < columns; ++c) {
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) kz[dense_at(n, i, c)] += K[dense_at(n, i, j)] * Z[dense_at(n, j, c)];
    }
  }
  // r is filled in full, though dpotrf with "U" reads only its upper triangle.
  Dense r(static_cast<std::size_t>(columns) * columns, 0.0);
  for (int c = 0; c < columns; ++c) {
    for (int b = 0; b < columns; ++b) {
      double sum = 0.0;
      for (int i = 0; i < n; ++i) sum += Z[dense_at(n, i, b)] * kz[dense_at(n, i, c)];
      r[dense_at(columns, b, c)] = sum;
    }
  }
  int info = 0;
  lapack::dpotrf_("U", &columns, r.data(), &columns, &info, 1);
  if (info < 0) return {info, "dpotrf"};
  // A positive INFO means a leading minor is not positive: the answer "not definite", not an
  // error.
  definite = info == 0;
  return {};
}

LapackStatus definite_spectrum(int n, const Dense& K, const Dense& M, Spectrum& out, bool vectors) {
  out = Spectrum{};
  out.n = n;
  // dsygvd overwrites its A with the eigenvectors and its B with the Cholesky factor, hence the
  // copies of K and M.
  out.vectors = K;
  Dense b = M;
  out.values.resize(n);
  const int itype = 1;
  const char* job = vectors ? "V" : "N";
  int info = 0, lwork = -1, liwork = -1, iasked = 0;
  double asked = 0.0;
  lapack::dsygvd_(&itype, job, "U", &n, out.vectors.data(), &n, b.data(), &n, out.values.data(), &asked, &lwork,
                  &iasked, &liwork, &info, 1, 1);
  std::vector<double> work = workspace(asked);
  std::vector<int> iwork(std::max(1, iasked));
  lwork = static_cast<int>(work.size());
  liwork = static_cast<int>(iwork.size());
  lapack::dsygvd_(&itype, job, "U", &n, out.vectors.data(), &n, b.data(), &n, out.values.data(), work.data(), &lwork,
                  iwork.data(), &liwork, &info, 1, 1);
  // On failure both outputs are emptied, so no partial spectrum survives.
  if (info != 0) {
    out.values.clear();
    out.vectors.clear();
    return {info, "dsygvd"};
  }
  if (!vectors) out.vectors.clear();
  return {};
}

LapackStatus semidefinite_spectrum(int n, const Dense& K, const Dense& M, Spectrum& out) {
  out = Spectrum{};
  out.n = n;
  Dense a = K, b = M, vr(static_cast<std::size_t>(n) * n);
  std::vector<double> alphar(n), alphai(n), beta(n);
  int info = 0, lwork = -1, one = 1;
  double asked = 0.0, unused = 0.0;
  // Only right eigenvectors are asked for; `unused` with leading dimension 1 fills the left-vector
  // slot.
  lapack::dggev_("N", "V", &n, a.data(), &n, b.data(), &n, alphar.data(), alphai.data(), beta.data(), &unused, &one,
                 vr.data(), &n, &asked, &lwork, &info, 1, 1);
  std::vector<double> work = workspace(asked);
  lwork = static_cast<int>(work.size());
  lapack::dggev_("N", "V", &n, a.data(), &n, b.data(), &n, alphar.data(), alphai.data(), beta.data(), &unused, &one,
                 vr.data(), &n, work.data(), &lwork, &info, 1, 1);
  if (info != 0) return {info, "dggev"};

  // The same threshold as a zero eigenvalue of M in classify_mass.
  const double infinite_beta = n * EPS * norm_inf(n, M);
  struct Pair {
    double value;
    std::vector<double> vector;
  };
  std::vector<Pair> finite;
  const auto column = [&](int j) {
    return std::vector<double>(vr.begin() + static_cast<std::ptrdiff_t>(dense_at(n, 0, j)),
                               vr.begin() + static_cast<std::ptrdiff_t>(dense_at(n, 0, j + 1)));
  };
  for (int j = 0; j < n; ++j) {
    // Infinite eigenvalues are only counted; their columns appear in neither values nor vectors.
    if (std::fabs(beta[j]) <= infinite_beta) {
      ++out.infinite;
      continue;
    }
    const double value = alphar[j] / beta[j];
    if (alphai[j] == 0.0) {
      finite.push_back({value, column(j)});
      continue;
    }
    // A complex pair takes columns j and j + 1.
    if (std::fabs(alphai[j]) > COMPLEX_PAIR_TOLERANCE * std::hypot(alphar[j], alphai[j]) || j + 1 >= n) {
      return {0, "dggev", "a complex pair of eigenvalues, which this pencil cannot have"};
    }
    finite.push_back({value, column(j)});
    finite.push_back({value, column(j + 1)});
    ++j;
  }
  // A stable sort keeps equal values in dggev's order, so the two columns of a pair stay adjacent.
  std::stable_sort(finite.begin(), finite.end(), [](const Pair& x, const Pair& y) { return x.value < y.value; });
  for (Pair& pair : finite) {
    // Dividing by sqrt(z' M z) makes each vector satisfy z' M z = 1.
    const double scale = std::sqrt(plain_form(n, M, pair.vector.data(), pair.vector.data()));
    for (double& v : pair.vector) v /= scale;
    out.values.push_back(pair.value);
    out.vectors.insert(out.vectors.end(), pair.vector.begin(), pair.vector.end());
  }
  return {};
}

}  // namespace lowmode::check
