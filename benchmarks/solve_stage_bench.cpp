// The solve stage (one elimination and forty passes of inverse iteration)
// against LAPACK's dsygvx computing only the lowest eigenpair of the same
// pencil, on the reference LAPACK and on OpenBLAS in the same run, and the
// floor under the stage: the serial chains that the fixed order of
// operations forces on forty passes, timed alone.
//
// Each LAPACK is loaded by its own path with dlopen, each in a scope of its
// own (RTLD_LOCAL), and called through its Fortran entry point dsygvx_, so
// neither can take the other's routines and the system's libblas.so.3 and
// liblapack.so.3 alternatives decide nothing:
//   reference  /usr/lib/x86_64-linux-gnu/blas/libblas.so.3, loaded first so
//              that the LAPACK beside it binds to it whatever the
//              alternatives say, then .../lapack/liblapack.so.3
//              (LOWMODE_REFERENCE_BLAS, LOWMODE_REFERENCE_LAPACK override)
//   OpenBLAS   libopenblas.so.0 from Debian's libopenblas0-pthread, unpacked
//              but NOT installed (installing it would switch the
//              alternatives): `bash benchmarks/fetch_openblas.sh` puts it in
//              build/openblas (LOWMODE_OPENBLAS overrides the path). It runs
//              single-threaded: OPENBLAS_NUM_THREADS=1 before it is loaded,
//              and openblas_set_num_threads(1) after.
// A library that cannot be loaded, or whose eigenpair does not solve the
// pencil to rounding, has its rows skipped with the reason.
//
// Every side starts each iteration by copying K and M into its work storage
// (dsygvx destroys its inputs, run_passes only reads them), so the copying
// costs the same on both sides; dsygvx gets its optimal workspace, asked for
// once. Each runs ten repetitions; compare the fastest ("_min") rows, or run
// benchmarks/solve_stage_table.sh, which prints the ratios.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "numeric/dense.h"
#include "numeric/iteration.h"
#include "numeric/solver.h"

namespace {

using lowmode::Matrix;
using lowmode::Vector;

constexpr unsigned SEED = 20240611;
constexpr int SIZES[] = {2, 10, 25, 50};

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

// Whether (w, z) is an eigenpair of the pencil to rounding: the largest
// entry of K z - w M z is tiny against the sizes of its terms.
bool solves_pencil(const Pencil& pencil, double w, const std::vector<double>& z) {
  const int n = pencil.n;
  double residual = 0.0, scale = 0.0;
  for (int i = 0; i < n; ++i) {
    double r = 0.0;
    for (int j = 0; j < n; ++j) {
      r += (pencil.K[i * n + j] - w * pencil.M[i * n + j]) * z[j];
      scale = std::max(scale, (std::fabs(pencil.K[i * n + j]) + std::fabs(w * pencil.M[i * n + j])) * std::fabs(z[j]));
    }
    residual = std::max(residual, std::fabs(r));
  }
  return residual <= 1e-12 * n * scale;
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

// dsygvx_ as gfortran compiles it: every argument by address, then the
// lengths of the three character arguments.
using Dsygvx = void(const int* itype, const char* jobz, const char* range, const char* uplo, const int* n,
                    double* a, const int* lda, double* b, const int* ldb, const double* vl, const double* vu,
                    const int* il, const int* iu, const double* abstol, int* m, double* w, double* z,
                    const int* ldz, double* work, const int* lwork, int* iwork, int* ifail, int* info,
                    std::size_t jobz_length, std::size_t range_length, std::size_t uplo_length);

struct Lapack {
  const char* name;
  Dsygvx* dsygvx = nullptr;
  std::string error;  // why it could not be loaded
};

std::string path_from(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// Loads each file in turn in a scope of its own and returns the last one's
// handle, or nullptr with the reason in `error`.
void* open_all(const std::vector<std::string>& paths, std::string& error) {
  void* handle = nullptr;
  for (const std::string& path : paths) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      error = dlerror();
      return nullptr;
    }
  }
  return handle;
}

Lapack load_reference() {
  Lapack lapack{"reference", nullptr, {}};
  void* handle = open_all({path_from("LOWMODE_REFERENCE_BLAS", "/usr/lib/x86_64-linux-gnu/blas/libblas.so.3"),
                           path_from("LOWMODE_REFERENCE_LAPACK", "/usr/lib/x86_64-linux-gnu/lapack/liblapack.so.3")},
                          lapack.error);
  if (handle != nullptr) lapack.dsygvx = reinterpret_cast<Dsygvx*>(dlsym(handle, "dsygvx_"));
  if (handle != nullptr && lapack.dsygvx == nullptr) lapack.error = "no dsygvx_";
  return lapack;
}

Lapack load_openblas() {
  Lapack lapack{"openblas", nullptr, {}};
  // Read by OpenBLAS when it is loaded: no worker threads are started.
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
  const std::string path = path_from("LOWMODE_OPENBLAS", LOWMODE_OPENBLAS_DEFAULT);
  void* handle = open_all({path}, lapack.error);
  if (handle == nullptr) {
    lapack.error += " (bash benchmarks/fetch_openblas.sh unpacks it)";
    return lapack;
  }
  using SetThreads = void(int);
  using GetText = char*();
  if (auto* set_threads = reinterpret_cast<SetThreads*>(dlsym(handle, "openblas_set_num_threads"))) set_threads(1);
  if (auto* core = reinterpret_cast<GetText*>(dlsym(handle, "openblas_get_corename"))) {
    benchmark::AddCustomContext("openblas core", core());
  }
  if (auto* config = reinterpret_cast<GetText*>(dlsym(handle, "openblas_get_config"))) {
    benchmark::AddCustomContext("openblas config", config());
  }
  benchmark::AddCustomContext("openblas path", path);
  lapack.dsygvx = reinterpret_cast<Dsygvx*>(dlsym(handle, "dsygvx_"));
  if (lapack.dsygvx == nullptr) lapack.error = "no dsygvx_";
  return lapack;
}

// dsygvx for the lowest eigenpair (itype 1, vectors, by index 1..1, upper
// triangles) of the pencil into a, bm with the given workspace; returns info.
struct LowestPair {
  int n;
  std::vector<double> a, bm, w, z, work;
  std::vector<int> iwork, ifail;

