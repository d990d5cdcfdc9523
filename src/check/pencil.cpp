#include "check/pencil.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace lowmode::check {
namespace {

// D's exponents stay within this, so that no scaled entry can overflow.
constexpr int MAX_ROW_EXPONENT = 400;

// The binary exponent of the largest entry of a after D scaling, or INT_MIN
// when every entry is zero.
int largest_exponent(int n, const Dense& a, const std::vector<int>& d) {
  int largest = INT_MIN;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const double v = a[dense_at(n, i, j)];
      if (v != 0.0) largest = std::max(largest, std::ilogb(v) + d[i] + d[j]);
    }
  }
  return largest;
}

// 2^exponent D a D.
Dense scaled(int n, const Dense& a, const std::vector<int>& d, int exponent) {
  Dense out(a.size());
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) out[dense_at(n, i, j)] = std::ldexp(a[dense_at(n, i, j)], exponent + d[i] + d[j]);
  }
  return out;
}

}  // namespace

ScaledPencil::ScaledPencil(int n, const Matrix& K, const Matrix& M)
    : n_(n), K_(dense_of(n, K)), M_(dense_of(n, M)), row_exponent_(n, 0) {
  // Each row and column scaled so that the larger of its two diagonal
  // entries, each relative to its matrix's largest entry, is of order 1:
  // a freedom in other units than the rest (millimetres among metres, say)
  // then weighs like the others.
  const std::vector<int> none(n, 0);
  const int k_largest = largest_exponent(n, K_, none), m_largest = largest_exponent(n, M_, none);
  for (int i = 0; i < n; ++i) {
    const double k = k_largest == INT_MIN ? 0.0 : std::ldexp(std::fabs(K_[dense_at(n, i, i)]), -k_largest);
    const double m = m_largest == INT_MIN ? 0.0 : std::ldexp(std::fabs(M_[dense_at(n, i, i)]), -m_largest);
    const double diagonal = std::max(k, m);
    if (diagonal > 0.0) {
      const int e = std::ilogb(diagonal);
      row_exponent_[i] = std::clamp(-(e >= 0 ? e / 2 : (e - 1) / 2), -MAX_ROW_EXPONENT, MAX_ROW_EXPONENT);
    }
  }
  // Then each matrix as a whole, so that its largest entry lies in [1/4, 1):
  // M's factor an even power of two, whose square root is exact.
  const int k_top = largest_exponent(n, K_, row_exponent_), m_top = largest_exponent(n, M_, row_exponent_);
  k_exponent_ = k_top == INT_MIN ? 0 : -k_top - 1;
  m_exponent_ = m_top == INT_MIN ? 0 : -m_top - 1;
  if (m_exponent_ % 2 != 0) m_exponent_ -= 1;
  scaled_K_ = scaled(n, K_, row_exponent_, k_exponent_);
  scaled_M_ = scaled(n, M_, row_exponent_, m_exponent_);
}

double ScaledPencil::unscaled_value(double scaled) const { return std::ldexp(scaled, m_exponent_ - k_exponent_); }

double ScaledPencil::scaled_value(double value) const { return std::ldexp(value, k_exponent_ - m_exponent_); }

std::vector<double> ScaledPencil::unscaled_vector(const double* y) const {
  std::vector<double> x(n_);
  for (int i = 0; i < n_; ++i) x[i] = std::ldexp(y[i], row_exponent_[i] + m_exponent_ / 2);
  return x;
}

std::vector<double> ScaledPencil::scaled_vector(const double* x) const {
  std::vector<double> y(n_);
  for (int i = 0; i < n_; ++i) y[i] = std::ldexp(x[i], -row_exponent_[i] - m_exponent_ / 2);
  return y;
}

}  // namespace lowmode::check
