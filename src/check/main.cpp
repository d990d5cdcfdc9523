// lowmode-check: a second opinion on a lowmode run. Reads an answer file
// with lowmode's own reading, runs lowmode's own solve stage on it, and
// checks the listing against the exact eigenpairs of its pencil: which mode
// it is, whether it converged, and whether the answers read as typed.
//
// Exit status: 0 when the listing is the mode asked for to every printed
// digit and the answers read as typed, 1 otherwise, 2 for a usage error, a
// file it cannot read or output it cannot write.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "check/check.h"
#include "check/source_text.h"

namespace {

using namespace lowmode::check;

constexpr const char* USAGE = "Usage: lowmode-check [--quiet] [--] ANSWERS\n";

constexpr const char* HELP =
    "Checks the listing lowmode gives for an answer file: reads ANSWERS (a file,\n"
    "or - for standard input) as lowmode reads it, runs lowmode's solve stage on\n"
    "it, and compares the listed lambda, omega, fn and mode shape with the\n"
    "eigenpairs of the same K and M, exact to the numbers read (LAPACK's, each\n"
    "refined and placed by Sturm counts). It says which mode the listing is,\n"
    "whether it converged, whether the answers read as typed, and what to do\n"
    "next.\n"
    "It writes no report file and needs no terminal.\n"
    "\n"
    "  lowmode-answers K.mtx M.mtx > a.txt; lowmode < a.txt; lowmode-check a.txt\n"
    "\n"
    "Options:\n"
    "  --quiet    print only the verdict line\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "  --         end the options: what follows is the answer file, even when it\n"
    "             starts with -\n"
    "\n"
    "Exit status: 0 when the listing is the mode asked for (the lowest, or the\n"
    "one nearest the shift) to every printed digit and the answers read as\n"
    "typed; 1 otherwise, a rigid-body mode, a pencil it cannot judge and a run\n"
    "that lowmode stops (at a report it cannot create, say) included; 2 for a\n"
    "usage error, a file it cannot read or output it cannot write (a pipe whose\n"
    "reader has gone too).\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "lowmode-check: %s\n%sTry 'lowmode-check --help' for more.\n", message.c_str(), USAGE);
  return STATUS_TROUBLE;
}

// The largest answer file read. Every byte is kept, to tell places in it;
// the largest answers lowmode takes (n = 50) fill well under a megabyte, so
// more than this is no answer file, and reading on (from /dev/zero, say)
// would only exhaust memory.
constexpr std::size_t MAX_ANSWERS_BYTES = std::size_t{256} << 20;

// Reads all of `fd` into `bytes`; false with errno set on a read error, or to
// EFBIG beyond MAX_ANSWERS_BYTES.
bool read_all(int fd, std::string& bytes) {
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (bytes.size() + static_cast<std::size_t>(got) > MAX_ANSWERS_BYTES) {
      errno = EFBIG;
      return false;
    }
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

// The file's name as places and the verdict show it: control bytes become
// '?', so that a name cannot break the verdict's one line or reach the
// terminal as a control sequence.
std::string shown_name(std::string_view path) {
  std::string name(path);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return name;
}

// Writes `text` to standard output. A write that fails, into a full device or
// a pipe whose reader has gone, is told and gives STATUS_TROUBLE.
int write_out(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "lowmode-check: cannot write standard output (%s)\n", std::strerror(errno));
    return STATUS_TROUBLE;
  }
  return 0;
}

int run(std::string_view path, bool quiet) {
  std::string bytes;
  // Standard input is read to its end like a file, even from a terminal.
  const bool from_stdin = path == "-";
  const int fd = from_stdin ? STDIN_FILENO : ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  const bool read_ok = fd >= 0 && read_all(fd, bytes);
  const int error = errno;
  if (fd >= 0 && !from_stdin) ::close(fd);
  const std::string name = from_stdin ? "(standard input)" : shown_name(path);
  if (!read_ok) {
    std::fprintf(stderr, "lowmode-check: cannot read %s (%s)\n", name.c_str(), std::strerror(error));
    return STATUS_TROUBLE;
  }

  const CheckOutcome outcome = check_answers(SourceText(name, std::move(bytes)));
  if (write_out(quiet ? outcome.verdict : outcome.text) != 0) return STATUS_TROUBLE;
  return outcome.status;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that has gone makes a write fail with EPIPE, told like any
  // other write failure, instead of ending the process unannounced.
  std::signal(SIGPIPE, SIG_IGN);

  bool quiet = false, options_end = false;
  std::string_view path;
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
      path = arg;
      ++files;
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--help") {
      return write_out(std::string(USAGE) + HELP);
    } else if (arg == "--version") {
      return write_out("lowmode-check " LOWMODE_VERSION "\n");
    } else {
      return usage_error("unknown option '" + std::string(arg) + "'");
    }
  }
  if (files != 1) return usage_error(files == 0 ? "no answer file given" : "more than one answer file given");
  return run(path, quiet);
}
