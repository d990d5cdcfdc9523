// Reading the answers through lowmode's own reading, with a record of where
// each read started and ended, and the places where the answers did not
// read as typed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/source_text.h"
#include "common/problem.h"
#include "front/reading.h"

namespace lowmode::check {

// What one read did: where it started (before the blanks it skips) and
// ended, as offsets in the answers, and whether it converted.
struct AnswerRecord {
  Answer answer;
  std::uint64_t start = 0, end = 0;
  bool converted = false;
};

// The answers as lowmode reads them.
struct ReadAnswers {
  ReadingEnd end = ReadingEnd::complete;
  std::vector<AnswerRecord> records;
};

// Reads `source` into `problem` with lowmode's reading. End of input is
// final. Nothing is printed and no report is created; reading stops where
// lowmode's does: at an illegal n, or when the input ends before the report
// name (lowmode cannot create a report without a name).
ReadAnswers read_source(const SourceText& source, Problem& problem);

// How a person names an answer: "the report name", "n", "M 2 3" (rows and
// columns from 1, as the prompts show them), "the shift choice", "the shift".
std::string answer_name(const Answer& answer);

// One place where the answers did not read as typed.
struct ReadingFault {
  std::uint64_t offset;  // where, in the answers
  std::string text;      // what happened, and what follows from it
};

// Every place where the answers did not read as typed, in the order of the
// answers: a token that is not a number where one is asked, an integer cut
// or wrapped, a number beyond the range of a double, an exponent marker
// without digits (read as the number before it), input that ends before the
// last answer, and text after the last answer. The scans behind them visit
// each byte of the answers a bounded number of times, however many answers
// one word holds.
std::vector<ReadingFault> reading_faults(const SourceText& source, const ReadAnswers& read, const Problem& problem);

}  // namespace lowmode::check
