// lowmode-check's whole judgement of one answer file: what was read, the
// listing lowmode gives for it, the checks and the verdict.
#pragma once

#include <string>

#include "check/source_text.h"

namespace lowmode::check {

// Exit statuses.
inline constexpr int STATUS_AS_ASKED = 0;  // the mode asked for, to every printed digit, read as typed
inline constexpr int STATUS_NOT_AS_ASKED = 1;
inline constexpr int STATUS_TROUBLE = 2;  // usage, an unreadable file, unwritable output

struct CheckOutcome {
  std::string text;     // the whole output, ending with the verdict line
  std::string verdict;  // the verdict line alone, with its line end
  int status = STATUS_AS_ASKED;
};

// Reads the answers in `source` as lowmode does, runs lowmode's solve stage
// on them and judges the listing. Prints nothing and creates no file.
CheckOutcome check_answers(const SourceText& source);

}  // namespace lowmode::check
