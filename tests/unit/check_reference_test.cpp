// lowmode-check's reference unit: each LAPACK job judged the way LAPACK's
// own tests judge its drivers, by residual ratios against n eps, on seeded
// random pencils, and the Sturm count against the eigenvalues themselves.
#include "check/reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace lowmode::check {
namespace {

constexpr double EPS = DBL_EPSILON;

// LAPACK's tests pass a ratio under 30.
constexpr double THRESHOLD = 30.0;

// Uniform on [0, 1) from the engine's raw output, the same with every library.
double uniform(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

std::size_t at(int n, int i, int j) { return static_cast<std::size_t>(j) * n + i; }

struct Pencil {
  int n;
  Dense K, M;
};

// A random symmetric positive definite matrix C C' + n I, scaled.
Dense random_definite(int n, std::mt19937_64& rng, double scale) {
  std::vector<double> c(static_cast<std::size_t>(n) * n);
  for (double& v : c) v = 2.0 * uniform(rng) - 1.0;
  Dense a(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double sum = i == j ? n : 0.0;
      for (int k = 0; k < n; ++k) sum += c[at(n, i, k)] * c[at(n, j, k)];
      a[at(n, i, j)] = scale * sum;
    }
  }
  return a;
}

// K random positive definite; M random positive definite, or lumped
// (diagonal) with every third freedom massless.
Pencil random_pencil(int n, std::uint64_t seed, bool massless_freedoms) {
  std::mt19937_64 rng(seed);
  Pencil p{n, random_definite(n, rng, 1e3), {}};
  if (!massless_freedoms) {
    p.M = random_definite(n, rng, 1e-2);
    return p;
  }
  p.M.assign(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) p.M[at(n, i, i)] = i % 3 == 1 ? 0.0 : 0.5 + uniform(rng);
  return p;
}

double norm1(int n, const Dense& a) { return norm_inf(n, a); }  // symmetric

// max_j ||K z_j - lambda_j M z_j||_1 / ((||K||_1 + |lambda_j| ||M||_1) ||z_j||_1 n eps): the
// residual ratio of LAPACK's generalized eigen tests, per eigenpair.
double residual_ratio(const Pencil& p, const Spectrum& s) {
  const int n = p.n;
  double worst = 0.0;
  for (int j = 0; j < s.size(); ++j) {
    const double* z = s.vector(j);
    double r = 0.0, zn = 0.0;
    for (int i = 0; i < n; ++i) {
      long double ri = 0.0L;
      for (int k = 0; k < n; ++k) {
        ri += static_cast<long double>(p.K[at(n, i, k)]) * z[k] -
              static_cast<long double>(s.values[j]) * p.M[at(n, i, k)] * z[k];
      }
      r += static_cast<double>(std::fabs(ri));
      zn += std::fabs(z[i]);
    }
    worst = std::max(worst, r / ((norm1(n, p.K) + std::fabs(s.values[j]) * norm1(n, p.M)) * zn * n * EPS));
  }
  return worst;
}

// max |Z' M Z - I| / (n eps): how far the eigenvectors are from M-orthonormal.
// Only the diagonal is judged for singular M, where dggev's vectors of a
// cluster need not be M-orthogonal.
double normalisation_ratio(const Pencil& p, const Spectrum& s, bool whole) {
  const int n = p.n;
  double worst = 0.0;
  for (int a = 0; a < s.size(); ++a) {
    for (int b = whole ? 0 : a; b <= (whole ? s.size() - 1 : a); ++b) {
      double sum = 0.0;
      for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) sum += s.vector(a)[i] * p.M[at(n, i, k)] * s.vector(b)[k];
      }
      worst = std::max(worst, std::fabs(sum - (a == b ? 1.0 : 0.0)) / (n * EPS));
    }
  }
  return worst;
}

// The Sturm count below a point between every two neighbouring eigenvalues
// (and below the lowest, above the highest) is the number of eigenvalues
// below it.
void expect_sturm_counts_match(const Pencil& p, const Spectrum& s) {
  const std::vector<double>& v = s.values;
  std::vector<double> points{v.front() - 1.0};
  for (std::size_t j = 1; j < v.size(); ++j) points.push_back(0.5 * (v[j - 1] + v[j]));
  points.push_back(v.back() + 1.0);
  for (std::size_t k = 0; k < points.size(); ++k) {
    int below = -1;
    bool singular = true;
    ASSERT_TRUE(count_below(p.n, p.K, p.M, points[k], below, singular).ok());
    EXPECT_EQ(below, static_cast<int>(k)) << "tau = " << points[k];
    EXPECT_FALSE(singular);
  }
}

class RandomPencils : public testing::TestWithParam<int> {};

