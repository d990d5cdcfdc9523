#include "front/reading.h"

namespace lowmode {
namespace {

// Reads the upper triangle of `a` row by row and mirrors each entry into the
// lower triangle. Every entry passes through `staging`, which keeps the last
// value that converted, so an entry whose read fails repeats it.
void read_matrix(InputReader& in, ReadingHooks& hooks, AnswerKind kind, int n, Matrix& a, double& staging) {
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) {
      const Answer answer{kind, i, j};
      hooks.asking(answer);
      const bool converted = in.read_double(staging);
      a[i][j] = staging;
      a[j][i] = staging;
      hooks.answered(answer, converted);
    }
  }
}

}  // namespace

ReadingEnd read_answers(InputReader& in, Problem& problem, ReadingHooks& hooks) {
  const Answer name{AnswerKind::report_name};
  hooks.asking(name);
  hooks.answered(name, in.read_token(problem.report_name, hooks.name_limit()));
  if (!hooks.name_read(problem)) return ReadingEnd::name_refused;

  const Answer n{AnswerKind::n};
  hooks.asking(n);
  hooks.answered(n, in.read_long(problem.n));
  if (problem.n < MIN_N || problem.n > MAX_N) return ReadingEnd::illegal_n;

  double staging = 0.0;
  read_matrix(in, hooks, AnswerKind::mass_entry, problem.n, problem.M, staging);
  read_matrix(in, hooks, AnswerKind::stiffness_entry, problem.n, problem.K, staging);
  hooks.matrices_read(problem);

  const Answer choice{AnswerKind::shift_choice};
  hooks.asking(choice);
  hooks.answered(choice, in.read_int(problem.shift_choice));
  if (problem.shift_choice == 2) {
    const Answer shift{AnswerKind::shift};
    hooks.asking(shift);
    hooks.answered(shift, in.read_double(problem.shift));
  }
  return ReadingEnd::complete;
}

}  // namespace lowmode
