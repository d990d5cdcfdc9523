// The small dense kernels the inverse iteration is built from, on the
// fixed-capacity Matrix and Vector of common/matrix.h, and the spectral
// shift. Every kernel touches only the leading count x count block (or the
// first count entries) and leaves the rest of the storage untouched.
//
// Sums start from +0.0 and add one rounded product at a time in ascending
// index order. The last digits of every result depend on that order, so no
// kernel may reassociate, split or fuse it. The products with a transposed
// matrix run four lanes wide where the processor allows (numeric/width.h);
// every lane computes what the plain order computes, so they return the same
// bits at either width.
#pragma once

#include "common/matrix.h"

namespace lowmode {

struct Problem;

// v[0 .. count-1] = 0.0.
void zero_vector(int count, Vector& v);

// a[i][j] = 0.0 for i, j < count.
void zero_matrix(int count, Matrix& a);

// dst[i][j] = src[i][j] for i, j < count.
void copy_matrix(int count, Matrix& dst, const Matrix& src);

// y[i] = sum over j = 0 .. count-1 of a[i][j] * x[j], for i < count.
// y must not alias x.
void mat_vec(int count, Vector& y, const Matrix& a, const Vector& x);

// y[i] = sum over j = 0 .. count-1 of t[j][i] * x[j], for i < count: mat_vec
// of the transpose of t, in the same order of operations, reading t along
// its rows, which lets neighbouring sums run side by side. y must not alias x.
void transposed_mat_vec(int count, Vector& y, const Matrix& t, const Vector& x);

// y[i] for i < entries alone, as transposed_mat_vec finds it; 2 <= entries
// <= count. The rest of y is untouched.
void leading_transposed_mat_vec(int count, int entries, Vector& y, const Matrix& t, const Vector& x);

// t[j][p] = a[source[p]][j] for j, p < count: the rows of a in the order
// source gives them, as the columns of t. So transposed_mat_vec with t gives
// y[p] = (a x)[source[p]], each sum in mat_vec's order. Column count of t
// (when count < MAX_DIM) becomes +0.0, so that pairs of columns may run one
// past the last.
void gather_transposed(int count, Matrix& t, const Matrix& a, const int* source);

// result = sum over i = 0 .. count-1 of a[i] * b[i]; +0.0 when count <= 0.
void dot_product(int count, double& result, const Vector& a, const Vector& b);

// K[i][j] = K[i][j] - (shift * M[i][j]) over the leading n x n block of the
// problem, both triangles: the spectral shift K - sigma M.
void apply_shift(Problem& problem);

}  // namespace lowmode