TEST_P(RandomPencils, DefiniteSpectrumHasSmallResidualsAndMassOrthonormalVectors) {
  const int n = GetParam();
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    const Pencil p = random_pencil(n, 7919 * n + seed, false);
    Spectrum s;
    ASSERT_TRUE(definite_spectrum(n, p.K, p.M, s).ok());
    ASSERT_EQ(s.size(), n);
    EXPECT_EQ(s.infinite, 0);
    EXPECT_TRUE(std::is_sorted(s.values.begin(), s.values.end()));
    EXPECT_LE(residual_ratio(p, s), THRESHOLD) << "seed " << seed;
    EXPECT_LE(normalisation_ratio(p, s, true), THRESHOLD) << "seed " << seed;
    expect_sturm_counts_match(p, s);
  }
}

TEST_P(RandomPencils, SemidefiniteSpectrumKeepsTheFiniteEigenpairs) {
  const int n = GetParam();
  for (std::uint64_t seed = 1; seed <= 4; ++seed) {
    const Pencil p = random_pencil(n, 104729 * n + seed, true);
    const int massless = (n + 1) / 3;
    Spectrum s;
    ASSERT_TRUE(semidefinite_spectrum(n, p.K, p.M, s).ok());
    EXPECT_EQ(s.infinite, massless);
    ASSERT_EQ(s.size(), n - massless);
    EXPECT_TRUE(std::is_sorted(s.values.begin(), s.values.end()));
    EXPECT_GT(s.values.front(), 0.0);
    EXPECT_LE(residual_ratio(p, s), THRESHOLD) << "seed " << seed;
    EXPECT_LE(normalisation_ratio(p, s, false), THRESHOLD) << "seed " << seed;
    expect_sturm_counts_match(p, s);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RandomPencils, testing::Values(2, 3, 10, 50));

TEST(CountBelow, CountsTwoByTwoBlocksAndSeesAnEigenvalue) {
  // K = [[1, 3], [3, 1]] has the eigenvalues -2 and 4: dsytrf pivots on a
  // 2x2 block, which holds the one negative eigenvalue.
  const Dense identity{1, 0, 0, 1};
  int below = -1;
  bool singular = true;
  ASSERT_TRUE(count_below(2, {1, 3, 3, 1}, identity, 0.0, below, singular).ok());
  EXPECT_EQ(below, 1);
  EXPECT_FALSE(singular);
  ASSERT_TRUE(count_below(2, {1, 3, 3, 1}, identity, 5.0, below, singular).ok());
  EXPECT_EQ(below, 2);
  // tau on the eigenvalue 1 of diag(1, 2): K - tau M is singular.
  ASSERT_TRUE(count_below(2, {1, 0, 0, 2}, identity, 1.0, below, singular).ok());
  EXPECT_EQ(below, 0);
  EXPECT_TRUE(singular);
}

TEST(ClassifyMass, TellsDefiniteSingularAndIndefinite) {
  struct Case {
    Dense M;
    MassKind kind;
    int null_vectors;
  };
  const Case cases[] = {
      {{2, 0, 0, 0, 1, 0, 0, 0, 1}, MassKind::positive_definite, 0},
      {{2, 0, 0, 0, 0, 0, 0, 0, 1}, MassKind::singular_semidefinite, 1},
      {{1, 1, 0, 1, 1, 0, 0, 0, 0}, MassKind::singular_semidefinite, 2},  // a consistent pair and a massless freedom
      {{1, 0, 0, 0, -1e-3, 0, 0, 0, 1}, MassKind::indefinite, 0},
  };
  for (const Case& c : cases) {
    MassKind kind{};
    double lowest = 0.0;
    Dense null_space;
    ASSERT_TRUE(classify_mass(3, c.M, kind, lowest, null_space).ok());
    EXPECT_EQ(kind, c.kind);
    ASSERT_EQ(static_cast<int>(null_space.size()), 3 * c.null_vectors);
    // Each null vector is a unit vector that M sends to zero.
    for (int v = 0; v < c.null_vectors; ++v) {
      double norm = 0.0, image = 0.0;
      for (int i = 0; i < 3; ++i) {
        norm += null_space[3 * v + i] * null_space[3 * v + i];
        double mi = 0.0;
        for (int k = 0; k < 3; ++k) mi += c.M[at(3, i, k)] * null_space[3 * v + k];
        image = std::max(image, std::fabs(mi));
      }
      EXPECT_NEAR(norm, 1.0, 3 * 3 * EPS);
      EXPECT_LE(image, 3 * 3 * EPS * 2);
    }
  }
}

TEST(PositiveDefiniteOn, JudgesKOnlyWhereTheBasisReaches) {
  const Dense e2{0, 1, 0};
  bool definite = false;
  ASSERT_TRUE(positive_definite_on(3, {1, 0, 0, 0, 2, 0, 0, 0, 3}, e2, 1, definite).ok());
  EXPECT_TRUE(definite);
  ASSERT_TRUE(positive_definite_on(3, {1, 0, 0, 0, 0, 0, 0, 0, 3}, e2, 1, definite).ok());
  EXPECT_FALSE(definite);
}

}  // namespace
}  // namespace lowmode::check
