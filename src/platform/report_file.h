// The report file's stream.
#pragma once

#include <cstdio>

namespace lowmode {

// Creates (or empties) the report file `name` and opens it for writing in
// text mode ("w"), fully buffered in the C library's blocks, so the report
// reaches the file a block at a time. Returns nullptr with errno set when it
// cannot.
std::FILE* open_report_stream(const char* name);

}  // namespace lowmode
