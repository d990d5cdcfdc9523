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

#include <charconv>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "check/check.h"
#include "answers/matrix_market.h"
#include "check/output.h"
#include "check/source_text.h"

namespace {

using namespace lowmode::check;
using lowmode::answers::Diagnostic;
using lowmode::answers::MatrixFile;
using lowmode::answers::read_matrix_market_file;
using lowmode::answers::ReadOptions;

constexpr const char* USAGE =
    "Usage: lowmode-check [--quiet] [--modes K|all] [--direction ones|FILE] [--json] [--] ANSWERS\n";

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
    "  --quiet            print only the verdict line\n"
    "  --modes K|all      add a section \"Modes\": the K lowest finite modes (or all\n"
    "                     of them), each with lambda, omega, fn, the period and\n"
    "                     the shift that makes lowmode list it converged, tried\n"
    "                     (also --modes=K)\n"
    "  --direction ones|FILE\n"
    "                     with --modes, the participation factor, effective mass\n"
    "                     and its share of r' M r for each mode, for r = (1, ..., 1)\n"
    "                     or the n x 1 Matrix Market vector in FILE (also\n"
    "                     --direction=...)\n"
    "  --json             write one JSON object instead of the text (lowmode-check(1)\n"
    "                     gives its members); --quiet then has no effect\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "  --                 end the options: what follows is the answer file, even\n"
    "                     when it starts with -\n"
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

// The command line, as read.
struct Arguments {
  bool quiet = false, json = false;
  std::string_view path;
  std::string direction;  // "ones", a file name, or empty for none
  CheckOptions options;
};

int run(const Arguments& arguments) {
  const std::string_view path = arguments.path;
  CheckOptions options = arguments.options;
  if (!arguments.direction.empty() && arguments.direction != "ones") {
    // The direction is read first: a fault in it is a usage error.
    ReadOptions vector_options;
    vector_options.vector = true;
    const auto read = read_matrix_market_file(arguments.direction, vector_options);
    if (const auto* fault = std::get_if<Diagnostic>(&read)) {
      std::fprintf(stderr, "lowmode-check: %s\n", shown_name(fault->text()).c_str());
      return STATUS_TROUBLE;
    }
    options.direction = std::get<MatrixFile>(read).matrix.values;
    options.direction_name = shown_name(arguments.direction);
  } else if (arguments.direction == "ones") {
    options.ones = true;
    options.direction = std::vector<double>();
  }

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

  const CheckOutcome outcome = check_answers(SourceText(name, std::move(bytes)), options);
  if (!outcome.usage_error.empty()) return usage_error(outcome.usage_error);
  const std::string& text = arguments.json ? json_of(outcome.facts) : arguments.quiet ? outcome.verdict : outcome.text;
  if (write_out(text) != 0) return STATUS_TROUBLE;
  return outcome.status;
}

// A count of modes: a whole number from 1, or "all" (-1); 0 for anything else.
int modes_count(std::string_view text) {
  if (text == "all") return -1;
  int count = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (ec != std::errc{} || end != text.data() + text.size() || count < 1) return 0;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that has gone makes a write fail with EPIPE, told like any
  // other write failure, instead of ending the process unannounced.
  std::signal(SIGPIPE, SIG_IGN);

  Arguments arguments;
  bool options_end = false, direction_given = false;
  int files = 0;
  // An option's value: after '=' in the same argument, or the next one.
  const auto value_of = [&](int& i, std::string_view arg, std::string_view option, std::string_view& value) {
    if (arg.size() > option.size() && arg[option.size()] == '=') {
      value = arg.substr(option.size() + 1);
      return true;
    }
    if (arg.size() != option.size() || i + 1 >= argc) return false;
    value = argv[++i];
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view value;
    if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
      arguments.path = arg;
      ++files;
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--quiet") {
      arguments.quiet = true;
    } else if (arg == "--json") {
      arguments.json = true;
    } else if (arg.starts_with("--modes") && (arg.size() == 7 || arg[7] == '=')) {
      if (!value_of(i, arg, "--modes", value)) return usage_error("--modes needs a count: K or all");
      arguments.options.modes = modes_count(value);
      if (arguments.options.modes == 0) {
        return usage_error("--modes takes a whole number from 1 or 'all', not '" + shown_name(value) + "'");
      }
    } else if (arg.starts_with("--direction") && (arg.size() == 11 || arg[11] == '=')) {
      if (!value_of(i, arg, "--direction", value) || value.empty()) {
        return usage_error("--direction needs 'ones' or a Matrix Market file");
      }
      arguments.direction = std::string(value);
      direction_given = true;
    } else if (arg == "--help") {
      return write_out(std::string(USAGE) + HELP);
    } else if (arg == "--version") {
      return write_out("lowmode-check " LOWMODE_VERSION "\n");
    } else {
      return usage_error("unknown option '" + shown_name(arg) + "'");
    }
  }
  if (files != 1) return usage_error(files == 0 ? "no answer file given" : "more than one answer file given");
  if (direction_given && arguments.options.modes == 0) return usage_error("--direction needs --modes");
  return run(arguments);
}
