// The solve stage of a run as lowmode prints it.
#include "front/run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/test_seams.h"
#include "support/plain_order.h"

namespace lowmode {
namespace {

using namespace test;

// A vanishing pivot stops the run in the first pass: the console shows the
// size line and the message, and nothing reaches the report.
TEST(SolveAndListDeathTest, VanishingPivotStopsBeforeAnyResult) {
  char path[] = "/tmp/lowmode_run_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EXIT(
      {
        static Problem problem;
        problem.n = 3;
        problem.M = matrix_of({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
        problem.K = matrix_of({{1, 1, 0}, {1, 1, 0}, {0, 0, 1}});
        problem.report = std::fopen(path, "w");
        std::fputs("echo", problem.report);
        redirect_console(nullptr, stderr);
        solve_and_list(problem);
      },
      testing::ExitedWithCode(1), "^\n n= 3 \n\n diagonal term  1 1 equals zero $");
  std::FILE* report = std::fopen(path, "r");
  ASSERT_NE(report, nullptr);
  char text[16] = {};
  const std::size_t size = std::fread(text, 1, sizeof text - 1, report);
  std::fclose(report);
  std::remove(path);
  EXPECT_EQ(std::string(text, size), "echo");
}

}  // namespace
}  // namespace lowmode
