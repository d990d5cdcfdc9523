#include "front/dialogue.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "front/reading.h"
#include "front/report.h"
#include "platform/console.h"
#include "platform/format.h"
#include "platform/keys.h"
#include "platform/process_end.h"
#include "platform/report_file.h"

namespace lowmode {
namespace {

// The system's limit on a path, in bytes with the terminating NUL: no name
// this long can be created, let alone a longer one. Names up to it are tried,
// and the system tells why they fail; a longer one is refused unread.
constexpr std::size_t LONGEST_NAME = PATH_MAX;

// Ends a dialogue that cannot go on: the user reads the message, presses a
// key, and the run ends with status 1.
[[noreturn]] void stop_after_key() {
  print<"\n Press any key to exit. \n">(console_out());
  std::fflush(console_out());
  wait_for_key();
  end_process(1);
}

// The dialogue around the reads: each prompt before its read, the report
// created once its name is known, the matrices echoed once both are in.
class ConsoleDialogue final : public ReadingHooks {
 public:
  explicit ConsoleDialogue(std::FILE* out) : out_(out) {}

  void asking(const Answer& answer) override {
    switch (answer.kind) {
      case AnswerKind::report_name:
        print<"\n\n Enter output filename \n">(out_);
        break;
      case AnswerKind::n:
        print<"\n\n Each input matrix has dimension n x n. \n\n Enter n \n">(out_);
        break;
      case AnswerKind::mass_entry:
        if (first_entry(answer)) print<"\n\n Enter Matrix M \n">(out_);
        if (row_start(answer)) print<"\n">(out_);
        print<"M %2d %2d = ">(out_, answer.row + 1, answer.column + 1);
        break;
      case AnswerKind::stiffness_entry:
        if (first_entry(answer)) print<"\n\n Enter Matrix K \n">(out_);
        if (row_start(answer)) print<"\n">(out_);
        print<"K %2d %2d = ">(out_, answer.row + 1, answer.column + 1);
        break;
      case AnswerKind::shift_choice:
        print<"\n Apply shift? \n">(out_);
        print<"  1=no  2=yes  \n">(out_);
        break;
      case AnswerKind::shift:
        print<"\n Enter shift value \n">(out_);
        break;
    }
  }

  void answered(const Answer&, bool) override {}

  // A name one byte longer than the system's longest path is enough to know
  // that no file can be created under it; the rest of it is never read.
  std::size_t name_limit() const override { return LONGEST_NAME + 1; }

  bool name_read(Problem& problem) override {
    if (problem.report_name.size() > LONGEST_NAME) {
      // The name's first LONGEST_NAME bytes, then an ellipsis (U+2026 in
      // UTF-8) for the rest, which was left unread.
      print<"\n Cannot create output file: %s\xE2\x80\xA6 (name too long) \n">(
          out_, std::string_view(problem.report_name).substr(0, LONGEST_NAME));
      return false;
    }
    problem.report = open_report_stream(problem.report_name.c_str());
    if (!problem.report) {
      // Nothing has been entered yet, so stopping here loses nothing.
      print<"\n Cannot create output file: %s (%s) \n">(out_, problem.report_name, std::strerror(errno));
      return false;
    }
    print<"\n">(out_);
    return true;
  }

  void matrices_read(const Problem& problem) override { echo_matrices(problem); }

 private:
  // A matrix's heading comes before its first entry, and a line end before
  // the first entry of each row; prompts show the place counted from 1.
  static bool first_entry(const Answer& answer) { return answer.row == 0 && answer.column == 0; }
  static bool row_start(const Answer& answer) { return answer.column == answer.row; }

  std::FILE* out_;
};

}  // namespace

void read_problem(Problem& problem) {
  std::FILE* out = console_out();
  ConsoleDialogue dialogue(out);
  switch (read_answers(console_in(), problem, dialogue)) {
    case ReadingEnd::name_refused:
      stop_after_key();
    case ReadingEnd::illegal_n:
      print<"\n\n Illegal n value. \n">(out);
      stop_after_key();
    case ReadingEnd::complete:
      break;
  }
  print<"\n">(out);
}

}  // namespace lowmode
