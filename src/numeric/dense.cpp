#include "numeric/dense.h"

#include <cstring>

#include "common/problem.h"

namespace lowmode {
namespace {

// Two doubles handled as one value: one SSE2 register, which every x86-64
// processor has.
typedef double Lanes __attribute__((vector_size(2 * sizeof(double))));

// symmetric_mat_vec for the rows first .. first + 2 * GROUPS - 1, one vector
// lane per row, so each row's sum is its own chain in a register. The chains
// are independent: eight of them in flight hide the latency of the additions.
template <int GROUPS>
[[gnu::always_inline]] inline void symmetric_row_sums(int count, int first, Vector& y, const Matrix& a,
                                                      const Vector& x) {
  Lanes sum[GROUPS] = {};
  for (int j = 0; j < count; ++j) {
#pragma GCC unroll 8
    for (int g = 0; g < GROUPS; ++g) {
      Lanes column;
      std::memcpy(&column, &a[j][first + 2 * g], sizeof column);
      sum[g] = column * x[j] + sum[g];
    }
  }
  std::memcpy(&y[first], sum, sizeof sum);
}

}  // namespace

void zero_vector(int count, Vector& v) {
  for (int i = 0; i < count; ++i) v[i] = 0.0;
}

void zero_matrix(int count, Matrix& a) {
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) a[i][j] = 0.0;
  }
}

void copy_matrix(int count, Matrix& dst, const Matrix& src) {
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) dst[i][j] = src[i][j];
  }
}

void mat_vec(int count, Vector& y, const Matrix& a, const Vector& x) {
  for (int i = 0; i < count; ++i) {
    double sum = 0.0;
    for (int j = 0; j < count; ++j) sum = a[i][j] * x[j] + sum;
    y[i] = sum;
  }
}

// Row i's sum runs over column i of a, which for a symmetric a is row i read
// down the rows: so the sums of neighbouring rows advance side by side, one
// vector lane each, every step reading one contiguous stretch of row j. Each
// sum still starts from +0.0 and adds its products in ascending j. Blocks of
// 16, 8, 4 and 2 rows; an odd last row is one more block of 2 that ends at
// it and recomputes, bit for bit, the row it shares with the block before.
void symmetric_mat_vec(int count, Vector& y, const Matrix& a, const Vector& x) {
  if (count < 2) {
    mat_vec(count, y, a, x);
    return;
  }
  int first = 0;
  for (; first + 16 <= count; first += 16) symmetric_row_sums<8>(count, first, y, a, x);
  if (first + 8 <= count) {
    symmetric_row_sums<4>(count, first, y, a, x);
    first += 8;
  }
  if (first + 4 <= count) {
    symmetric_row_sums<2>(count, first, y, a, x);
    first += 4;
  }
  if (first + 2 <= count) {
    symmetric_row_sums<1>(count, first, y, a, x);
    first += 2;
  }
  if (first < count) symmetric_row_sums<1>(count, count - 2, y, a, x);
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
