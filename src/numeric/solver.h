// Gaussian elimination with immediate row exchanges, chopping of tiny
// entries and back substitution, split so that one elimination serves any
// number of right-hand sides.
//
// The elimination of A never depends on the right-hand side: the exchanges
// are decided on |A| alone, the chop touches A alone, and the right-hand side
// update b[k] - (A[k][i] * b[i]) / A[i][i] reads entries of A that are the
// same whatever b is. So `eliminate` runs once and records what a right-hand
// side needs, and `substitute` then performs, for each right-hand side, the
// very operations that solving alongside the elimination would, in the same
// order on every entry: every bit of the solution is the same.
//
// The elimination updates four columns to a vector where the processor
// allows (numeric/width.h), two elsewhere: each lane computes what the plain
// order computes, so the results are the same bits at either width.
#pragma once

#include "common/matrix.h"

namespace lowmode {

// A pivot smaller than this in magnitude stops the solve (except in the last
// column). Entries updated by elimination that fall under CHOP_TOLERANCE in
// magnitude are replaced by +0.0. Both are absolute.
inline constexpr double PIVOT_TOLERANCE = 1e-20;
inline constexpr double CHOP_TOLERANCE = 1e-10;

// What the elimination and the solvers return when every pivot passed.
inline constexpr int NO_VANISHED_PIVOT = -1;

// What a right-hand side needs from an elimination besides the eliminated
// matrix itself.
struct Elimination {
  // Every exchange of the elimination composed: position p of the eliminated
  // system holds the row that started at original_row[p].
  int original_row[MAX_DIM];
  // below_pivot[i][k], k > i: the entry in column i of the row that ends at
  // position k, as it stood when step i eliminated it (before that row's
  // update), which is what the right-hand side's update in step i needs;
  // below_pivot[i][n] is +0.0 (when n < MAX_DIM), so that pairs of rows may
  // run one past the last.
  Matrix below_pivot;
};

// Forward elimination of the leading n x n block of A, 2 <= n <= MAX_N.
// Column by column: each candidate below the pivot that is larger in
// magnitude than the best so far is exchanged into the pivot row at once;
// the pivot is tested; every row below loses its multiple of the pivot row,
// and each entry it updates that falls under CHOP_TOLERANCE becomes +0.0.
//   A  on return its upper triangle holds the eliminated matrix; below the
//      diagonal it holds what elimination left there (+0.0, or a remainder of
//      at least CHOP_TOLERANCE), which nothing reads
//   e  the record for `substitute`
// Returns NO_VANISHED_PIVOT, or the first column i < n-1 whose pivot is
// under PIVOT_TOLERANCE in magnitude; the elimination stops there, and A and
// e are then incomplete. The last pivot is not tested: a zero there shows up
// as non-finite solutions.
[[nodiscard]] int eliminate(int n, Matrix& A, Elimination& e);

// Solves for one right-hand side with a completed elimination.
//   U  the matrix `eliminate` returned (only its upper triangle is read)
//   e  its record
//   b  the right-hand side on entry, the solution on return
void substitute(int n, const Matrix& U, const Elimination& e, Vector& b);

// substitute for the right-hand side a x, with a given as t from
// gather_transposed(n, t, a, e.original_row): the same solution, bit for bit, as
// mat_vec(n, y, a, x) and then substitute(n, U, e, y). Each entry of a x is
// formed shortly before the replay needs it, alongside the replay's
// divisions. y must not alias x.
void substitute_product(int n, const Matrix& U, const Elimination& e, const Matrix& t, const Vector& x, Vector& y);

// Solves A y = b in place: `eliminate`, then `substitute` when no pivot
// vanished. Returns what `eliminate` returned; b is then incomplete.
//   A  destroyed, as by `eliminate`
//   b  right-hand side on entry, solution y on return
//   e  work storage for the record
[[nodiscard]] int solve_linear_system(int n, Matrix& A, Vector& b, Elimination& e);

}  // namespace lowmode
