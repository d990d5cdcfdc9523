#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace lowmode {
namespace {

constexpr std::size_t REPORT_BUFFER_SIZE = 64 * 1024;

InputReader* redirected_in = nullptr;
std::FILE* redirected_out = nullptr;
ExitHandler exit_handler = nullptr;
ReportOpener report_opener = nullptr;

}  // namespace

void reserve_standard_descriptors() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is taken, and every one below `fd` is open by
    // now, so `fd` it is. Where /dev/null is missing (a bare chroot), the
    // root folder, opened for reading only, holds the number: reads and
    // writes on it fail, and nothing else can take it.
    if (open("/dev/null", O_RDWR) < 0) open("/", O_RDONLY | O_DIRECTORY);
  }
}

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

void configure_console_output() {
  if (isatty(STDOUT_FILENO)) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
  } else {
    std::setvbuf(stdout, nullptr, _IOFBF, 4096);
  }
}

std::FILE* console_out() { return redirected_out ? redirected_out : stdout; }

InputReader& console_in() {
  if (redirected_in) return *redirected_in;
  static InputReader standard_input(STDIN_FILENO, isatty(STDIN_FILENO) != 0);
  return standard_input;
}

void redirect_console(InputReader* in, std::FILE* out) {
  redirected_in = in;
  redirected_out = out;
}

std::FILE* open_report_stream(const char* name) {
  if (report_opener) return report_opener(name);
  std::FILE* report = std::fopen(name, "w");
  // The largest report (n = 50, every entry with four digits or more) fits
  // in one buffer, so it reaches the file in one write rather than fifteen.
  if (report) std::setvbuf(report, nullptr, _IOFBF, REPORT_BUFFER_SIZE);
  return report;
}

void set_report_opener(ReportOpener opener) { report_opener = opener; }

void end_process(int status) {
  if (exit_handler) exit_handler(status);
  std::exit(status);
}

void set_exit_handler(ExitHandler handler) { exit_handler = handler; }

}  // namespace lowmode
