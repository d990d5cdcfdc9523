// Two doubles handled as one value: one SSE2 register, which every x86-64
// processor has. Each lane is computed exactly as a scalar double would be
// (no lane ever meets another), so a kernel that runs neighbouring sums side
// by side in lanes keeps every rounding of the plain order.
#pragma once

#include <cstring>
#include <type_traits>

#include "common/matrix.h"

namespace lowmode::lanes {

typedef double Lanes __attribute__((vector_size(2 * sizeof(double))));

inline Lanes load(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// sum[g] = the sums over j = 0 .. count-1 of t[j][first + 2g + lane] * x[j],
// each from +0.0 in ascending j: entries first .. first + 2 * PAIRS - 1 of
// t' x, one vector lane per entry, so each entry's sum is its own chain in a
// register and the chains of all the pairs are in flight together.
template <int PAIRS>
[[gnu::always_inline]] inline void column_sums(int count, int first, Lanes (&sum)[PAIRS], const Matrix& t,
                                               const double* x) {
  for (Lanes& s : sum) s = Lanes{0.0, 0.0};
  for (int j = 0; j < count; ++j) {
    const double xj = x[j];
    const double* row = t[j] + first;
#pragma GCC unroll 8
    for (int g = 0; g < PAIRS; ++g) sum[g] = load(row + 2 * g) * xj + sum[g];
  }
}

// Calls sums(std::integral_constant<int, PAIRS>, first) for blocks of 16, 8,
// 4 and 2 entries that cover 0 .. count-1, count >= 2: an odd last entry is
// one more block of 2 that ends at it, and recomputes, bit for bit, the entry
// it shares with the block before.
template <class Sums>
[[gnu::always_inline]] inline void in_blocks(int count, Sums sums) {
  int first = 0;
  for (; first + 16 <= count; first += 16) sums(std::integral_constant<int, 8>{}, first);
  if (first + 8 <= count) {
    sums(std::integral_constant<int, 4>{}, first);
    first += 8;
  }
  if (first + 4 <= count) {
    sums(std::integral_constant<int, 2>{}, first);
    first += 4;
  }
  if (first + 2 <= count) {
    sums(std::integral_constant<int, 1>{}, first);
    first += 2;
  }
  if (first < count) sums(std::integral_constant<int, 1>{}, count - 2);
}

}  // namespace lowmode::lanes
