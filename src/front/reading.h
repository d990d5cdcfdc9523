// Reading the answers that fill the problem: their order, what each read
// takes, and n's check. The dialogue (prompts, the report, the matrix echo)
// hangs on the hooks, so the same reading serves a program that prints
// nothing.
#pragma once

#include <cstddef>
#include <string>

#include "common/problem.h"
#include "platform/input_reader.h"

namespace lowmode {

// Which answer a read is for.
enum class AnswerKind {
  report_name,      // %s into report_name
  n,                // %ld into n
  mass_entry,       // %lf into the staging value, stored at M[row][column] and its mirror
  stiffness_entry,  // the same for K
  shift_choice,     // %d into shift_choice
  shift,            // %lf into shift (asked only when shift_choice is 2)
};

struct Answer {
  AnswerKind kind;
  int row = 0, column = 0;  // matrix entries only: the upper-triangle place, from 0
};

// Where reading stopped.
enum class ReadingEnd {
  complete,        // every answer up to the shift was read
  name_refused,    // the name hook refused to go on; n and the rest unread
  illegal_n,       // n is outside MIN_N..MAX_N; the matrices and the rest unread
};

// What the caller does around the reads. Each hook runs at its step, before
// the next read, so a prompt printed in `asking` shows before its read.
class ReadingHooks {
 public:
  virtual ~ReadingHooks() = default;
  // Just before `answer` is read.
  virtual void asking(const Answer& answer) = 0;
  // Just after `answer` was read; `converted` is false when the read failed
  // and left its target unchanged (a matrix entry then holds the staging
  // value, the last entry that did convert).
  virtual void answered(const Answer& answer, bool converted) = 0;
  // How many bytes of the report name to read at most: reading stops there
  // and leaves the rest of a longer name pending, and name_read then sees the
  // name cut to this length. No limit unless the hooks set one.
  virtual std::size_t name_limit() const { return std::string::npos; }
  // Once the report name is read. Returning false stops the reading.
  virtual bool name_read(Problem& problem) = 0;
  // Once both matrices are in, before the shift question.
  virtual void matrices_read(const Problem& problem) = 0;
};

// Reads, in order: the report name (up to the hooks' limit), n (stopping when it is illegal), the
// upper triangles of M and then K row by row, each entry through one staging
// value that starts at 0.0 and is mirrored into the lower triangle, the
// shift choice and, when it is 2, the shift. Fills `problem` as it goes;
// every field it does not read keeps its value.
ReadingEnd read_answers(InputReader& in, Problem& problem, ReadingHooks& hooks);

}  // namespace lowmode
