// The check's reference against 40-digit truths: for every seeded pencil of
// tests/check/pencils (penalty supports, tiny rotational inertias, mixed
// units, entries near the overflow threshold, free-free chains), each
// eigenvalue to a relative 1e-7, and the mode shapes the check judges (the
// mode asked for and the listed one) to 5e-7 of their largest component, or
// within an angle of 5e-7 of the eigenspace of a repeated eigenvalue. The
// truths come from extended precision (tests/check/pencils/generate.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "check/agreement.h"
#include "check/exact_reference.h"
#include "check/reading_faults.h"
#include "check/source_text.h"

namespace lowmode::check {
namespace {

const std::string PENCILS = std::string(LOWMODE_TEST_DATA) + "/check/pencils/";

std::string slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// What a truth file holds (its format is documented in generate.py).
struct Truth {
  std::vector<std::string> eigenvalues;  // as written: a number, "0", or "inf-range ..."
  int asked = -1, listed = -1;           // 1-based; -1 for none
  int cluster_lo = -1, cluster_hi = -1;  // the asked mode's repeated eigenvalue, 1-based
  std::map<std::string, std::vector<double>> vectors;  // "asked", "listed"
};

Truth read_truth(const std::string& name) {
  Truth t;
  std::istringstream lines(slurp(PENCILS + "truth/" + name + ".txt"));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "eigenvalue") {
      int j;
      std::string rest;
      words >> j;
      std::getline(words >> std::ws, rest);
      t.eigenvalues.push_back(rest);
    } else if (key == "asked") {
      words >> t.asked;
    } else if (key == "listed") {
      std::string j;
      words >> j;
      t.listed = j == "-" ? -1 : std::stoi(j);
    } else if (key == "asked-cluster") {
      words >> t.cluster_lo >> t.cluster_hi;
    } else if (key == "asked-vector" || key == "listed-vector") {
      int i;
      std::string value;
      words >> i >> value;
      std::vector<double>& v = t.vectors[key.substr(0, key.find('-'))];
      v.resize(i + 1);
      v[i] = std::strtod(value.c_str(), nullptr);
    }
  }
  return t;
}

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  std::istringstream lines(slurp(PENCILS + "cases.tsv"));
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    if (!line.empty()) names.push_back(line.substr(0, line.find('\t')));
  }
  return names;
}

class SeededPencils : public testing::TestWithParam<std::string> {};

TEST_P(SeededPencils, MatchExtendedPrecision) {
  const std::string name = GetParam();
  const Truth truth = read_truth(name);
  auto problem = std::make_unique<Problem>();
  read_source(SourceText(name, slurp(PENCILS + "cases/" + name + ".txt")), *problem);
  ExactReference reference(*problem);
  ASSERT_FALSE(reference.failed()) << reference.failure();
  ASSERT_EQ(reference.finite(), static_cast<int>(truth.eigenvalues.size()));

  for (int j = 0; j < reference.finite(); ++j) {
    const Mode* mode = reference.mode(j);
    ASSERT_NE(mode, nullptr) << "mode " << j + 1 << ": " << reference.failure();
    const std::string& exact = truth.eigenvalues[j];
    if (exact.rfind("inf-range", 0) == 0) {
      EXPECT_TRUE(std::isinf(mode->value)) << "mode " << j + 1 << " lies beyond double range: " << mode->value;
    } else if (exact == "0") {
      EXPECT_TRUE(mode->indistinct_from(0.0)) << "mode " << j + 1 << " is rigid: " << mode->value << " +- "
                                              << mode->bound;
    } else {
      const double value = std::strtod(exact.c_str(), nullptr);
      EXPECT_LE(std::fabs(mode->value - value), 1e-7 * std::fabs(value))
          << "mode " << j + 1 << ": " << mode->value << " where the truth is " << exact;
    }
  }

  for (const auto& [which, z] : truth.vectors) {
    const int j = (which == "asked" ? truth.asked : truth.listed) - 1;
    if (j < 0 || std::isinf(reference.value(j))) continue;
    const Range r = which == "asked" && truth.cluster_lo > 0 ? Range{truth.cluster_lo - 1, truth.cluster_hi - 1}
                                                             : reference.cluster(j);
    if (r.size() > 1) {
      const double share = share_in(reference, r, z.data());
      EXPECT_LE(std::sqrt(std::max(0.0, 1.0 - share * share)), 5e-7) << which << " eigenspace of mode " << j + 1;
      continue;
    }
    const std::vector<double>& x = reference.mode(j)->vector;
    double largest = 0.0, dot = 0.0;
    for (std::size_t i = 0; i < z.size(); ++i) {
      largest = std::max(largest, std::fabs(z[i]));
      dot += x[i] * z[i];
    }
    const double sign = dot < 0.0 ? -1.0 : 1.0;
    for (std::size_t i = 0; i < z.size(); ++i) {
      EXPECT_LE(std::fabs(sign * x[i] - z[i]), 5e-7 * largest) << which << " mode " << j + 1 << ", component " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Families, SeededPencils, testing::ValuesIn(case_names()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace lowmode::check
