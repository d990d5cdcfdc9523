// Fixed-capacity dense storage shared by the dialogue, the report and the
// numerical core.
#pragma once

#include "common/constants.h"

namespace lowmode {

// Row-major block of MAX_DIM x MAX_DIM doubles, row stride MAX_DIM; only the
// leading n x n block is meaningful. Rows and columns count from 0.
struct Matrix {
  alignas(64) double a[MAX_DIM][MAX_DIM];
  double* operator[](int row) { return a[row]; }
  const double* operator[](int row) const { return a[row]; }
};

// MAX_DIM doubles; only the first n are meaningful.
struct Vector {
  alignas(64) double v[MAX_DIM];
  double& operator[](int i) { return v[i]; }
  const double& operator[](int i) const { return v[i]; }
};

}  // namespace lowmode
