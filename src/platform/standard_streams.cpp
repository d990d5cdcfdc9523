#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>

namespace lowmode {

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

void buffer_standard_output() {
  if (isatty(STDOUT_FILENO)) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
  } else {
    // A buffer of the program's own: given none, the C library ignores the
    // size and takes the block size of what standard output leads to.
    static char block[4096];
    std::setvbuf(stdout, block, _IOFBF, sizeof block);
  }
}

}  // namespace lowmode
