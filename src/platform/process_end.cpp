/*
 * Ends the process with std::exit, after calling any handler that set_exit_handler installed.
 */
#include "platform/process_end.h"

#include <cstdlib>

#include "platform/test_seams.h"

namespace lowmode {
namespace {

ExitHandler exit_handler = nullptr;

}  // namespace

void end_process(int status) {
  // A handler that returns still falls through to std::exit.
  if (exit_handler) exit_handler(status);
  std::exit(status);
}

void set_exit_handler(ExitHandler handler) { exit_handler = handler; }

}  // namespace lowmode
