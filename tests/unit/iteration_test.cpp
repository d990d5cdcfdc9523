#include "numeric/iteration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ios>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "numeric/dense.h"
#include "numeric/width.h"
#include "support/plain_order.h"

namespace lowmode {
namespace {

using namespace test;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Small pencils and what the passes make of them, as exact doubles: the
// quotient before the shift is added back and the mass-normalised iterate.
// (The end-to-end cases pin the same runs as a user reads them.)
struct PassesCase {
  const char* name;
  Rows M, K;
  double shift;
  double lambda;
  std::vector<double> mode;
};

const Rows THREE_MASSES_M = {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const Rows THREE_MASSES_K = {{3, -1, 0}, {-1, 2, -1}, {0, -1, 1}};

const PassesCase PASSES_CASES[] = {
    {"identity mass, converged in the first pass", {{1, 0}, {0, 1}}, {{2, -1}, {-1, 2}}, 0.0,
     0x1p+0, {0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcdp-1}},
    {"three masses", THREE_MASSES_M, THREE_MASSES_K, 0.0,
     0x1.057bf7e389cfep-2, {0x1.d15065eaffb1p-3, 0x1.219342ecc90dfp-1, 0x1.84e09506103d4p-1}},
    {"three masses shifted by 2.5, the mode nearest the shift", THREE_MASSES_M, THREE_MASSES_K, 2.5,
     0x1.8e91ee708430bp-2, {0x1.290ef07d7d9f1p-2, -0x1.9cae947f6e97ep-1, 0x1.b4e0f911e5cbbp-2}},
    {"a close pair, not separated in forty passes", {{1, 0}, {0, 1}}, {{1, 0}, {0, 1.01}}, 0.0,
     0x1.00cbbc5c686a1p+0, {0x1.a9076f40ed717p-1, 0x1.1d78dadf507eep-1}},
    {"a start without the lowest mode, reached through rounding noise", {{1, 0}, {0, 1}}, {{2, 1}, {1, 2}}, 0.0,
     0x1.00014b82af23ep+0, {0x1.6b2cc2d473c55p-1, -0x1.68e61f917ef3p-1}},
};

// The problem of a case, with K shifted as a run shifts it.
const Problem& problem_of(const PassesCase& c) {
  static Problem problem;
  problem.n = static_cast<int>(c.K.size());
  problem.M = matrix_of(c.M);
  problem.K = matrix_of(c.K);
  problem.shift = c.shift;
  if (c.shift != 0.0) apply_shift(problem);
  return problem;
}

TEST(RunPasses, ReturnsTheseExactDoubles) {
  for (const PassesCase& c : PASSES_CASES) {
    SCOPED_TRACE(c.name);
    const Problem& problem = problem_of(c);
    static IterationScratch scratch;
    Vector mode{};
    double lambda = 0.0;
    ASSERT_EQ(run_passes(problem.n, problem.K, problem.M, lambda, mode, scratch), NO_VANISHED_PIVOT);
    EXPECT_TRUE(same_bits(lambda, c.lambda)) << std::hexfloat << lambda;
    for (int i = 0; i < problem.n; ++i) EXPECT_TRUE(same_bits(mode[i], c.mode[i])) << i << ": " << std::hexfloat << mode[i];
  }
}

// The solve stage adds the shift back, only reads K and M, and carries
// nothing over in its own storage from one run to the next.
TEST(IterateLowestMode, AddsTheShiftBackAndRepeatsItself) {
  for (const PassesCase& c : PASSES_CASES) {
    SCOPED_TRACE(c.name);
    const Problem& problem = problem_of(c);
    const Matrix K = problem.K;
    const Matrix M = problem.M;
    for (int run = 0; run < 2; ++run) {
      Vector mode{};
      double lambda = 0.0;
      ASSERT_EQ(iterate_lowest_mode(problem, lambda, mode), NO_VANISHED_PIVOT);
      EXPECT_TRUE(same_bits(lambda, c.lambda + c.shift)) << std::hexfloat << lambda;
      for (int i = 0; i < problem.n; ++i) EXPECT_TRUE(same_bits(mode[i], c.mode[i])) << i;
    }
    EXPECT_EQ(std::memcmp(&problem.K, &K, sizeof K), 0);
    EXPECT_EQ(std::memcmp(&problem.M, &M, sizeof M), 0);
  }
}

// run_passes alone: an eigenvector normalised against M (y' M y = 1 with
// M = diag(4, 4): entries of 1/(2 sqrt 2), not 1/sqrt 2).
TEST(RunPasses, ReturnsTheQuotientAndTheMassNormalisedIterate) {
  const Matrix K = matrix_of({{8, -4}, {-4, 8}});
  const Matrix M = matrix_of({{4, 0}, {0, 4}});
  static IterationScratch scratch;
  Vector b{};
  double lambda = 0.0;
  ASSERT_EQ(run_passes(2, K, M, lambda, b, scratch), NO_VANISHED_PIVOT);
  EXPECT_DOUBLE_EQ(lambda, 1.0);
  EXPECT_DOUBLE_EQ(b[0], 0.35355339059327373);
  EXPECT_DOUBLE_EQ(b[1], 0.35355339059327373);
}

// K is eliminated before any pass: a vanishing pivot is named and nothing
// is computed, so the eigenvalue and vector are left as they were.
TEST(RunPasses, VanishingPivotRunsNoPass) {
  const Matrix K = matrix_of({{1, 1, 0}, {1, 1, 0}, {0, 0, 1}});
  const Matrix M = matrix_of({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  static IterationScratch scratch;
  Vector b{};
  b[0] = 7.0;
  double lambda = 5.0;
  EXPECT_EQ(run_passes(3, K, M, lambda, b, scratch), 1);
  EXPECT_EQ(lambda, 5.0);
  EXPECT_EQ(b[0], 7.0);
}

// A seeded symmetric matrix: off the diagonal, entries of both signs under 1
// in magnitude, or with tiny, a third of them zero and a third about 1e-12
// (chopped by the elimination); on the diagonal, n plus such an entry, so the
// matrix is positive definite and the passes stay finite.
Matrix random_symmetric(int n, bool tiny, std::mt19937_64& rng) {
  Matrix a{};
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) {
      const std::uint64_t bits = rng();
      const double unit = (bits & 16) != 0 ? -1.0 - (bits >> 12) * 0x1p-52 : 1.0 + (bits >> 12) * 0x1p-52;
      double entry = std::ldexp(unit, -1 - static_cast<int>(bits & 7));
      if (tiny && i != j && bits % 3 != 0) entry = bits % 3 == 1 ? 0.0 : std::ldexp(unit, -40);
      a[i][j] = a[j][i] = i == j ? n + entry : entry;
    }
  }
  return a;
}

// The quotient and the whole of b, bit for bit, for plain K, K with chopped
// entries and K with an infinity.
TEST(RunPasses, MatchesThePlainOrderBitForBit) {
  for_each_path([](int n, Entries entries, std::mt19937_64& rng) {
    const Matrix M = random_symmetric(n, false, rng);
    Matrix K = random_symmetric(n, entries == Entries::tiny, rng);
    if (entries == Entries::non_finite) K[n / 2][n / 3] = std::numeric_limits<double>::infinity();
    Vector want;
    for (double& entry : want.v) entry = -12345.5;
    Vector got = want;
    const double want_lambda = plain_passes(n, K, M, want);
    double got_lambda = 0.0;
    static IterationScratch scratch;
    ASSERT_EQ(run_passes(n, K, M, got_lambda, got, scratch), NO_VANISHED_PIVOT);
    EXPECT_EQ(std::memcmp(&got_lambda, &want_lambda, sizeof(double)), 0) << got_lambda << " " << want_lambda;
    EXPECT_EQ(std::memcmp(&got, &want, sizeof(Vector)), 0);
    EXPECT_EQ(std::isfinite(want_lambda), entries != Entries::non_finite);
  });
}

// Everything the kernels with a choice of width return, from one set of
// inputs: the elimination, a solve with a product, products with a
// transposed matrix (all entries, and the leading ones alone) and the passes.
struct WidthResults {
  int vanished, passes_vanished;
  Matrix U;
  Elimination e;
  Vector solved, product, leading, mode;
  double lambda;
};

void compute_all(int n, const Matrix& K, const Matrix& M, const Vector& x, WidthResults& r) {
  // Storage is filled with NaN first, so that an entry left unwritten at
  // one width and written at the other shows.
  std::memset(static_cast<void*>(&r), 0xFF, sizeof r);
  r.U = K;
  r.vanished = eliminate(n, r.U, r.e);
  static Matrix t;
  t = matrix_of({});
  gather_transposed(n, t, M, r.e.original_row);
  substitute_product(n, r.U, r.e, t, x, r.solved);
  transposed_mat_vec(n, r.product, t, x);
  leading_transposed_mat_vec(n, std::max(2, n - 1), r.leading, t, x);
  static IterationScratch scratch;
  r.passes_vanished = run_passes(n, K, M, r.lambda, r.mode, scratch);
}

// Where the two results first differ, each double as a hexadecimal float.
std::string first_mismatch(const char* what, const double* two, const double* four, int count) {
  const int at = first_difference(two, four, count);
  if (at < 0) return {};
  std::ostringstream out;
  out << what << "[" << at << "]: two lanes " << std::hexfloat << two[at] << ", four lanes " << four[at];
  return out.str();
}

// The four-lane kernels return every bit the two-lane ones return: sizes
// with every remainder by four and on both sides of the blocks of 8, 16, 32
// and 48 columns, matrices whose elimination exchanges rows and chops
// entries, and infinities. (Elsewhere every test runs at the widest width.)
TEST(KernelWidths, TwoAndFourLanesReturnTheSameBits) {
  if (lanes::widest() != lanes::Width::four) GTEST_SKIP() << "this processor has no AVX2";
  for_each_path([](int n, Entries entries, std::mt19937_64& rng) {
    Matrix K = matrix_of({});
    Matrix M = matrix_of({});
    Vector x;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        K[i][j] = random_entry(rng, i == j ? Entries::plain : entries);
        M[i][j] = random_entry(rng, Entries::plain);
      }
      x[i] = random_entry(rng, Entries::plain);
    }
    if (entries == Entries::non_finite) {
      K[n / 2][n / 3] = std::numeric_limits<double>::infinity();
      x[n - 1] = -std::numeric_limits<double>::infinity();
    }
    static WidthResults two, four;
    ASSERT_EQ(lanes::use_width(lanes::Width::two), lanes::Width::two);
    compute_all(n, K, M, x, two);
    ASSERT_EQ(lanes::use_width(lanes::Width::four), lanes::Width::four);
    compute_all(n, K, M, x, four);

    ASSERT_EQ(two.vanished, NO_VANISHED_PIVOT);
    EXPECT_EQ(four.vanished, two.vanished);
    EXPECT_EQ(four.passes_vanished, two.passes_vanished);
    EXPECT_EQ(std::memcmp(four.e.original_row, two.e.original_row, sizeof two.e.original_row), 0);
    constexpr int CELLS = MAX_DIM * MAX_DIM;
    EXPECT_EQ(first_mismatch("U", &two.U[0][0], &four.U[0][0], CELLS), "");
    EXPECT_EQ(first_mismatch("below_pivot", &two.e.below_pivot[0][0], &four.e.below_pivot[0][0], CELLS), "");
    EXPECT_EQ(first_mismatch("solved", two.solved.v, four.solved.v, MAX_DIM), "");
    EXPECT_EQ(first_mismatch("product", two.product.v, four.product.v, MAX_DIM), "");
    EXPECT_EQ(first_mismatch("leading", two.leading.v, four.leading.v, MAX_DIM), "");
    EXPECT_EQ(first_mismatch("mode", two.mode.v, four.mode.v, MAX_DIM), "");
    EXPECT_EQ(first_mismatch("lambda", &two.lambda, &four.lambda, 1), "");
  });
}

}  // namespace
}  // namespace lowmode
