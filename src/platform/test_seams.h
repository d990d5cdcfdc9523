// Seams for tests and fuzzers: places where they put their own code under a
// unit in the stead of the operating system. The program itself never sets
// them.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace lowmode {

// Makes every InputReader over a file descriptor take its input by calling
// `read` where it would call read(2), with the same arguments and meaning of
// the result; nullptr puts read(2) back. A test or fuzzer decides this way
// what each read delivers: one byte at a time, or pieces of chosen sizes.
using InputRead = ssize_t (*)(int fd, void* buffer, std::size_t size);
void set_input_read(InputRead read);

}  // namespace lowmode
