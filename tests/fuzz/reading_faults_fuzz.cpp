// Fuzzes lowmode-check's reading of an answer file against lowmode's own
// dialogue, and the places its reading faults name. The input bytes are the
// answers, from the report name on; the first byte also seeds the sizes of
// the pieces the dialogue's reads deliver.
//
// The same bytes are read twice:
//  - by lowmode's dialogue (read_problem), as the program reads them: from a
//    file descriptor whose reads deliver one to eight bytes at a time, so
//    that numbers cross the reader's block ends, with the console printing
//    into a stream that notes, for every byte of every prompt, how far the
//    reader had got. The prompts give each answer's start; the next prompt
//    (or the reader's offset at the end) its end; the problem the dialogue
//    fills, its value. Whether a read converted shows in what it took: a
//    read that converts takes a digit (the report name: any byte but white
//    space), one that fails takes at most white space, a sign and a point;
//  - by the check (read_source over a SourceText, from memory).
// For every answer, in order, both must agree on which answer it is, where it
// started and ended, whether it converted and its value, bit for bit; and on
// where reading stopped (no report name, an illegal n, or the last answer).
//
// Then the check's reading faults over the same bytes:
//  - each fault's place (FILE:LINE:COLUMN) is the line and column counted
//    here from its offset, and lies inside the input: a line that exists, a
//    column at most one past the end of that line;
//  - each number that converted with an exponent marker and no digits after
//    it ("2e", "2E-") is told at its place.
//
// The report opener never uses the fuzzed name as a path: it hands out
// /dev/null, or no stream when there is no name, as fopen("") gives none.
// Ending the process throws ProgramEnded, caught here, with status 1. The
// dialogue waits for a key before it ends, so like dialogue_fuzz this target
// detaches from its controlling terminal, or stops with a message when it
// cannot: run it as `setsid -w reading_faults_fuzz ...`. It runs with
// -len_control=0 -max_len=65536, so that whole n = 50 dialogues are tried.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "check/reading_faults.h"
#include "check/source_text.h"
#include "common/problem.h"
#include "front/dialogue.h"
#include "front/reading.h"
#include "fuzz_check.h"
#include "platform/input_reader.h"
#include "platform/test_seams.h"

