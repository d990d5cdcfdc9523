// Seams for tests and fuzzers: places where they put their own code under a
// unit in the stead of the operating system, the console or the file system.
// The program itself never sets them; each setting holds until it is set
// back to nullptr.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>

namespace lowmode {

class InputReader;

// Makes every InputReader over a file descriptor take its input by calling
// `read` where it would call read(2), with the same arguments and meaning of
// the result; nullptr puts read(2) back. A test or fuzzer decides this way
// what each read delivers: one byte at a time, or pieces of chosen sizes.
using InputRead = ssize_t (*)(int fd, void* buffer, std::size_t size);
void set_input_read(InputRead read);

// Makes console_in() and console_out() (console.h) answer `in` and `out`;
// nullptr for both puts standard input and output back.
void redirect_console(InputReader* in, std::FILE* out);

// Makes open_report_stream (report_file.h) call `opener` instead, so that a
// fuzzer can keep the report away from the file system.
using ReportOpener = std::FILE* (*)(const char* name);
void set_report_opener(ReportOpener opener);

// Makes end_process (process_end.h) call `handler` first; a handler that
// leaves by other means (an exception) lets a fuzzer run the program many
// times in one process. It must not return.
using ExitHandler = void (*)(int status);
void set_exit_handler(ExitHandler handler);

}  // namespace lowmode
