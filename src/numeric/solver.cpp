#include "numeric/solver.h"

#include <cmath>
#include <utility>

namespace lowmode {
namespace {

// Exchanges rows r and s, r < s, during step r: the rows of A (all n
// columns), their sources, and the heads that earlier steps recorded for
// them, which travel with their rows.
void exchange_rows(int n, int r, int s, Matrix& A, Elimination& e) {
  std::swap_ranges(A[r], A[r] + n, A[s]);
  std::swap(e.source[r], e.source[s]);
  for (int step = 0; step < r; ++step) std::swap(e.heads[step][r], e.heads[step][s]);
}

// Step i: records each head below the pivot, then takes the row's multiple
// of pivot row i off it, from the pivot column on. Every result under the
// chop tolerance in magnitude becomes +0.0, even when the factor is 0 and
// nothing changed. The columns are independent, so they run as vector lanes;
// the chop is a compare-and-select, which keeps a NaN (it fails the compare).
void eliminate_below(int n, int i, Matrix& A, double* heads) {
  const double* pivot_row = A[i];
  const double pivot = pivot_row[i];
  for (int k = i + 1; k < n; ++k) {
    double* row = A[k];
    heads[k] = row[i];
    const double f = row[i] / pivot;
#pragma omp simd
    for (int c = i; c < n; ++c) {
      const double v = row[c] - f * pivot_row[c];
      row[c] = std::fabs(v) < CHOP_TOLERANCE ? 0.0 : v;
    }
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
  for (int p = 0; p < n; ++p) e.source[p] = p;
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
    eliminate_below(n, i, A, e.heads[i]);
  }
  return NO_VANISHED_PIVOT;
}

// Solving alongside the elimination would move each entry of b with its row
// and, in step i, update the entry of every row k below the pivot with
// (head * b[i]) / pivot, the product divided by the pivot (not the factor
// times b[i]). An entry meets the same updates in the same order wherever it
// stands, so all exchanges can come first: b is gathered into its final
// order, then updated step by step. The back substitution sums each row over
// ascending columns; its running sum stays in a register.
void substitute(int n, const Matrix& U, const Elimination& e, Vector& b) {
  double gathered[MAX_DIM];
  for (int p = 0; p < n; ++p) gathered[p] = b[e.source[p]];
  for (int p = 0; p < n; ++p) b[p] = gathered[p];

  for (int i = 0; i + 1 < n; ++i) {
    const double b_pivot = b[i];
    const double pivot = U[i][i];
    const double* heads = e.heads[i];
#pragma omp simd
    for (int k = i + 1; k < n; ++k) b[k] = b[k] - (heads[k] * b_pivot) / pivot;
  }

  b[n - 1] = b[n - 1] / U[n - 1][n - 1];
  for (int i = n - 2; i >= 0; --i) {
    const double* row = U[i];
    double sum = b[i];
    for (int c = i + 1; c < n; ++c) sum = sum - row[c] * b[c];
    b[i] = sum / row[i];
  }
}

int solve_linear_system(int n, Matrix& A, Vector& b, Elimination& e) {
  const int vanished = eliminate(n, A, e);
  if (vanished == NO_VANISHED_PIVOT) substitute(n, A, e, b);
  return vanished;
}

}  // namespace lowmode