  explicit LowestPair(int size) : n(size), a(n * n), bm(n * n), w(n), z(n), work(1), iwork(5 * n), ifail(n) {}

  int run(Dsygvx* dsygvx, int lwork) {
    const int itype = 1, one = 1;
    const double zero = 0.0;
    int found = 0, info = 0;
    dsygvx(&itype, "V", "I", "U", &n, a.data(), &n, bm.data(), &n, &zero, &zero, &one, &one, &zero, &found,
           w.data(), z.data(), &n, work.data(), &lwork, iwork.data(), ifail.data(), &info, 1, 1, 1);
    return info;
  }
};

void BM_dsygvx_lowest(benchmark::State& state, const Lapack* lapack) {
  if (lapack->dsygvx == nullptr) {
    state.SkipWithError((std::string(lapack->name) + " LAPACK not loaded: " + lapack->error).c_str());
    return;
  }
  const Pencil pencil(static_cast<int>(state.range(0)));
  LowestPair pair(pencil.n);
  pair.a = pencil.K;
  pair.bm = pencil.M;
  if (pair.run(lapack->dsygvx, -1) != 0) {  // the workspace query
    state.SkipWithError("dsygvx workspace query failed");
    return;
  }
  const int lwork = static_cast<int>(pair.work[0]);
  pair.work.resize(lwork);
  for (auto _ : state) {
    std::copy(pencil.K.begin(), pencil.K.end(), pair.a.begin());
    std::copy(pencil.M.begin(), pencil.M.end(), pair.bm.begin());
    if (pair.run(lapack->dsygvx, lwork) != 0) state.SkipWithError("dsygvx failed");
    benchmark::DoNotOptimize(pair.w);
    benchmark::DoNotOptimize(pair.z);
  }
  // A library that answers something else is not timed doing this work: its
  // pair must satisfy K z = w M z to rounding.
  if (!solves_pencil(pencil, pair.w[0], pair.z)) state.SkipWithError("dsygvx's eigenpair does not solve the pencil");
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
  for (const int n : SIZES) b->Arg(n);
  b->Repetitions(10)->ReportAggregatesOnly(true)->ComputeStatistics("min", fastest);
}

}  // namespace

int main(int argc, char** argv) {
  static const Lapack reference = load_reference();
  static const Lapack openblas = load_openblas();
  benchmark::RegisterBenchmark("BM_solve_stage", BM_solve_stage)->Apply(sizes);
  benchmark::RegisterBenchmark("BM_dsygvx_reference", BM_dsygvx_lowest, &reference)->Apply(sizes);
  benchmark::RegisterBenchmark("BM_dsygvx_openblas", BM_dsygvx_lowest, &openblas)->Apply(sizes);
  benchmark::RegisterBenchmark("BM_floor", BM_floor)->Apply(sizes);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
