// lowmode-answers: turns a Matrix Market stiffness matrix, and optionally a
// mass matrix, into an answer file for lowmode on standard output.
//
// Exit status: 0 on success, 1 for a file it refuses (or output it cannot
// write), 2 for a usage error.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "answers/answer_file.h"
#include "answers/matrix_market.h"
#include "answers/real_text.h"
#include "platform/quote.h"

namespace {

using namespace lowmode::answers;
using lowmode::quote_field;

constexpr int STATUS_REFUSED = 1;
constexpr int STATUS_USAGE = 2;

constexpr std::string_view USAGE =
    "Usage: lowmode-answers [--report NAME] [--shift SIGMA] [--symmetrize] [--] STIFFNESS.mtx [MASS.mtx]\n";

constexpr std::string_view HELP =
    "Writes an answer file for lowmode to standard output, from a stiffness\n"
    "matrix K and a mass matrix M in Matrix Market files:\n"
    "\n"
    "  lowmode-answers K.mtx M.mtx > answers.txt && lowmode < answers.txt\n"
    "\n"
    "Without MASS.mtx, M is the identity (a standard eigenproblem). A file\n"
    "given as - is read from standard input; only one of them can be.\n"
    "\n"
    "Options:\n"
    "  --report NAME, --report=NAME\n"
    "                 the report file name lowmode is to write (one word without\n"
    "                 blanks, neither an input file nor the file standard output\n"
    "                 goes to); default: the stiffness file's name with its\n"
    "                 extension replaced by -report.txt; needed when the\n"
    "                 stiffness matrix comes from standard input\n"
    "  --shift SIGMA, --shift=SIGMA\n"
    "                 answer the shift question with 2 and SIGMA, to find the\n"
    "                 eigenvalue nearest SIGMA; default: no shift\n"
    "  --symmetrize   take a general matrix that is symmetric only to rounding\n"
    "                 (no |a(i,j) - a(j,i)| beyond 1e-08 of max|a|) as (A + A^T)/2\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "  --             end the options: every later argument is a file, even one\n"
    "                 whose name starts with -\n"
    "\n"
    "Files: coordinate or array format, real or integer field, symmetric or\n"
    "general matrices with 2 <= n <= 50; a general one must be exactly\n"
    "symmetric, or symmetric to rounding with --symmetrize.\n"
    "Exit status: 0 on success, 1 for a refused file or output that cannot be\n"
    "written, 2 for a usage error.\n";

struct Options {
  std::optional<std::string> report;
  std::optional<double> shift;
  ReadOptions reading;
  std::vector<std::string> files;
};

// Prints a usage error and returns its status.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "lowmode-answers: %s\n%.*sTry 'lowmode-answers --help' for more.\n", message.c_str(),
               static_cast<int>(USAGE.size()), USAGE.data());
  return STATUS_USAGE;
}

int refuse(const Diagnostic& diagnostic) {
  std::fprintf(stderr, "%s\n", diagnostic.text().c_str());
  return STATUS_REFUSED;
}

// Writes `text` to standard output. A write that fails, into a full device or
// a pipe whose reader has gone, is told and gives STATUS_REFUSED.
int write_output(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "lowmode-answers: cannot write standard output (%s)\n", std::strerror(errno));
    return STATUS_REFUSED;
  }
  return 0;
}

// The default report name: `bar.mtx` (in any folder) gives `bar-report.txt`.
std::string default_report_name(const std::string& stiffness_path) {
  return std::filesystem::path(stiffness_path).stem().string() + "-report.txt";
}

// The regular file at `path`, or open as `descriptor`, as the system tells it
// apart from every other: device and inode. None for anything else, which
// a report cannot overwrite, and for a file that is not there.
using FileId = std::pair<dev_t, ino_t>;
std::optional<FileId> regular_file_id(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}
std::optional<FileId> regular_file_id(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return regular_file_id(info);
}
std::optional<FileId> regular_file_id(int descriptor) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return std::nullopt;
  return regular_file_id(info);
}

