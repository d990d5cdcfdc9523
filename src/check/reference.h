// The LAPACK layer behind lowmode-check's reference, through LAPACK's
// Fortran interface (check/lapack.h). Each routine does one job on the pencil (K, M) of two
// symmetric n x n matrices and returns LAPACK's INFO (0 on success, as
// LAPACK defines it otherwise) together with the name of the routine it
// called, so that a failure can be reported as LAPACK's own.
//
// Matrices are dense n x n blocks in column-major order with leading
// dimension n; for a symmetric matrix that is also its row-major order.
#pragma once

#include <string>
#include <vector>

#include "common/matrix.h"

namespace lowmode::check {

using Dense = std::vector<double>;

// Where entry (row, column) of an n x n Dense lies.
inline std::size_t dense_at(int n, int row, int column) {
  return static_cast<std::size_t>(column) * static_cast<std::size_t>(n) + static_cast<std::size_t>(row);
}

// The leading n x n block of `a`, as a Dense.
Dense dense_of(int n, const Matrix& a);

// y' A z for the n x n block A, in working precision.
double plain_form(int n, const Dense& a, const double* y, const double* z);

// The infinity norm (largest absolute row sum) of the n x n block `a`; for a
// symmetric matrix it is also the 1-norm.
double norm_inf(int n, const Dense& a);

// What a LAPACK call returned: INFO and the routine's name, and for a
// result LAPACK accepted but this unit cannot, what is wrong with it.
struct LapackStatus {
  int info = 0;
  const char* routine = "";
  const char* fault = nullptr;
  bool ok() const { return info == 0 && fault == nullptr; }
};

// --- The number of eigenvalues below tau (a Sturm count) ---------------------
//
// The inertia of K - tau M from its symmetric indefinite factorisation
// L D L' (dsytrf, Bunch-Kaufman pivoting). D holds 1x1 and 2x2 blocks; each
// 1x1 block counts by its sign, and each 2x2 block by the signs of its two
// eigenvalues (a 2x2 block that dsytrf chooses is indefinite: it holds one
// negative eigenvalue). By Sylvester's law of inertia the count equals the
// number of eigenvalues of (K, M) below tau, when M is positive semi-definite
// and K is positive definite on M's null space.
//   n, K, M   the pencil
//   tau       where to count
//   below     on return, the number of negative eigenvalues of K - tau M
//   singular  on return, whether D has a zero 1x1 block (tau is then an
//             eigenvalue to working precision, and dsytrf's INFO, a positive
//             number, is not reported as a failure)
LapackStatus count_below(int n, const Dense& K, const Dense& M, double tau, int& below, bool& singular);

// --- The kind of the mass matrix ---------------------------------------------

enum class MassKind {
  positive_definite,      // every eigenvalue of M above the zero threshold
  singular_semidefinite,  // none below minus the threshold, some within it
  indefinite,             // some eigenvalue below minus the threshold
};

// The eigenvalues of M alone (dsyevd) decide its kind. An eigenvalue counts
// as zero when its magnitude is at most n eps ||M||, the same threshold at
// which a generalized eigenvalue counts as infinite. A matrix whose Cholesky
// factorisation succeeds with a condition estimate that clears the
// threshold is definite without them.
//   kind        on return, M's kind
//   lowest      on return, M's lowest eigenvalue (for a definite M passed by
//               its Cholesky factorisation, an estimate from below: the
//               reciprocal condition estimate times ||M|| / n)
//   null_space  on return, an orthonormal basis of the eigenvectors whose
//               eigenvalues count as zero, one vector of n entries after
//               another (empty when M is positive definite)
LapackStatus classify_mass(int n, const Dense& M, MassKind& kind, double& lowest, Dense& null_space);

// Whether Z' K Z is positive definite (its Cholesky factorisation by dpotrf
// succeeds), for the `columns` basis vectors of n entries in Z: K restricted
// to M's null space. A failed factorisation is an answer here, not an error.
LapackStatus positive_definite_on(int n, const Dense& K, const Dense& Z, int columns, bool& definite);

// --- Eigenpairs ----------------------------------------------------------------

// The finite eigenvalues of (K, M) in ascending order, with their
// eigenvectors normalised so that z' M z = 1: vector j is entries
// j n .. j n + n - 1 of `vectors`. `infinite` counts the infinite ones.
struct Spectrum {
  int n = 0;
  std::vector<double> values;
  Dense vectors;
  int infinite = 0;
  int size() const { return static_cast<int>(values.size()); }
  const double* vector(int j) const { return vectors.data() + static_cast<std::size_t>(j) * n; }
};

// For M positive definite: every eigenpair at once by dsygvd (divide and
// conquer on the Cholesky-reduced standard problem); without `vectors`,
// the eigenvalues alone (and `out.vectors` empty), at about a third of the
// cost.
LapackStatus definite_spectrum(int n, const Dense& K, const Dense& M, Spectrum& out, bool vectors = true);

// For M positive semi-definite and singular, with K positive definite on its
// null space: the QZ algorithm (dggev) on (K, M). An eigenvalue
// alpha / beta counts as infinite when |beta| <= n eps ||M||; each finite
// eigenvector is normalised to z' M z = 1 (positive, since z cannot lie in
// M's null space). Such a pencil has real eigenvalues only; when rounding
// splits a close pair into complex conjugates with an imaginary part under
// 1e-8 of their magnitude, the pair counts as a double eigenvalue with the
// real and imaginary parts of its vector as two eigenvectors. A larger
// imaginary part is reported as a fault of dggev's result.
LapackStatus semidefinite_spectrum(int n, const Dense& K, const Dense& M, Spectrum& out);

}  // namespace lowmode::check
