/*
 * Gives the console's output stream and input reader: standard output and standard input unless
 * redirect_console set replacements, and passing null to it brings back the standard ones.
 */
#include "platform/console.h"

#include <unistd.h>

#include "platform/test_seams.h"

namespace lowmode {
namespace {

InputReader* redirected_in = nullptr;
std::FILE* redirected_out = nullptr;

}  // namespace

std::FILE* console_out() { return redirected_out ? redirected_out : stdout; }

InputReader& console_in() {
  if (redirected_in) return *redirected_in;
  // Built on the first call that finds no redirection, then kept; isatty picks the terminal rule
  // for input's end.
  static InputReader standard_input(STDIN_FILENO, isatty(STDIN_FILENO) != 0);
  return standard_input;
}

void redirect_console(InputReader* in, std::FILE* out) {
  redirected_in = in;
  redirected_out = out;
}

}  // namespace lowmode