// The usage faults of a command line whose options have been read; none when
// it can be converted. `report` is the report name to use.
std::optional<std::string> usage_fault(const Options& options, const std::string& report) {
  const std::vector<std::string>& files = options.files;
  if (files.empty()) return "no stiffness file given";
  if (files.size() > 2) return "too many files given";
  if (files.size() == 2 && files[0] == "-" && files[1] == "-") {
    return "only one file can come from standard input ('-')";
  }
  if (files[0] == "-" && !options.report) {
    return "with the stiffness file from standard input ('-'), --report must name the report";
  }
  if (!is_report_token(report)) {
    return "the report name " + quote_field(report) +
           " is not one word without blanks, as lowmode needs; choose one with --report";
  }
  // lowmode would truncate the file to write its report there, under this
  // name or any other that leads to it (a path, a link).
  if (std::optional<FileId> target = regular_file_id(report)) {
    for (const std::string& file : files) {
      if ((file == "-" ? regular_file_id(STDIN_FILENO) : regular_file_id(file)) == target) {
        return "the report name " + quote_field(report) + " is the input file " + quote_field(file) +
               ", which lowmode would overwrite; choose another with --report";
      }
    }
    // The same for the answer file itself, when standard output is the file:
    // lowmode would empty its own answers while reading them. The shell has
    // created that file before this program starts, so both are there.
    if (regular_file_id(STDOUT_FILENO) == target) {
      return "the report name " + quote_field(report) +
             " is standard output, the answer file that lowmode would overwrite as it reads it; choose "
             "another with --report";
    }
  }
  return std::nullopt;
}

// Reads one file; a general matrix that was averaged is told on standard
// error.
ReadResult read_file(const std::string& path, ReadOptions options) {
  ReadResult result = read_matrix_market_file(path, options);
  if (const auto* file = std::get_if<MatrixFile>(&result); file && file->averaged) {
    const Asymmetry& a = *file->averaged;
    std::fprintf(stderr, "%s: took (A + A^T)/2; the largest difference averaged, at (%d, %d), was %s of max|a|\n",
                 path.c_str(), a.row + 1, a.column + 1, format_brief(a.ratio).c_str());
  }
  return result;
}

int convert(const Options& options) {
  const std::vector<std::string>& files = options.files;
  const std::string report =
      options.report ? *options.report : files.empty() ? "" : default_report_name(files[0]);
  if (std::optional<std::string> fault = usage_fault(options, report)) return usage_error(*fault);

  ReadResult stiffness = read_file(files[0], options.reading);
  if (auto* refused = std::get_if<Diagnostic>(&stiffness)) return refuse(*refused);
  const MatrixFile& k = std::get<MatrixFile>(stiffness);

  ReadResult mass = MatrixFile{SymmetricMatrix::identity(k.matrix.n), 0, std::nullopt};
  if (files.size() == 2) {
    mass = read_file(files[1], options.reading);
    if (auto* refused = std::get_if<Diagnostic>(&mass)) return refuse(*refused);
    const MatrixFile& m = std::get<MatrixFile>(mass);
    if (m.matrix.n != k.matrix.n) {
      return refuse({files[1], m.size_line,
                     "n = " + std::to_string(m.matrix.n) + " differs from n = " + std::to_string(k.matrix.n) +
                         " of the stiffness matrix " + quote_field(files[0])});
    }
  }
  return write_output(answer_file_text(report, std::get<MatrixFile>(mass).matrix, k.matrix, options.shift));
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that has gone makes a write fail with EPIPE, told like any
  // other write failure, instead of ending the process unannounced.
  std::signal(SIGPIPE, SIG_IGN);

  Options options;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // "-" alone is a file: standard input.
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      options.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
    } else if (arg == "--help") {
      return write_output(std::string(USAGE) + std::string(HELP));
    } else if (arg == "--version") {
      return write_output("lowmode-answers " LOWMODE_VERSION "\n");
    } else if (arg == "--symmetrize") {
      options.reading.symmetrize = true;
    } else if (arg == "--report" || arg == "--shift" || arg.starts_with("--report=") || arg.starts_with("--shift=")) {
      // The value follows as the next argument, or after '=' in the same one.
      std::size_t equals = arg.find('=');
      std::string_view name = arg.substr(0, equals);
      std::string_view value;
      if (equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return usage_error("option " + std::string(name) + " needs a value");
      }
      if (name == "--report") {
        options.report = std::string(value);
      } else {
        double sigma = 0.0;
        if (parse_real(value, sigma) != RealStatus::ok) {
          return usage_error("--shift needs a finite number, not " + quote_field(value));
        }
        options.shift = sigma;
      }
    } else {
      return usage_error("unknown option " + quote_field(arg));
    }
  }
  return convert(options);
}