namespace {

using lowmode::Answer;
using lowmode::AnswerKind;
using lowmode::InputReader;
using lowmode::Problem;
using lowmode::ReadingEnd;

struct ProgramEnded {
  int status;
};

[[noreturn]] void throw_end(int status) { throw ProgramEnded{status}; }

std::FILE* report = nullptr;  // what the opener handed out in this run
bool no_name = false;         // the answers are white space alone: the name read fails

// Gives no stream when the name read failed (fopen("") fails too), and
// /dev/null for any name that was read, even one that starts with a NUL
// byte: whether lowmode can create its report is not the reading's concern.
std::FILE* open_report(const char*) {
  if (no_name) {
    errno = ENOENT;
    return report = nullptr;
  }
  return report = std::fopen("/dev/null", "w");
}

// The answers, served to the dialogue's reader in pieces of one to eight
// bytes, their sizes drawn from a sequence the first byte seeds.
constexpr int PIECES_FD = 1000;
std::string_view pieces;
std::uint32_t piece_state;

ssize_t read_pieces(int fd, void* buffer, std::size_t size) {
  FUZZ_CHECK(fd == PIECES_FD);
  piece_state = piece_state * 1664525u + 1013904223u;
  const std::size_t count = std::min({std::size_t{1} + (piece_state >> 29), size, pieces.size()});
  std::memcpy(buffer, pieces.data(), count);
  pieces.remove_prefix(count);
  return static_cast<ssize_t>(count);
}

// The console: what the dialogue prints, and for each byte the reader's
// offset when it was printed.
const InputReader* dialogue_reader = nullptr;
std::string printed;
std::vector<std::uint64_t> printed_at;

ssize_t note_printed(void*, const char* text, std::size_t size) {
  printed.append(text, size);
  printed_at.insert(printed_at.end(), size, dialogue_reader->offset());
  return static_cast<ssize_t>(size);
}

std::FILE* console = nullptr;

// One answer as a reading saw it.
struct Seen {
  Answer answer;
  std::uint64_t start = 0, end = 0;
  bool converted = false;
  std::string value;  // the value's bytes: the name, or the number's bits
};

bool same_answer(const Answer& a, const Answer& b) {
  return a.kind == b.kind && a.row == b.row && a.column == b.column;
}

template <class T>
std::string bits(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string value_of(const Answer& answer, const Problem& problem) {
  switch (answer.kind) {
    case AnswerKind::report_name:
      return problem.report_name;
    case AnswerKind::n:
      return bits(problem.n);
    case AnswerKind::mass_entry:
      return bits(problem.M[answer.row][answer.column]);
    case AnswerKind::stiffness_entry:
      return bits(problem.K[answer.row][answer.column]);
    case AnswerKind::shift_choice:
      return bits(problem.shift_choice);
    case AnswerKind::shift:
      return bits(problem.shift);
  }
  return {};
}

// The prompt that asks for `answer`, as the dialogue prints it.
std::string prompt(const Answer& answer) {
  char text[32];
  switch (answer.kind) {
    case AnswerKind::report_name:
      return " Enter output filename \n";
    case AnswerKind::n:
      return " Enter n \n";
    case AnswerKind::mass_entry:
    case AnswerKind::stiffness_entry:
      std::snprintf(text, sizeof text, "%c %2d %2d = ", answer.kind == AnswerKind::mass_entry ? 'M' : 'K',
                    answer.row + 1, answer.column + 1);
      return text;
    case AnswerKind::shift_choice:
      return "  1=no  2=yes  \n";
    case AnswerKind::shift:
      return " Enter shift value \n";
  }
  return {};
}

// The answers lowmode asks for, in order, once it has read `problem`'s n
// and shift choice; `end` says where it stopped.
std::vector<Answer> asked(const Problem& problem, ReadingEnd end) {
  std::vector<Answer> answers{{AnswerKind::report_name}};
  if (end == ReadingEnd::name_refused) return answers;
  answers.push_back({AnswerKind::n});
  if (end == ReadingEnd::illegal_n) return answers;
  for (AnswerKind kind : {AnswerKind::mass_entry, AnswerKind::stiffness_entry}) {
    for (int i = 0; i < problem.n; ++i) {
      for (int j = i; j < problem.n; ++j) answers.push_back({kind, i, j});
    }
  }
  answers.push_back({AnswerKind::shift_choice});
  if (problem.shift_choice == 2) answers.push_back({AnswerKind::shift});
  return answers;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the bytes a read took show that it converted.
bool took_a_value(const Answer& answer, std::string_view taken) {
  if (answer.kind == AnswerKind::report_name) return !std::all_of(taken.begin(), taken.end(), is_blank);
  return std::any_of(taken.begin(), taken.end(), is_digit);
}

// The answers as lowmode's dialogue reads them, and where it stopped.
std::vector<Seen> read_by_dialogue(std::string_view answers, ReadingEnd& end) {
  no_name = std::all_of(answers.begin(), answers.end(), is_blank);
  pieces = answers;
  piece_state = answers.empty() ? 0 : static_cast<unsigned char>(answers[0]);
  InputReader reader(PIECES_FD, false);
  dialogue_reader = &reader;
  printed.clear();
  printed_at.clear();
  report = nullptr;
  lowmode::redirect_console(&reader, console);
  Problem problem;
  int status = 0;
  bool ended = false;
  try {
    lowmode::read_problem(problem);
  } catch (const ProgramEnded& stop) {
    ended = true;
    status = stop.status;
  }
  lowmode::redirect_console(nullptr, nullptr);
  if (report) std::fclose(report);
  const std::uint64_t last_end = reader.offset();

  // A run that ends early ends with status 1: at the name, when there is
  // none, or after an illegal n.
  FUZZ_CHECK(!ended || status == 1);
  end = !ended                                             ? ReadingEnd::complete
        : printed.find(" Enter n \n") == std::string::npos ? ReadingEnd::name_refused
                                                           : ReadingEnd::illegal_n;
  std::vector<Seen> seen;
  std::size_t from = 0;
  for (const Answer& answer : asked(problem, end)) {
    const std::size_t at = printed.find(prompt(answer), from);
    FUZZ_CHECK(at != std::string::npos);
    if (!seen.empty()) seen.back().end = printed_at[at];
    seen.push_back({answer, printed_at[at], 0, false, value_of(answer, problem)});
    from = at + 1;
  }
  seen.back().end = last_end;
  for (Seen& s : seen) {
    FUZZ_CHECK(s.start <= s.end && s.end <= answers.size());
    s.converted = took_a_value(s.answer, answers.substr(s.start, s.end - s.start));
  }
  return seen;
}

// Every offset's line and column, counted here in one pass: lines from 1
// after each '\n', a column per byte that does not continue a UTF-8
// sequence; and how many characters each line holds.
struct Places {
  std::vector<long> line, column;  // of each offset, the size included
  std::vector<long> characters;    // of each line, from line 1 at [1]
};

Places count_places(std::string_view text) {
  Places places;
  places.characters = {0, 0};
  long line = 1, column = 1;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    places.line.push_back(line);
    places.column.push_back(column);
    if (i == text.size()) break;
    if (text[i] == '\n') {
      ++line;
      column = 1;
      places.characters.push_back(0);
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
      ++places.characters[line];
    }
  }
  return places;
}

bool exponent_without_digits(std::string_view number) {
  if (!number.empty() && (number.back() == '+' || number.back() == '-')) number.remove_suffix(1);
  return !number.empty() && (number.back() == 'e' || number.back() == 'E');
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
  if (tty >= 0) {
    close(tty);
    std::fprintf(stderr, "reading_faults_fuzz: a controlling terminal is reachable; detaching with setsid()\n");
    if (setsid() < 0) {
      std::fprintf(stderr,
                   "reading_faults_fuzz: setsid() failed (a process-group leader cannot detach), and the key wait "
                   "would block on the terminal; run it as: setsid -w reading_faults_fuzz ...\n");
      std::exit(2);
    }
  }
  // Unbuffered, so that each prompt reaches note_printed as it is printed,
  // before the read it asks for.
  console = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, note_printed, nullptr, nullptr});
  FUZZ_CHECK(console != nullptr);
  FUZZ_CHECK(std::setvbuf(console, nullptr, _IONBF, 0) == 0);
  lowmode::set_input_read(read_pieces);
  lowmode::set_report_opener(open_report);
  lowmode::set_exit_handler(throw_end);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answers(reinterpret_cast<const char*>(data), size);
  ReadingEnd dialogue_end;
  const std::vector<Seen> dialogue = read_by_dialogue(answers, dialogue_end);

