#include "front/dialogue.h"

#include <cerrno>
#include <cstring>

#include "front/reading.h"
#include "front/report.h"
#include "platform/console.h"
#include "platform/format.h"
#include "platform/keys.h"

namespace lowmode {
namespace {

// Ends a dialogue that cannot go on: the user reads the message, presses a
// key, and the run ends with status 1.
[[noreturn]] void stop_after_key() {
  print(console_out(), "\n Press any key to exit. \n");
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
        print(out_, "\n\n Enter output filename \n");
        break;
      case AnswerKind::n:
        print(out_, "\n\n Each input matrix has dimension n x n. \n\n Enter n \n");
        break;
      case AnswerKind::mass_entry:
        if (first_entry(answer)) print(out_, "\n\n Enter Matrix M \n");
        if (row_start(answer)) print(out_, "\n");
        print(out_, "M %2d %2d = ", {answer.row + 1, answer.column + 1});
        break;
      case AnswerKind::stiffness_entry:
        if (first_entry(answer)) print(out_, "\n\n Enter Matrix K \n");
        if (row_start(answer)) print(out_, "\n");
        print(out_, "K %2d %2d = ", {answer.row + 1, answer.column + 1});
        break;
      case AnswerKind::shift_choice:
        print(out_, "\n Apply shift? \n");
        print(out_, "  1=no  2=yes  \n");
        break;
      case AnswerKind::shift:
        print(out_, "\n Enter shift value \n");
        break;
    }
  }

  void answered(const Answer&, bool) override {}

  bool name_read(Problem& problem) override {
    problem.report = open_report_stream(problem.report_name.c_str());
    if (!problem.report) {
      // Nothing has been entered yet, so stopping here loses nothing.
      print(out_, "\n Cannot create output file: %s (%s) \n", {problem.report_name, std::strerror(errno)});
      return false;
    }
    print(out_, "\n");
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
      print(out, "\n\n Illegal n value. \n");
      stop_after_key();
    case ReadingEnd::complete:
      break;
  }
  print(out, "\n");
}

}  // namespace lowmode
