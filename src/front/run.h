// The program's run from banner to final key press.
#pragma once

#include "common/problem.h"

namespace lowmode {

// Banner, dialogue, optional shift, solve, completion message, key wait; ends
// the process with the key's value as the exit status.
[[noreturn]] void run_program();

// The solve stage: prints the problem size, then lists the lowest mode on
// the console and in the report; when a pivot vanishes, prints which one and
// ends the process with status 1 instead, before any result.
void solve_and_list(const Problem& problem);

}  // namespace lowmode