  const lowmode::check::SourceText source("answers.txt", std::string(answers));
  Problem problem;
  const lowmode::check::ReadAnswers read = lowmode::check::read_source(source, problem);
  FUZZ_CHECK(read.end == dialogue_end);
  FUZZ_CHECK(read.records.size() == dialogue.size());
  for (std::size_t k = 0; k < dialogue.size(); ++k) {
    const lowmode::check::AnswerRecord& record = read.records[k];
    FUZZ_CHECK(same_answer(record.answer, dialogue[k].answer));
    FUZZ_CHECK(record.start == dialogue[k].start);
    FUZZ_CHECK(record.end == dialogue[k].end);
    FUZZ_CHECK(record.converted == dialogue[k].converted);
    FUZZ_CHECK(value_of(record.answer, problem) == dialogue[k].value);
  }

  const std::vector<lowmode::check::ReadingFault> faults = lowmode::check::reading_faults(source, read, problem);
  const Places places = count_places(answers);
  for (const lowmode::check::ReadingFault& fault : faults) {
    FUZZ_CHECK(fault.offset <= size);
    FUZZ_CHECK(!fault.text.empty());
    // The place told is the one counted here, and lies inside the input: a
    // line it has, a column at most one past that line's last character.
    const std::string place = source.place(fault.offset);
    long line = 0, column = 0;
    char end = 0;
    FUZZ_CHECK(std::sscanf(place.c_str(), "answers.txt:%ld:%ld%c", &line, &column, &end) == 2);
    FUZZ_CHECK(line == places.line[fault.offset] && column == places.column[fault.offset]);
    FUZZ_CHECK(line >= 1 && line < static_cast<long>(places.characters.size()));
    FUZZ_CHECK(column >= 1 && column <= places.characters[line] + 1);
  }

  // Every number read with a bare exponent marker is told where it starts.
  for (const lowmode::check::AnswerRecord& record : read.records) {
    const AnswerKind kind = record.answer.kind;
    if (!record.converted || kind == AnswerKind::report_name || kind == AnswerKind::n ||
        kind == AnswerKind::shift_choice) {
      continue;
    }
    const std::uint64_t token = source.skip_blanks(record.start);
    if (!exponent_without_digits(source.slice(token, record.end))) continue;
    FUZZ_CHECK(std::any_of(faults.begin(), faults.end(), [&](const lowmode::check::ReadingFault& fault) {
      return fault.offset == token && fault.text.find("exponent marker has no digits") != std::string::npos;
    }));
  }
  return 0;
}
