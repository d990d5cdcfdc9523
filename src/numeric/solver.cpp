#include "numeric/solver.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "numeric/dense.h"
#include "numeric/lanes.h"
#include "numeric/width.h"

namespace lowmode {
namespace {

using lanes::Lanes;

// Exchanges rows r and s, r < s, during step r: the rows of A (all n
// columns), their original rows, and the entries below the pivots that
// earlier steps recorded for them, which travel with their rows.
void exchange_rows(int n, int r, int s, Matrix& A, Elimination& e) {
  std::swap_ranges(A[r], A[r] + n, A[s]);
  std::swap(e.original_row[r], e.original_row[s]);
  for (int step = 0; step < r; ++step) std::swap(e.below_pivot[step][r], e.below_pivot[step][s]);
}

// v with the chop applied: +0.0 when |v| < CHOP_TOLERANCE, else v. A NaN
// fails the compare and is kept.
inline double chopped(double v) { return std::fabs(v) < CHOP_TOLERANCE ? 0.0 : v; }

inline Lanes chopped(Lanes v) {
  const Lanes magnitude = Lanes{std::fabs(v[0]), std::fabs(v[1])};
  return magnitude < Lanes{CHOP_TOLERANCE, CHOP_TOLERANCE} ? Lanes{0.0, 0.0} : v;
}

// Step i: records each entry below the pivot, then takes the row's multiple
// of pivot row i off it, from the pivot column on. Every result under the
// chop tolerance in magnitude becomes +0.0, even when the factor is 0 and
// nothing changed. Two rows at a time: their factors come from one vector
// division, and each pair of columns of the pivot row, loaded once, serves
// both. The columns are independent, so they run as vector lanes; the chop
// is a compare-and-select.
void eliminate_below(int n, int i, Matrix& A, double* below_pivot) {
  const double* pivot_row = A[i];
  const double pivot = pivot_row[i];
  // An odd count of columns leaves the pivot column alone in front.
  const int paired = i + ((n - i) & 1);
  int k = i + 1;
  for (; k + 1 < n; k += 2) {
    double* upper = A[k];
    double* lower = A[k + 1];
    below_pivot[k] = upper[i];
    below_pivot[k + 1] = lower[i];
    const Lanes factors = Lanes{upper[i], lower[i]} / Lanes{pivot, pivot};
    const double f = factors[0], g = factors[1];
    if (paired != i) {
      upper[i] = chopped(upper[i] - f * pivot);
      lower[i] = chopped(lower[i] - g * pivot);
    }
    for (int c = paired; c < n; c += 2) {
      const Lanes p = lanes::load(pivot_row + c);
      lanes::store(upper + c, chopped(lanes::load(upper + c) - p * f));
      lanes::store(lower + c, chopped(lanes::load(lower + c) - p * g));
    }
  }
  if (k < n) {
    double* row = A[k];
    below_pivot[k] = row[i];
    const double f = row[i] / pivot;
    if (paired != i) row[i] = chopped(row[i] - f * pivot);
    for (int c = paired; c < n; c += 2) {
      lanes::store(row + c, chopped(lanes::load(row + c) - lanes::load(pivot_row + c) * f));
    }
  }
}

// v with the chop applied, four lanes at once: a lane whose magnitude
// compares under CHOP_TOLERANCE (never a NaN: the ordered compare fails)
// becomes all zero bits, +0.0.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d chopped_four(__m256d v) {
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
  return _mm256_andnot_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(CHOP_TOLERANCE), _CMP_LT_OQ), v);
}

// row[c .. c+3] = chopped(row[c .. c+3] - pivot_row[c .. c+3] * factor),
// each lane as the scalar code computes it.
[[gnu::target("avx2"), gnu::always_inline]] inline void update_four(double* row, const double* pivot_row, int c,
                                                                     __m256d factor) {
  const __m256d product = _mm256_mul_pd(_mm256_loadu_pd(pivot_row + c), factor);
  _mm256_storeu_pd(row + c, chopped_four(_mm256_sub_pd(_mm256_loadu_pd(row + c), product)));
}

// update_four that stores the lanes of `mask` alone. The others are read
// and their results dropped, so they must lie inside the matrix's storage.
[[gnu::target("avx2"), gnu::always_inline]] inline void update_four(double* row, const double* pivot_row, int c,
                                                                     __m256d factor, __m256i mask) {
  const __m256d product = _mm256_mul_pd(_mm256_loadu_pd(pivot_row + c), factor);
  _mm256_maskstore_pd(row + c, mask, chopped_four(_mm256_sub_pd(_mm256_loadu_pd(row + c), product)));
}

// The last vector of a row may read up to three columns past n.
static_assert(MAX_N + 3 <= MAX_DIM);

