// Times whole processes, each started with a file as its standard input,
// plainly: from just before the process is spawned to just after it has been
// waited for, nothing subtracted. Used by whole_run.sh.
//
//   process_timer ROUNDS RUNS LABEL PROGRAM INPUT REMOVED [LABEL PROGRAM INPUT REMOVED ...]
//
// PROGRAM is a path, optionally followed by arguments separated by blanks
// ("lowmode-check -" reads the input as its answer file).
// REMOVED names a file that is removed, untimed, before each run of its
// program (so that the run creates it afresh rather than replacing the
// last run's), or is "-" for none.
// The first program is the yardstick. Each round starts every program RUNS
// times, interleaved run by run (the first program of each run rotates), so
// that slow spells of a shared machine fall on all of them alike. Before the
// first round each program runs RUNS / 10 + 1 times untimed. Standard output
// and standard error go to /dev/null, and each process starts in a session
// of its own, without a controlling terminal. Printed for each program: the
// median over the rounds of its median time, the median over the rounds of
// that time's ratio to the yardstick's median in the same round, and the
// fastest of all its runs with its ratio to the yardstick's fastest.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::string label, program, input, removed;
  std::vector<double> round_medians, fastest_runs;  // per round, seconds
};

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One run's wall time in seconds; ends the timer with a message if the
// process cannot be started or does not end by itself.
double time_run(const Command& command) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, command.input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  // The program's path and its arguments, split at blanks.
  std::vector<std::string> words;
  for (std::size_t at = 0; at < command.program.size();) {
    const std::size_t end = std::min(command.program.find(' ', at), command.program.size());
    if (end > at) words.push_back(command.program.substr(at, end - at));
    at = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  if (command.removed != "-" && unlink(command.removed.c_str()) != 0 && errno != ENOENT) {
    std::fprintf(stderr, "process_timer: cannot remove %s: %s\n", command.removed.c_str(), std::strerror(errno));
    std::exit(1);
  }
  const double start = now();
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ);
  int status = 0;
  if (error == 0) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  const double elapsed = now() - start;

  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    std::fprintf(stderr, "process_timer: cannot start %s: %s\n", command.program.c_str(), std::strerror(error));
    std::exit(1);
  }
  if (!WIFEXITED(status)) {
    std::fprintf(stderr, "process_timer: %s < %s did not end by itself\n", command.program.c_str(),
                 command.input.c_str());
    std::exit(1);
  }
  return elapsed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7 || (argc - 3) % 4 != 0) {
    std::fprintf(stderr,
                 "usage: process_timer ROUNDS RUNS LABEL PROGRAM INPUT REMOVED [LABEL PROGRAM INPUT REMOVED ...]\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const int runs = std::atoi(argv[2]);
  if (rounds < 1 || runs < 1) {
    std::fprintf(stderr, "process_timer: ROUNDS and RUNS must be positive\n");
    return 2;
  }
  std::vector<Command> commands;
  for (int a = 3; a + 3 < argc; a += 4) commands.push_back({argv[a], argv[a + 1], argv[a + 2], argv[a + 3], {}, {}});
  const std::size_t count = commands.size();

  for (int warmup = 0; warmup < runs / 10 + 1; ++warmup) {
    for (const Command& command : commands) time_run(command);
  }
  std::vector<std::vector<double>> times(count);
  for (int round = 0; round < rounds; ++round) {
    for (auto& t : times) t.clear();
    for (int run = 0; run < runs; ++run) {
      for (std::size_t k = 0; k < count; ++k) {
        const std::size_t c = (k + run) % count;
        times[c].push_back(time_run(commands[c]));
      }
    }
    for (std::size_t c = 0; c < count; ++c) {
      commands[c].round_medians.push_back(median(times[c]));
      commands[c].fastest_runs.push_back(*std::min_element(times[c].begin(), times[c].end()));
    }
  }

  const Command& yardstick = commands[0];
  const double yardstick_fastest = *std::min_element(yardstick.fastest_runs.begin(), yardstick.fastest_runs.end());
  std::printf("%-18s %12s %7s %13s %7s\n", "", "median (ms)", "ratio", "fastest (ms)", "ratio");
  for (const Command& command : commands) {
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
      ratios.push_back(command.round_medians[round] / yardstick.round_medians[round]);
    }
    const double fastest = *std::min_element(command.fastest_runs.begin(), command.fastest_runs.end());
    std::printf("%-18s %12.3f %7.2f %13.3f %7.2f\n", command.label.c_str(), 1e3 * median(command.round_medians),
                median(ratios), 1e3 * fastest, fastest / yardstick_fastest);
  }
  return 0;
}
