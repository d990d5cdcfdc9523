// The solve stage (one elimination and forty passes of inverse iteration)
// against LAPACK's dsygvx computing only the lowest eigenpair of the same
// pencil, and the floor under the stage: the serial chains that the fixed
// order of operations forces on forty passes, timed alone.
//
// Both the stage and dsygvx start every iteration by copying K and M into
// their work storage (dsygvx destroys its inputs, run_passes only reads
// them), so the copying costs the same on both sides. Each runs ten
// repetitions; compare the fastest ("_min") rows.
#include <benchmark/benchmark.h>
#include <lapacke.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "numeric/dense.h"
#include "numeric/iteration.h"
#include "numeric/solver.h"

namespace {

using lowmode::Matrix;
using lowmode::Vector;

constexpr unsigned SEED = 20240611;

// A random symmetric positive definite pencil of size n, the same for every
// side: off-diagonal entries uniform in [-1, 1] (M's scaled by 0.1) and
// diagonals large enough to make both matrices diagonally dominant.
struct Pencil {
  int n;
  std::vector<double> K, M;  // n x n, symmetric, so row- and column-major alike

  explicit Pencil(int size) : n(size), K(size * size), M(size * size) {
    std::mt19937_64 random(SEED + size);
    std::uniform_real_distribution<double> entry(-1.0, 1.0);
    for (int i = 0; i < n; ++i) {
      for (int j = i; j < n; ++j) {
        const double k = i == j ? n + entry(random) : entry(random);
        const double m = i == j ? 1.0 + 0.5 * entry(random) : 0.1 * entry(random);
        K[i * n + j] = K[j * n + i] = k;
        M[i * n + j] = M[j * n + i] = m;
      }
    }
  }
};

// Copies the n x n block of a packed matrix into the leading block of a Matrix.
void load(int n, Matrix& dst, const std::vector<double>& src) {
  for (int i = 0; i < n; ++i) std::memcpy(dst[i], &src[i * n], n * sizeof(double));
}

void BM_solve_stage(benchmark::State& state) {
  const Pencil pencil(static_cast<int>(state.range(0)));
  const int n = pencil.n;
  static Matrix K, M;
  static lowmode::IterationScratch scratch;
  static Vector b;
  for (auto _ : state) {
    load(n, K, pencil.K);
    load(n, M, pencil.M);
    double lambda = 0.0;
    if (lowmode::run_passes(n, K, M, lambda, b, scratch) != lowmode::NO_VANISHED_PIVOT) {
      state.SkipWithError("a pivot vanished");
    }
    benchmark::DoNotOptimize(lambda);
    benchmark::DoNotOptimize(b);
  }
}

void BM_dsygvx_lowest(benchmark::State& state) {
  const Pencil pencil(static_cast<int>(state.range(0)));
  const int n = pencil.n;
  std::vector<double> a(n * n), bm(n * n), w(n), z(n);
  std::vector<lapack_int> ifail(n);
  for (auto _ : state) {
    std::copy(pencil.K.begin(), pencil.K.end(), a.begin());
    std::copy(pencil.M.begin(), pencil.M.end(), bm.begin());
    lapack_int found = 0;
    const lapack_int info = LAPACKE_dsygvx(LAPACK_COL_MAJOR, 1, 'V', 'I', 'U', n, a.data(), n, bm.data(), n,
                                           0.0, 0.0, 1, 1, 0.0, &found, w.data(), z.data(), n, ifail.data());
    if (info != 0) state.SkipWithError("dsygvx failed");
    benchmark::DoNotOptimize(w);
    benchmark::DoNotOptimize(z);
  }
}

// What no reordering may shorten: forty right-hand-side replays and back
// substitutions (each step waits for the entry the step before finished,
// and each row's sum runs over ascending columns), forty dot products for
// the mass normalisation and the two of the final Rayleigh quotient. The
// matrix-vector products, the elimination and the scaling are left out.
void BM_floor(benchmark::State& state) {
  const Pencil pencil(static_cast<int>(state.range(0)));
  const int n = pencil.n;
  static Matrix U;
  static lowmode::Elimination elimination;
  static Vector rhs, b;
  load(n, U, pencil.K);
  if (lowmode::eliminate(n, U, elimination) != lowmode::NO_VANISHED_PIVOT) state.SkipWithError("a pivot vanished");
  for (int i = 0; i < n; ++i) rhs[i] = 1.0 + 0.5 * i / n;
  for (auto _ : state) {
    double s = 0.0;
    for (int pass = 0; pass < lowmode::ITERATION_COUNT; ++pass) {
      // The same right-hand side each pass keeps the values ordinary; adding
      // 0 * s makes it wait for the pass before, as the stage's does.
      const double wait = 0.0 * s;
      for (int i = 0; i < n; ++i) b[i] = rhs[i] + wait;
      lowmode::substitute(n, U, elimination, b);
      lowmode::dot_product(n, s, b, b);
      benchmark::DoNotOptimize(s);
    }
    double lambda = 0.0, d = 0.0;
    lowmode::dot_product(n, lambda, b, rhs);
    lowmode::dot_product(n, d, b, b);
    benchmark::DoNotOptimize(lambda);
    benchmark::DoNotOptimize(d);
  }
}

double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(2)->Arg(10)->Arg(25)->Arg(50)->Repetitions(10)->ReportAggregatesOnly(true)->ComputeStatistics(
      "min", fastest);
}

}  // namespace

BENCHMARK(BM_solve_stage)->Apply(sizes);
BENCHMARK(BM_dsygvx_lowest)->Apply(sizes);
BENCHMARK(BM_floor)->Apply(sizes);

BENCHMARK_MAIN();