// eliminate_below with four columns to a vector: the same operations on the
// same entries, two rows at a time. The vectors start at a multiple of four
// columns, 32 bytes into a row as Matrix lays rows out, so that none
// straddles two cache lines (which cost more time than the masked stores at
// the ends). The first vector stores no column before the pivot's, the last
// none from n on.
[[gnu::target("avx2")]] void eliminate_below_four(int n, int i, Matrix& A, double* below_pivot) {
  const double* pivot_row = A[i];
  const double pivot = pivot_row[i];
  // The vectors start at columns first, first + 4, ..., last.
  const int first = i & ~3;
  const int last = first + ((n - 1 - first) & ~3);
  const __m256i lane = _mm256_setr_epi64x(0, 1, 2, 3);
  const __m256i from_pivot = _mm256_cmpgt_epi64(lane, _mm256_set1_epi64x(i - first - 1));
  const __m256i before_n = _mm256_cmpgt_epi64(_mm256_set1_epi64x(n - last), lane);
  const __m256i front = first == last ? _mm256_and_si256(from_pivot, before_n) : from_pivot;
  int k = i + 1;
  for (; k + 1 < n; k += 2) {
    double* upper = A[k];
    double* lower = A[k + 1];
    below_pivot[k] = upper[i];
    below_pivot[k + 1] = lower[i];
    const Lanes factors = Lanes{upper[i], lower[i]} / Lanes{pivot, pivot};
    const __m256d f = _mm256_set1_pd(factors[0]), g = _mm256_set1_pd(factors[1]);
    update_four(upper, pivot_row, first, f, front);
    update_four(lower, pivot_row, first, g, front);
    if (first == last) continue;
    for (int c = first + 4; c < last; c += 4) {
      update_four(upper, pivot_row, c, f);
      update_four(lower, pivot_row, c, g);
    }
    update_four(upper, pivot_row, last, f, before_n);
    update_four(lower, pivot_row, last, g, before_n);
  }
  if (k < n) {
    double* row = A[k];
    below_pivot[k] = row[i];
    const __m256d f = _mm256_set1_pd(row[i] / pivot);
    update_four(row, pivot_row, first, f, front);
    if (first == last) return;
    for (int c = first + 4; c < last; c += 4) update_four(row, pivot_row, c, f);
    update_four(row, pivot_row, last, f, before_n);
  }
}

// Solving alongside the elimination would move each entry of the right-hand
// side with its row and, in step i, update the entry of every row k below
// the pivot with (below_pivot[i][k] * b[i]) / pivot, the product divided by
// the pivot (not the factor times b[i]). An entry meets the same updates in
// the same order wherever it stands, so all exchanges can come first (the
// entries are taken in their final order), and the entries can meet their
// steps at different times, as long as each meets its own steps in ascending
// order.
//
// The replay runs over the rows two at a time, one vector lane each. The
// serial chain runs through every row: its entry is done once it has met
// the step of the row just above it. While the chain finishes pair b, the
// divider works through the steps above pair b + 1 (each a division that
// needs only entries already done), and pair b + 2 is formed (`source`).
// The two quotients on the chain are issued first, so that the divider takes
// them ahead of the others. A pair may run one row past the last
// (below_pivot[i][n] is +0.0); that lane's values are never used.
//   done  done[p] = the entry at position p after every step
template <class Source>
void replay(int n, const Matrix& U, const Matrix& below_pivot, double* done, const Source& source) {
  // Each value a step needs, in both lanes, so that a step is a load, a
  // multiplication, a division and a subtraction.
  Lanes pivots[MAX_DIM];
  for (int j = 0; j < n; ++j) pivots[j] = Lanes{U[j][j], U[j][j]};
  Lanes entries[MAX_DIM];
  const auto quotient = [&](int j, int first) {
    return (lanes::load(below_pivot[j] + first) * entries[j]) / pivots[j];
  };
  const auto finish = [&](int p, double entry) {
    done[p] = entry;
    entries[p] = Lanes{entry, entry};
  };

  const int pairs = (n + 1) / 2;
  // A source forms pairs 0 and 2 alike (Product's ready count is a multiple
  // of four).
  Lanes current = source.begin(0);
  Lanes next = pairs > 1 ? source.begin(2) : Lanes{};
  if (pairs > 1) {
    for (int j = 0; j < source.steps(0); ++j) {
      source.advance(current, 0, j);
      source.advance(next, 2, j);
    }
  } else {
    for (int j = 0; j < source.steps(0); ++j) source.advance(current, 0, j);
  }
  for (int p = 0;; p += 2) {
    // Pair p, p + 1: the first row has met every step above it; the second
    // meets the first's.
    finish(p, current[0]);
    current[1] = current[1] - (below_pivot[p][p + 1] * done[p]) / U[p][p];
    finish(p + 1, current[1]);
    if (p + 2 >= n) break;
    // The next pair: the quotients of the two steps just done, then every
    // older step, then those two.
    const Lanes newer = quotient(p, p + 2);
    const Lanes newest = quotient(p + 1, p + 2);
    Lanes after = source.begin(p + 4);
    const int formed = p + 4 < n ? source.steps(p + 4) : 0;
    int j = 0;
    for (const int both = std::min(p, formed); j < both; ++j) {
      next = next - quotient(j, p + 2);
      source.advance(after, p + 4, j);
    }
    for (int k = j; k < p; ++k) next = next - quotient(k, p + 2);
    for (; j < formed; ++j) source.advance(after, p + 4, j);
    next = next - newer;
    next = next - newest;
    current = next;
    next = after;
  }
}

