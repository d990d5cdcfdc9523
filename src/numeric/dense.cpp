#include "numeric/dense.h"

#include <immintrin.h>

#include <cstring>

#include "common/problem.h"
#include "numeric/lanes.h"
#include "numeric/width.h"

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

namespace {

// y[first .. first + 4 * QUADS - 1] = the sums over j = 0 .. count-1 of
// t[j][first + c] * x[j], each from +0.0 in ascending j: column_sums with
// four lanes to a vector. With TAIL, one more vector of sums in the same
// loop gives y[entries - 4 .. entries - 1]; it may recompute, bit for bit,
// entries the others give.
template <int QUADS, bool TAIL>
[[gnu::target("avx2"), gnu::always_inline]] inline void column_sums_four(int count, int first, int entries, double* y,
                                                                          const Matrix& t, const double* x) {
  constexpr int SUMS = QUADS + TAIL;
  // Every loop over the vectors unrolled, so that the sums stay in registers.
  __m256d sum[SUMS];
  int start[SUMS];
#pragma GCC unroll 13
  for (int g = 0; g < SUMS; ++g) {
    sum[g] = _mm256_setzero_pd();
    start[g] = g < QUADS ? first + 4 * g : entries - 4;
  }
  for (int j = 0; j < count; ++j) {
    const __m256d xj = _mm256_broadcast_sd(x + j);
    const double* row = t[j];
#pragma GCC unroll 13
    for (int g = 0; g < SUMS; ++g) sum[g] = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(row + start[g]), xj), sum[g]);
  }
#pragma GCC unroll 13
  for (int g = 0; g < SUMS; ++g) _mm256_storeu_pd(y + start[g], sum[g]);
}

// Calls column_sums_four<QUADS, TAIL> for the largest QUADS of 12, 8, 4, 2
// and 1 that fits what is left from `first` on, with the vector that ends
// at the last entry when nothing but a part of one is left after it.
template <int QUADS>
[[gnu::target("avx2"), gnu::always_inline]] inline int column_block_four(int count, int first, int entries, double* y,
                                                                          const Matrix& t, const double* x) {
  if (entries - first >= 4 * (QUADS + 1)) {
    column_sums_four<QUADS, false>(count, first, entries, y, t, x);
  } else if (entries - first > 4 * QUADS) {
    column_sums_four<QUADS, true>(count, first, entries, y, t, x);
    return entries;
  } else {
    column_sums_four<QUADS, false>(count, first, entries, y, t, x);
  }
  return first + 4 * QUADS;
}

// The first `entries` of transposed_mat_vec with four lanes, 4 <= entries <=
// count: one loop over j for up to 12 vectors of sums, 13 with the last one
// when it overlaps the others; so every sum of M y in one loop when n <= 50.
[[gnu::target("avx2")]] void transposed_mat_vec_four(int count, int entries, double* y, const Matrix& t,
                                                      const double* x) {
  int first = 0;
  while (first < entries) {
    const int left = entries - first;
    if (left >= 48) {
      first = column_block_four<12>(count, first, entries, y, t, x);
    } else if (left >= 32) {
      first = column_block_four<8>(count, first, entries, y, t, x);
    } else if (left >= 16) {
      first = column_block_four<4>(count, first, entries, y, t, x);
    } else if (left >= 8) {
      first = column_block_four<2>(count, first, entries, y, t, x);
    } else {
      first = column_block_four<1>(count, first, entries, y, t, x);
    }
  }
}

}  // namespace

// Entry i's sum runs down column i of t: so the sums of neighbouring entries
// advance side by side, one vector lane each, every step reading one
// contiguous stretch of row j. Each sum still starts from +0.0 and adds its
// products in ascending j.
void leading_transposed_mat_vec(int count, int entries, Vector& y, const Matrix& t, const Vector& x) {
  if (entries >= 4 && lanes::width() == lanes::Width::four) {
    transposed_mat_vec_four(count, entries, y.v, t, x.v);
    return;
  }
  lanes::in_blocks(entries, [&](auto pairs, int first) {
    lanes::Lanes sum[decltype(pairs)::value];
    lanes::column_sums(count, first, sum, t, x.v);
    std::memcpy(&y[first], sum, sizeof sum);
  });
}

void transposed_mat_vec(int count, Vector& y, const Matrix& t, const Vector& x) {
  if (count < 2) {
    if (count == 1) y[0] = t[0][0] * x[0] + 0.0;
    return;
  }
  leading_transposed_mat_vec(count, count, y, t, x);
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
