// A shell for hyperfine that knows one command, "PROGRAM < FILE": it opens
// FILE as standard input and replaces itself with PROGRAM. An empty command
// does nothing, which is what hyperfine times to learn what starting the
// shell costs, and subtracts. Being this small (and linked statically), it
// starts in a fraction of what sh takes and varies far less, so that the
// subtraction leaves the program's own time even for a program that does
// nothing.
//
//   input_shell -c "PROGRAM < FILE"
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "-c") {
    std::fprintf(stderr, "usage: input_shell -c \"PROGRAM < FILE\"\n");
    return 2;
  }
  const std::string command = argv[2];
  if (command.empty()) return 0;
  const std::size_t redirect = command.find(" < ");
  if (redirect == std::string::npos) {
    std::fprintf(stderr, "input_shell: expected \"PROGRAM < FILE\", got \"%s\"\n", command.c_str());
    return 2;
  }
  const std::string program = command.substr(0, redirect);
  const std::string input = command.substr(redirect + 3);
  const int fd = open(input.c_str(), O_RDONLY);
  if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) {
    std::perror(input.c_str());
    return 126;
  }
  close(fd);
  execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
  std::perror(program.c_str());
  return 127;
}