// A source of the right-hand side, in the replay's order:
//   begin(first)           the pair of entries first, first + 1, or the start
//                          of their sums when they are formed in the replay
//   steps(first)           how many steps forming them takes (0: none)
//   advance(sum, first, j) forming step j of the pair at first

// The right-hand side entries taken from an array in their final order.
struct Loaded {
  const double* entries;
  static int steps(int) { return 0; }
  Lanes begin(int first) const { return lanes::load(entries + first); }
  void advance(Lanes&, int, int) const {}
};

// The entries of t' x, each a sum over j = 0 .. length-1 of t[j][p] * x[j]
// from +0.0 in ascending j; x[j] is given in both lanes. The first `ready`
// entries (a multiple of four) are already summed in `sums`; the others are
// formed in the replay.
struct Product {
  const Matrix& t;
  const Lanes* x;
  int length;
  int ready;
  const Vector& sums;
  int steps(int first) const { return first < ready ? 0 : length; }
  Lanes begin(int first) const { return first < ready ? lanes::load(&sums[first]) : Lanes{0.0, 0.0}; }
  void advance(Lanes& sum, int first, int j) const { sum = lanes::load(t[j] + first) * x[j] + sum; }
};

// y[n-1] = c[n-1] / U[n-1][n-1], then upwards y[i] = (c[i] - U[i][i+1] y[i+1]
// - ... - U[i][n-1] y[n-1]) / U[i][i], the row's sum over ascending columns.
// The entry just found stays in a register for the next row's first product.
void back_substitute(int n, const Matrix& U, const double* c, Vector& y) {
  double last = c[n - 1] / U[n - 1][n - 1];
  y[n - 1] = last;
  for (int i = n - 2; i >= 0; --i) {
    const double* row = U[i];
    double sum = c[i] - row[i + 1] * last;
    for (int k = i + 2; k < n; ++k) sum = sum - row[k] * y[k];
    last = sum / row[i];
    y[i] = last;
  }
}

}  // namespace

// The comparisons below are plain IEEE ones, and that settles how NaN entries
// (from infinite values in K) are treated: a NaN candidate is never larger
// than the best so far, so it never wins the pivot search (and a NaN on the
// diagonal is never displaced); a NaN pivot is not smaller than the pivot
// tolerance, so it passes the test; a NaN entry is not smaller than the chop
// tolerance, so it is kept.
int eliminate(int n, Matrix& A, Elimination& e) {
  for (int p = 0; p < n; ++p) e.original_row[p] = p;
  // The width is looked up once for every step.
  const bool four = lanes::width() == lanes::Width::four;
  for (int i = 0; i < n; ++i) {
    // Each larger candidate is exchanged into position i at once, so the row
    // it displaces moves to that candidate's position; ties keep the earlier row.
    double best = std::fabs(A[i][i]);
    for (int k = i + 1; k < n; ++k) {
      if (std::fabs(A[k][i]) > best) {
        best = std::fabs(A[k][i]);
        exchange_rows(n, i, k, A, e);
      }
    }
    if (i < n - 1 && std::fabs(A[i][i]) < PIVOT_TOLERANCE) return i;
    if (four) {
      eliminate_below_four(n, i, A, e.below_pivot[i]);
    } else {
      eliminate_below(n, i, A, e.below_pivot[i]);
    }
    if (n < MAX_DIM) e.below_pivot[i][n] = 0.0;
  }
  return NO_VANISHED_PIVOT;
}

void substitute(int n, const Matrix& U, const Elimination& e, Vector& b) {
  double gathered[MAX_DIM + 1];
  for (int p = 0; p < n; ++p) gathered[p] = b[e.original_row[p]];
  gathered[n] = 0.0;
  double replayed[MAX_DIM + 1];
  replay(n, U, e.below_pivot, replayed, Loaded{gathered});
  back_substitute(n, U, replayed, b);
}

// The first pairs of the replay need few divisions, too few to keep the
// divider busy while their sums of t' x are formed one pair at a time: the
// replay would wait on each sum's chain of additions. So the first entries
// are summed together, in one pass over t, before the replay starts.
void substitute_product(int n, const Matrix& U, const Elimination& e, const Matrix& t, const Vector& x, Vector& y) {
  Lanes both[MAX_DIM];
  for (int j = 0; j < n; ++j) both[j] = Lanes{x[j], x[j]};
  Vector sums;
  const int ready = std::min(n & ~3, 16);
  if (ready > 0) leading_transposed_mat_vec(n, ready, sums, t, x);
  double replayed[MAX_DIM + 1];
  replay(n, U, e.below_pivot, replayed, Product{t, both, n, ready, sums});
  back_substitute(n, U, replayed, y);
}

int solve_linear_system(int n, Matrix& A, Vector& b, Elimination& e) {
  const int vanished = eliminate(n, A, e);
  if (vanished == NO_VANISHED_PIVOT) substitute(n, A, e, b);
  return vanished;
}

}  // namespace lowmode
