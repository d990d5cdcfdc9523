// lowmode-check's whole judgement of one answer file: what was read, the
// listing lowmode gives for it, the checks and the verdict.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/facts.h"
#include "check/source_text.h"

namespace lowmode::check {

// Exit statuses.
inline constexpr int STATUS_AS_ASKED = 0;  // the mode asked for, to every printed digit, read as typed
inline constexpr int STATUS_NOT_AS_ASKED = 1;
inline constexpr int STATUS_TROUBLE = 2;  // usage, an unreadable file, unwritable output

// What the check adds to its judgement.
struct CheckOptions {
  int modes = 0;  // the lowest modes to list: 0 for none, -1 for all
  // A direction r for the modes' participation: (1, ..., 1) with `ones`,
  // else these entries (whose count must be the answers' n).
  std::optional<std::vector<double>> direction;
  bool ones = false;
  std::string direction_name;  // where the entries came from, for messages
};

struct CheckOutcome {
  std::string text;     // the whole output, ending with the verdict line
  std::string verdict;  // the verdict line alone, with its line end
  int status = STATUS_AS_ASKED;
  Facts facts;          // the same findings, for the JSON output
  std::string usage_error;  // not empty: the options do not fit the answers
                            // (STATUS_TROUBLE, nothing else is valid)
};

// Reads the answers in `source` as lowmode does, runs lowmode's solve stage
// on them and judges the listing; with `options`, lists the lowest modes.
// Prints nothing and creates no file.
CheckOutcome check_answers(const SourceText& source, const CheckOptions& options = {});

}  // namespace lowmode::check
