// The answer file: its layout, and what lowmode's own dialogue reads from it.
#include "answers/answer_file.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/problem.h"
#include "front/dialogue.h"
#include "platform/input_reader.h"
#include "support/quiet_dialogue.h"

namespace lowmode::answers {
namespace {

// Builds a full n by n matrix from its upper triangle given row by row, writing each value to both
// (i, j) and (j, i); upper must hold n(n+1)/2 values, so for n = 3 the six values fill rows of 3,
// 2 and 1 entries.
SymmetricMatrix from_upper(int n, std::initializer_list<double> upper) {
  SymmetricMatrix a{n, std::vector<double>(static_cast<std::size_t>(n * n), 0.0)};
  auto value = upper.begin();
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j, ++value) {
      a.values[static_cast<std::size_t>(i * n + j)] = *value;
      a.values[static_cast<std::size_t>(j * n + i)] = *value;
    }
  }
  return a;
}

// Each matrix row is written from the diagonal rightward, so the rows shrink by one value per
// line.
TEST(AnswerFile, OneMatrixRowPerLineThenTheShiftAnswer) {
  SymmetricMatrix mass = from_upper(3, {2, 0, 0, 2, 0, 2});
  SymmetricMatrix stiffness = from_upper(3, {1600, -800, 0, 1600.5, -0.1, 1e-05});
  // With no shift the file ends with the shift choice 1 and nothing after it.
  EXPECT_EQ(answer_file_text("chain-report.txt", mass, stiffness, std::nullopt),
            "chain-report.txt\n3\n"
            "2 0 0\n2 0\n2\n"
            "1600 -800 0\n1600.5 -0.1\n1e-05\n"
            "1\n");
  // With a shift the choice becomes 2 and the shift value follows on its own line.
  EXPECT_TRUE(answer_file_text("r", mass, stiffness, -2.5e+300).ends_with("1e-05\n2\n-2.5e+300\n"));
}

// Runs lowmode's dialogue on `answers`. `rest` receives what the dialogue
// left unread.
void run_dialogue(const std::string& answers, Problem& problem, std::string& rest) {
  InputReader reader(answers);
  test::read_problem_quietly(reader, problem);
  rest.clear();
  // Reading one more token after the dialogue makes any answer it left unread show up in rest.
  reader.read_token(rest);
}

// Comparing bit patterns tells apart values that == treats as equal, such as -0.0 and 0.0.
std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

TEST(AnswerFile, LowmodesDialogueReadsBackEveryValueBitForBit) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  // Values sit at the edges of double's range: subnormals, negative zero, DBL_MAX and repeating
  // fractions, so any lossy printing would change a bit.
  SymmetricMatrix mass = from_upper(3, {0.1, 1.0 / 3.0, -0.0, 5e-324 * 3, DBL_MAX, 2.225073858507201e-308});
  SymmetricMatrix stiffness = from_upper(3, {-DBL_MAX, 1e-05, 123456789012345678.0, -tiny, 0.0, 8e7});
  for (std::optional<double> shift : {std::optional<double>{}, std::optional<double>{-1.0 / 3.0}}) {
    auto problem = std::make_unique<Problem>();
    std::string rest;
    run_dialogue(answer_file_text("model-report.txt", mass, stiffness, shift), *problem, rest);
    EXPECT_EQ(problem->report_name, "model-report.txt");
    ASSERT_EQ(problem->n, 3);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(bits(problem->M[i][j]), bits(mass.at(i, j))) << "M " << i << " " << j;
        EXPECT_EQ(bits(problem->K[i][j]), bits(stiffness.at(i, j))) << "K " << i << " " << j;
      }
    }
    EXPECT_EQ(problem->shift_choice, shift ? 2 : 1);
    // Without a shift the dialogue is expected to leave shift at 0.0.
    EXPECT_EQ(bits(problem->shift), bits(shift.value_or(0.0)));
    EXPECT_EQ(rest, "") << "answers left over";
  }
}

TEST(AnswerFile, ReportNameMustBeOneToken) {
  for (const char* name : {"report.txt", "a/b-report.txt", "-", "x"}) {
    EXPECT_TRUE(is_report_token(name)) << name;
  }
  // A name is one token only if it is non-empty and holds no whitespace of any kind, including at
  // either end.
  for (const char* name : {"", "my report.txt", "a\tb", "a\nb", "a\rb", "a\vb", "a\fb", " lead", "trail "}) {
    EXPECT_FALSE(is_report_token(name)) << name;
  }
}

}  // namespace
}  // namespace lowmode::answers
