// The report file's stream.
#pragma once

#include <cstdio>

namespace lowmode {

// Creates (or empties) the report file `name` and opens it for writing in
// text mode ("w"), fully buffered in one block large enough for the largest
// report. Returns nullptr with errno set when it cannot.
std::FILE* open_report_stream(const char* name);

}  // namespace lowmode
