// The pencil (K, M) as lowmode-check's reference works on it: the matrices
// as read, and a copy scaled by powers of two, D K D and D M D with D
// diagonal, each times a power of two of its own. Scaling by powers of two
// is exact (short of underflow below the smallest normal double), keeps the
// eigenvalues up to the power of two between the two factors and the
// eigenvectors up to D, and brings entries of any size (penalty supports of
// 1e16, rotational inertias of 1e-10, entries near the overflow threshold)
// to the order of 1, where sums, norms and factorisations cannot overflow.
#pragma once

#include <vector>

#include "check/reference.h"
#include "common/matrix.h"

namespace lowmode::check {

class ScaledPencil {
 public:
  // From the leading n x n blocks of K and M, whose entries are finite.
  ScaledPencil(int n, const Matrix& K, const Matrix& M);

  int n() const { return n_; }
  const Dense& K() const { return K_; }  // as read, column-major
  const Dense& M() const { return M_; }
  const Dense& scaled_K() const { return scaled_K_; }
  const Dense& scaled_M() const { return scaled_M_; }

  // An eigenvalue of the pencil as read from one of the scaled pencil, and
  // back: exact, but for results beyond the range of double (an infinity) or
  // below the smallest normal double.
  double unscaled_value(double scaled) const;
  double scaled_value(double value) const;

  // The eigenvector x of the pencil as read from an eigenvector y of the
  // scaled one, with x' M x = y' M~ y.
  std::vector<double> unscaled_vector(const double* y) const;
  // And back.
  std::vector<double> scaled_vector(const double* x) const;

 private:
  int n_;
  Dense K_, M_, scaled_K_, scaled_M_;
  std::vector<int> row_exponent_;  // D = diag(2^row_exponent_)
  int k_exponent_ = 0, m_exponent_ = 0;  // m_exponent_ is even
};

}  // namespace lowmode::check
