#include "front/run.h"

#include <cerrno>
#include <cstring>

#include "common/problem.h"
#include "front/dialogue.h"
#include "front/report.h"
#include "numeric/dense.h"
#include "numeric/iteration.h"
#include "platform/console.h"
#include "platform/format.h"
#include "platform/keys.h"
#include "platform/process_end.h"

namespace lowmode {
namespace {

// The run's single problem record, alive until the process ends. Built at
// compile time, it needs no code at start-up to clear its 160 KB, which stay
// untouched zero pages until the dialogue writes into them. (Clang 14 cannot
// evaluate libstdc++ 12's std::string constructor at compile time, so its
// builds clear the record at start-up.)
#if defined(__clang__)
Problem the_problem;
#else
constinit Problem the_problem;
#endif

// Puts back what the dialogue reads into, for a fuzzer that runs the program
// many times in one process. The matrices stay as they are: the dialogue
// writes every entry of their leading block before anything reads it, and
// nothing reads beyond it, so clearing (or copying) their 160 KB would only
// cost time.
void start_afresh(Problem& record) {
  record.n = 0;
  record.shift_choice = 0;
  record.shift = 0.0;
  record.report = nullptr;
  record.report_name.clear();
}

// Pushes the report to disk and returns 0, or the errno of the first write
// that failed.
int flush_report(std::FILE* report) {
  if (std::fflush(report) != 0) return errno ? errno : EIO;
  return std::ferror(report) ? EIO : 0;
}

}  // namespace

void solve_and_list(const Problem& problem) {
  std::FILE* out = console_out();
  print<"\n n= %ld \n">(out, static_cast<long>(problem.n));
  double lambda = 0.0;
  Vector x;
  const int vanished = iterate_lowest_mode(problem, lambda, x);
  if (vanished != NO_VANISHED_PIVOT) {
    print<"\n diagonal term  %d %d equals zero ">(out, vanished, vanished);
    end_process(1);
  }
  list_results(out, problem, lambda, x);
}

void run_program() {
  std::FILE* out = console_out();

  print<"\n lowmode, ver 1.1, February 19, 2004">(out);
  print<"\n\n This program uses inverse iteration to determine the lowest ">(out);
  print<"\n eigenvalue and vector of the generalized eigen problem: \n\n">(out);
  print<"\n     K - lambda M = 0">(out);
  print<"\n\n where K and M are symmetric matrices.">(out);

  start_afresh(the_problem);
  read_problem(the_problem);
  if (the_problem.shift_choice == 2) apply_shift(the_problem);
  solve_and_list(the_problem);

  // The report is complete on disk before the key prompt, so closing the
  // terminal there loses nothing, and a failed write is not called success.
  const int error = flush_report(the_problem.report);
  if (error) {
    print<"\n\n Calculation complete, but the output file could not be written: %s (%s) \n\n Press any key to exit.\n">(
        out, the_problem.report_name, std::strerror(error));
  } else {
    print<"\n\n Calculation complete. Output written to: %s \n\n Press any key to exit.\n">(
        out, the_problem.report_name);
  }
  std::fflush(out);
  const int key = wait_for_key();
  end_process(error ? 1 : key);
}

}  // namespace lowmode
