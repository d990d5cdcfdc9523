// lowmode-answers: turns a Matrix Market stiffness matrix, and optionally a
// mass matrix, into an answer file for lowmode on standard output.
//
// Exit status: 0 on success, 1 for a file it refuses (or output it cannot
// write), 2 for a usage error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "answers/answer_file.h"
#include "answers/matrix_market.h"
#include "answers/real_text.h"

namespace {

using namespace lowmode::answers;

constexpr int STATUS_REFUSED = 1;
constexpr int STATUS_USAGE = 2;

constexpr const char* USAGE = "Usage: lowmode-answers [--report NAME] [--shift SIGMA] STIFFNESS.mtx [MASS.mtx]\n";

constexpr const char* HELP =
    "Writes an answer file for lowmode to standard output, from a stiffness\n"
    "matrix K and a mass matrix M in Matrix Market files:\n"
    "\n"
    "  lowmode-answers K.mtx M.mtx > answers.txt && lowmode < answers.txt\n"
    "\n"
    "Without MASS.mtx, M is the identity (a standard eigenproblem).\n"
    "\n"
    "Options:\n"
    "  --report NAME  the report file name lowmode is to write (one word without\n"
    "                 blanks); default: the stiffness file's name with its\n"
    "                 extension replaced by -report.txt\n"
    "  --shift SIGMA  answer the shift question with 2 and SIGMA, to find the\n"
    "                 eigenvalue nearest SIGMA; default: no shift\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Files: coordinate or array format, real or integer field, symmetric or\n"
    "general (exactly symmetric) matrices with 2 <= n <= 50.\n"
    "Exit status: 0 on success, 1 for a refused file, 2 for a usage error.\n";

struct Options {
  std::optional<std::string> report;
  std::optional<double> shift;
  std::vector<std::string> files;
};

// Prints a usage error and returns its status.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "lowmode-answers: %s\n%sTry 'lowmode-answers --help' for more.\n", message.c_str(), USAGE);
  return STATUS_USAGE;
}

int refuse(const Diagnostic& diagnostic) {
  std::fprintf(stderr, "%s\n", diagnostic.text().c_str());
  return STATUS_REFUSED;
}

// The default report name: `bar.mtx` (in any folder) gives `bar-report.txt`.
std::string default_report_name(const std::string& stiffness_path) {
  return std::filesystem::path(stiffness_path).stem().string() + "-report.txt";
}

int convert(const Options& options) {
  std::string report = options.report ? *options.report : default_report_name(options.files[0]);
  if (!is_report_token(report)) {
    return usage_error("the report name '" + report +
                       "' is not one word without blanks, as lowmode needs; choose one with --report");
  }

  ReadResult stiffness = read_matrix_market_file(options.files[0]);
  if (auto* refused = std::get_if<Diagnostic>(&stiffness)) return refuse(*refused);
  const MatrixFile& k = std::get<MatrixFile>(stiffness);

  ReadResult mass = MatrixFile{SymmetricMatrix::identity(k.matrix.n), 0};
  if (options.files.size() == 2) {
    mass = read_matrix_market_file(options.files[1]);
    if (auto* refused = std::get_if<Diagnostic>(&mass)) return refuse(*refused);
    const MatrixFile& m = std::get<MatrixFile>(mass);
    if (m.matrix.n != k.matrix.n) {
      return refuse({options.files[1], m.size_line,
                     "n = " + std::to_string(m.matrix.n) + " differs from n = " + std::to_string(k.matrix.n) +
                         " of the stiffness matrix " + options.files[0]});
    }
  }

  std::string text = answer_file_text(report, std::get<MatrixFile>(mass).matrix, k.matrix, options.shift);
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "lowmode-answers: cannot write standard output (%s)\n", std::strerror(errno));
    return STATUS_REFUSED;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      options.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
    } else if (arg == "--help") {
      std::fputs(USAGE, stdout);
      std::fputs(HELP, stdout);
      return std::fflush(stdout) == 0 ? 0 : STATUS_REFUSED;
    } else if (arg == "--version") {
      std::fputs("lowmode-answers " LOWMODE_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 ? 0 : STATUS_REFUSED;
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
          return usage_error("--shift needs a finite number, not '" + std::string(value) + "'");
        }
        options.shift = sigma;
      }
    } else {
      return usage_error("unknown option '" + std::string(arg) + "'");
    }
  }
  if (options.files.empty() || options.files.size() > 2) {
    return usage_error(options.files.empty() ? "no stiffness file given" : "too many files given");
  }
  return convert(options);
}
