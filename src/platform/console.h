// The console the dialogue talks through: where prompts and results go and
// where answers come from.
#pragma once

#include <cstdio>

#include "platform/input_reader.h"

namespace lowmode {

// The stream prompts and results are printed to: standard output.
std::FILE* console_out();

// The reader answers come from: standard input, with a terminal's rule for
// its end when it is one.
InputReader& console_in();

}  // namespace lowmode
