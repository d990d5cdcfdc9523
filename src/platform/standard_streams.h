// The standard streams as the program finds them at start, made safe and set
// up before anything is printed.
#pragma once

namespace lowmode {

// Opens each of standard input, output and error that is closed at start on
// /dev/null. Call first thing: a file the program opens later (the report)
// then can never take the number of one of them and receive what is meant
// for the console.
void reserve_standard_descriptors();

// Makes a write to a pipe whose reader has gone fail with EPIPE instead of
// ending the process by SIGPIPE. Console writes are never checked, so a
// console that is gone or full (a pager that quit, /dev/full) costs nothing:
// the run, its report and its exit status are those of any other run.
void ignore_broken_pipes();

// Sets standard output's buffering: unbuffered at a terminal, so that each
// print shows before it returns; blocks of 4096 bytes otherwise. Call once,
// before anything is printed.
void buffer_standard_output();

}  // namespace lowmode
