#include "check/reading_faults.h"

#include <cmath>

#include "platform/format.h"
#include "platform/quote.h"
#include "platform/input_reader.h"

namespace lowmode::check {
namespace {

// Records each read's offsets and success. Creates nothing and prints
// nothing; stops, as lowmode does, when there is no report name.
class RecordingHooks final : public ReadingHooks {
 public:
  explicit RecordingHooks(const InputReader& in) : in_(in) {}

  void asking(const Answer& answer) override { records_.push_back({answer, in_.offset(), 0, false}); }
  void answered(const Answer&, bool converted) override {
    records_.back().end = in_.offset();
    records_.back().converted = converted;
  }
  bool name_read(Problem&) override { return records_.back().converted; }
  void matrices_read(const Problem&) override {}

  std::vector<AnswerRecord> take_records() { return std::move(records_); }

 private:
  const InputReader& in_;
  std::vector<AnswerRecord> records_;
};

bool is_entry(const Answer& answer) {
  return answer.kind == AnswerKind::mass_entry || answer.kind == AnswerKind::stiffness_entry;
}

bool is_integer(const Answer& answer) {
  return answer.kind == AnswerKind::n || answer.kind == AnswerKind::shift_choice;
}

// A value as the messages show it: short, yet exact for any typed value of
// up to ten significant digits.
std::string value_text(double value) {
  if (std::isinf(value)) return value < 0.0 ? "minus infinity" : "an infinity";
  return format<"%.10g">(value);
}

// The value an answer holds after its read.
double value_of(const Answer& answer, const Problem& problem) {
  switch (answer.kind) {
    case AnswerKind::n:
      return problem.n;
    case AnswerKind::mass_entry:
      return problem.M[answer.row][answer.column];
    case AnswerKind::stiffness_entry:
      return problem.K[answer.row][answer.column];
    case AnswerKind::shift_choice:
      return problem.shift_choice;
    case AnswerKind::shift:
      return problem.shift;
    case AnswerKind::report_name:
      break;
  }
  return 0.0;
}

// What a failed read leaves its answer with. `staged` says whether an entry
// converted before it.
std::string what_it_keeps(const Answer& answer, const Problem& problem, bool staged) {
  switch (answer.kind) {
    case AnswerKind::report_name:
      return "there is no report name, and lowmode stops: it cannot create a report without one";
    case AnswerKind::n:
      return "n keeps 0, and lowmode stops: Illegal n value";
    case AnswerKind::mass_entry:
    case AnswerKind::stiffness_entry:
      return answer_name(answer) + " takes " + value_text(value_of(answer, problem)) +
             (staged ? ", the last entry that converted" : ", as no entry has converted before it");
    case AnswerKind::shift_choice:
      return "the shift choice keeps 0: no shift";
    case AnswerKind::shift:
      return "the shift keeps 0";
  }
  return {};
}

// What the answers records[first .. last] that read nothing take, in one
// parenthesis: "(each entry takes 2; the shift choice keeps 0: no shift)".
std::string what_they_keep(const std::vector<AnswerRecord>& records, std::size_t first, std::size_t last,
                           const Problem& problem) {
  std::string entries, others;
  for (std::size_t k = first; k <= last; ++k) {
    const Answer& answer = records[k].answer;
    if (is_entry(answer)) {
      entries = "each entry takes " + value_text(value_of(answer, problem));
    } else {
      others += (others.empty() ? "" : "; ") + what_it_keeps(answer, problem, true);
    }
  }
  return "(" + entries + (entries.empty() || others.empty() ? "" : "; ") + others + ")";
}

// "the next answer, M 2 3, reads nothing too" or "the 7 answers from M 2 3 to
// the shift choice read nothing too".
std::string later_answers(const std::vector<AnswerRecord>& records, std::size_t first, std::size_t last) {
  if (first == last) return "the next answer, " + answer_name(records[first].answer) + ", reads nothing too";
  return format<"the %d answers from ">(static_cast<int>(last - first + 1)) + answer_name(records[first].answer) +
         " to " + answer_name(records[last].answer) + " read nothing too";
}

// Whether `digits` ([sign] decimal digits) is a whole number that 32-bit
// arithmetic cannot hold as `value`.
bool wrapped(std::string_view digits, long value) {
  const bool negative = !digits.empty() && digits[0] == '-';
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  if (digits.size() > 10) return true;
  long long exact = 0;
  for (char c : digits) exact = exact * 10 + (c - '0');
  return (negative ? -exact : exact) != value;
}

// Whether the number text `read` ends in an exponent marker without digits
// ("2e", "2.5E-"): the reader uses the marker and its sign up and takes the
// number before it.
bool exponent_without_digits(std::string_view read) {
  if (!read.empty() && (read.back() == '+' || read.back() == '-')) read.remove_suffix(1);
  return !read.empty() && (read.back() == 'e' || read.back() == 'E');
}

// Whether `text` starts with a digit, after a sign if it has one.
bool starts_number(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return !text.empty() && text[0] >= '0' && text[0] <= '9';
}

// Whether the number text `typed` has a nonzero digit before its exponent.
bool has_nonzero_digit(std::string_view typed) {
  for (char c : typed) {
    if (c == 'e' || c == 'E') break;
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

}  // namespace

ReadAnswers read_source(const SourceText& source, Problem& problem) {
  // Read from memory: end of input is final, whatever the answers came from.
  InputReader reader(source.bytes());
  RecordingHooks hooks(reader);
  ReadAnswers read;
  read.end = read_answers(reader, problem, hooks);
  read.records = hooks.take_records();
  return read;
}

std::string answer_name(const Answer& answer) {
  switch (answer.kind) {
    case AnswerKind::report_name:
      return "the report name";
    case AnswerKind::n:
      return "n";
    case AnswerKind::mass_entry:
      return format<"M %d %d">(answer.row + 1, answer.column + 1);
    case AnswerKind::stiffness_entry:
      return format<"K %d %d">(answer.row + 1, answer.column + 1);
    case AnswerKind::shift_choice:
      return "the shift choice";
    case AnswerKind::shift:
      return "the shift";
  }
  return {};
}

std::vector<ReadingFault> reading_faults(const SourceText& source, const ReadAnswers& read, const Problem& problem) {
  std::vector<ReadingFault> faults;
  const std::vector<AnswerRecord>& records = read.records;
  bool staged = false;  // an entry has converted
  // The end of the word the last token stood in. A word holds no blanks, so
  // a later token before its end stands in it too: the word is scanned once,
  // however many answers it holds ("+1+1+1..." is one answer per two bytes).
  std::uint64_t word_end = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const AnswerRecord& record = records[i];
    const Answer& answer = record.answer;
    const std::uint64_t token = source.skip_blanks(record.start);
    if (token >= word_end) word_end = source.word_end(token);
    const std::string typed = quote_field(source.slice(token, word_end));

    if (!record.converted && token == source.size()) {
      // End of input is final: this read and every later one read nothing.
      std::string text =
          answer.kind == AnswerKind::report_name
              ? "the input is empty: " + what_it_keeps(answer, problem, staged)
              : "the input ends before " + answer_name(answer) + ": " + what_it_keeps(answer, problem, staged);
      if (i + 1 < records.size()) {
        text += "; " + later_answers(records, i + 1, records.size() - 1) + " " +
                what_they_keep(records, i + 1, records.size() - 1, problem);
      }
      faults.push_back({token, text});
      break;
    }

    if (!record.converted) {
      std::string text = typed + " is not a number: " + what_it_keeps(answer, problem, staged);
      // A character that cannot begin a number stays pending, and every
      // later read fails at it without taking it.
      const std::uint64_t pending = source.skip_blanks(record.end);
      std::size_t last = i;
      while (last + 1 < records.size() && !records[last + 1].converted &&
             source.skip_blanks(records[last + 1].start) == pending && pending < source.size()) {
        ++last;
      }
      if (last > i) {
        text += "; it stays pending, so every later prompt passes at once: " + later_answers(records, i + 1, last) +
                " " + what_they_keep(records, i + 1, last, problem);
      }
      faults.push_back({token, text});
      i = last;
      continue;
    }

    if (is_entry(answer)) staged = true;
    if (answer.kind == AnswerKind::report_name) continue;
    const double value = value_of(answer, problem);
    std::string text;
    if (is_integer(answer) && wrapped(source.slice(token, record.end), static_cast<long>(value))) {
      text = ": whole numbers wrap around at 2^32";
    } else if (std::isinf(value)) {
      text = ": it is beyond the largest double";
    } else if (value == 0.0 && has_nonzero_digit(source.slice(token, record.end))) {
      text = ": it is below the smallest double";
    }
    if (!is_integer(answer) && exponent_without_digits(source.slice(token, record.end))) {
      text += (text.empty() ? ": " : "; ") +
              std::string("its exponent marker has no digits, so it reads as the number before the marker");
      // "2e -1": digits after a blank on the same line, which answer the
      // next prompt, look like the exponent typed apart from its marker.
      const std::uint64_t next = source.skip_blanks(record.end);
      if (record.end == word_end && i + 1 < records.size() && starts_number(source.slice(next, next + 2)) &&
          source.slice(record.end, next).find_first_of("\n\r") == std::string_view::npos) {
        text += "; " + quote_field(source.slice(next, source.word_end(next))) + " after it answers " +
                answer_name(records[i + 1].answer) + " (a blank inside the number?)";
      }
    }
    // What is left of the last answer's word is told as text after it.
    if (record.end < word_end && i + 1 < records.size()) {
      const std::string_view rest = source.slice(record.end, word_end);
      text += "; the rest, " + quote_field(rest) + ", is left for " + answer_name(records[i + 1].answer);
      if (rest.front() == ',') text += " (a decimal comma? The decimal point is a full stop)";
    }
    if (!text.empty()) {
      faults.push_back({token, answer_name(answer) + " typed as " + typed + " reads as " + value_text(value) + text});
    }
  }

  // Text after the last answer, unless a pending character already told it.
  if (read.end == ReadingEnd::complete && !records.empty()) {
    const AnswerRecord& last = records.back();
    const std::uint64_t rest = source.skip_blanks(last.end);
    const bool pending = !last.converted && rest == source.skip_blanks(last.start);
    if (rest < source.size() && !pending) {
      const int words = source.count_words(rest);
      std::string text = "text after the last answer, " + quote_field(source.slice(rest, source.line_end(rest))) +
                         format<" (%d word%s), is never read">(words, words == 1 ? "" : "s");
      // Full rows of one matrix or both, then the shift answer or two.
      const int n = problem.n;
      const int after_n = source.count_words(records[1].end);
      const int full = n * n, upper = n * (n + 1) / 2;
      for (int matrices : {2 * full, full + upper}) {
        if (after_n == matrices + 1 || after_n == matrices + 2) {
          text += format<
              ": the answers hold %d numbers after n where the upper triangles take %d; full matrix rows, "
              "where only the upper triangle (diagonal included) is asked row by row?">(after_n, 2 * upper);
          break;
        }
      }
      faults.push_back({rest, text});
    }
  }
  return faults;
}

}  // namespace lowmode::check
