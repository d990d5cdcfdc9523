// Runs lowmode's dialogue on given answers without a console or a report.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "common/problem.h"
#include "front/dialogue.h"
#include "platform/test_seams.h"
#include "platform/input_reader.h"

namespace lowmode::test {

inline std::FILE* null_report(const char*) { return std::fopen("/dev/null", "w"); }

// Reads the problem from `answers` with the console and the report sent to
// /dev/null, then restores both; the report is closed again.
inline void read_problem_quietly(InputReader& answers, Problem& problem) {
  std::FILE* out = std::fopen("/dev/null", "w");
  ASSERT_NE(out, nullptr);
  redirect_console(&answers, out);
  set_report_opener(null_report);
  read_problem(problem);
  set_report_opener(nullptr);
  redirect_console(nullptr, nullptr);
  std::fclose(out);
  if (problem.report) std::fclose(problem.report);
  problem.report = nullptr;
}

}  // namespace lowmode::test
