#include "numeric/dense.h"

#include <cstring>

#include "common/problem.h"
#include "numeric/lanes.h"

namespace lowmode {

void zero_vector(int count, Vector& v) {
  for (int i = 0; i < count; ++i) v[i] = 0.0;
}

void zero_matrix(int count, Matrix& a) {
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) a[i][j] = 0.0;
  }
}

void copy_matrix(int count, Matrix& dst, const Matrix& src) {
  for (int i = 0; i < count; ++i) std::memcpy(dst[i], src[i], count * sizeof(double));
}

// Four rows at a time, so that four sums (each its own chain, over
// ascending j) are in flight together.
void mat_vec(int count, Vector& y, const Matrix& a, const Vector& x) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    double sum[4] = {0.0, 0.0, 0.0, 0.0};
    for (int j = 0; j < count; ++j) {
#pragma GCC unroll 4
      for (int r = 0; r < 4; ++r) sum[r] = a[i + r][j] * x[j] + sum[r];
    }
    for (int r = 0; r < 4; ++r) y[i + r] = sum[r];
  }
  for (; i < count; ++i) {
    double sum = 0.0;
    for (int j = 0; j < count; ++j) sum = a[i][j] * x[j] + sum;
    y[i] = sum;
  }
}

// Entry i's sum runs down column i of t: so the sums of neighbouring entries
// advance side by side, one vector lane each, every step reading one
// contiguous stretch of row j. Each sum still starts from +0.0 and adds its
// products in ascending j.
void transposed_mat_vec(int count, Vector& y, const Matrix& t, const Vector& x) {
  if (count < 2) {
    if (count == 1) y[0] = t[0][0] * x[0] + 0.0;
    return;
  }
  lanes::in_blocks(count, [&](auto pairs, int first) {
    lanes::Lanes sum[decltype(pairs)::value];
    lanes::column_sums(count, first, sum, t, x.v);
    std::memcpy(&y[first], sum, sizeof sum);
  });
}

// Two rows of a at a time: each pair of their columns becomes two pairs of
// neighbouring entries of t.
void gather_transposed(int count, Matrix& t, const Matrix& a, const int* source) {
  int p = 0;
  for (; p + 2 <= count; p += 2) {
    const double* upper = a[source[p]];
    const double* lower = a[source[p + 1]];
    int j = 0;
    for (; j + 2 <= count; j += 2) {
      const lanes::Lanes u = lanes::load(upper + j), l = lanes::load(lower + j);
      lanes::store(t[j] + p, lanes::Lanes{u[0], l[0]});
      lanes::store(t[j + 1] + p, lanes::Lanes{u[1], l[1]});
    }
    if (j < count) lanes::store(t[j] + p, lanes::Lanes{upper[j], lower[j]});
  }
  if (p < count) {
    for (int j = 0; j < count; ++j) t[j][p] = a[source[p]][j];
  }
  if (count < MAX_DIM) {
    for (int j = 0; j < count; ++j) t[j][count] = 0.0;
  }
}

void dot_product(int count, double& result, const Vector& a, const Vector& b) {
  double sum = 0.0;
  for (int i = 0; i < count; ++i) sum = a[i] * b[i] + sum;
  result = sum;
}

void apply_shift(Problem& problem) {
  const double sigma = problem.shift;
  for (int i = 0; i < problem.n; ++i) {
    for (int j = 0; j < problem.n; ++j) {
      const double product = sigma * problem.M[i][j];
      problem.K[i][j] = problem.K[i][j] - product;
    }
  }
}

}  // namespace lowmode
