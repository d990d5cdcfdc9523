#include "platform/input_reader.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/test_seams.h"
#include "support/pty.h"

namespace lowmode {
namespace {

// Runs the reads named by `ops` (s = %s, l = %ld, d = %d, f = %lf) and
// describes each, space-separated: the value read, "!" for a failed read
// that left its target alone, or "!changed" for a failed read that did not.
std::string trace(InputReader& in, std::string_view ops) {
  std::string out;
  for (char op : ops) {
    if (!out.empty()) out += ' ';
    bool ok = false;
    bool kept = false;
    std::string value;
    if (op == 's') {
      std::string token = "<old>";
      ok = in.read_token(token);
      kept = token == "<old>";
      value = token;
    } else if (op == 'l' || op == 'd') {
      std::int32_t number = 777;
      int plain = 777;
      ok = op == 'l' ? in.read_long(number) : in.read_int(plain);
      if (op == 'd') number = plain;
      kept = number == 777;
      value = std::to_string(number);
    } else {
      double real = 777.0;
      ok = in.read_double(real);
      kept = real == 777.0;
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", real);
      value = text;
    }
    out += ok ? value : kept ? "!" : "!changed";
  }
  return out;
}

// What the reader's read seam serves: `bytes`, at most `piece` of them per
// read, whatever the reader asks for.
struct Pieces {
  std::string_view bytes;
  std::size_t piece;
};
Pieces* serving = nullptr;

ssize_t read_piece(int, void* buffer, std::size_t size) {
  const std::size_t count = std::min({serving->piece, size, serving->bytes.size()});
  std::memcpy(buffer, serving->bytes.data(), count);
  serving->bytes.remove_prefix(count);
  return static_cast<ssize_t>(count);
}

// A non-terminal reader over a file descriptor whose reads deliver `bytes`
// `piece` bytes at a time, through the read seam.
class PieceReader {
 public:
  PieceReader(std::string_view bytes, std::size_t piece) : pieces_{bytes, piece} {
    serving = &pieces_;
    set_input_read(read_piece);
  }
  ~PieceReader() {
    set_input_read(nullptr);
    serving = nullptr;
  }
  InputReader& in() { return in_; }

 private:
  Pieces pieces_;
  InputReader in_{STDIN_FILENO, false};  // the seam never reads the descriptor
};

struct ReadCase {
  const char* input;
  const char* ops;
  const char* expected;
};

// Each case is read from memory and again from reads that deliver one, two,
// three or five bytes at a time: every value, failure and final offset must
// come out the same however the input is cut.
void check_cases(std::initializer_list<ReadCase> cases) {
  for (const ReadCase& c : cases) {
    InputReader whole(c.input);
    EXPECT_EQ(trace(whole, c.ops), c.expected) << "input: \"" << c.input << "\", reads: " << c.ops;
    for (std::size_t piece : {1, 2, 3, 5}) {
      PieceReader cut(c.input, piece);
      EXPECT_EQ(trace(cut.in(), c.ops), c.expected)
          << "input: \"" << c.input << "\", reads: " << c.ops << ", " << piece << " bytes per read";
      EXPECT_EQ(cut.in().offset(), whole.offset()) << "input: \"" << c.input << "\", " << piece << " bytes per read";
    }
  }
}

TEST(ReadSequence, ValuesAnswerReadsAcrossAndWithinLines) {
  check_cases({
      {"12 -3 4.5 name\n", "ldfs", "12 -3 4.5 name"},
      {" \t\n\v\f\r7\n\n\n8", "ll", "7 8"},
      {"ab\tcd\ref", "sss", "ab cd ef"},
      {"+5 +2.5e+1 -0", "lff", "5 25 -0"},
      {"1e3 1E-2 .5 5. 007", "fffff", "1000 0.01 0.5 5 7"},
      // An integer read stops at the decimal point, which then begins a real.
      {"3.5\n", "lf", "3 0.5"},
      {"3.5\n", "llf", "3 ! 0.5"},
      // A token takes signs, points and letters alike.
      {"-1.5e3x rest", "ss", "-1.5e3x rest"},
  });
}

TEST(ReadSequence, IntegersWrapAroundIn32Bits) {
  check_cases({
      {"4294967298 2147483647 2147483648 -2147483648 4294967295 -4294967295", "llllll",
       "2 2147483647 -2147483648 -2147483648 -1 1"},
      {"4294967298 99999999999999999999 -12345678901", "ddd", "2 1661992959 539222987"},
  });
}

TEST(ReadSequence, FailedReadKeepsTargetAndLeavesStopperPending) {
  check_cases({
      // A letter stops every numeric read; a token read then takes it.
      {"x 5", "ldfs", "! ! ! x"},
      {"x 5", "sl", "x 5"},
      // A sign that was taken is used up.
      {"-x", "ls", "! x"},
      {"--5", "ll", "! -5"},
      {"-.5", "lf", "! 0.5"},
      // A real read uses up the sign and the decimal point too.
      {"-.x", "fs", "! x"},
      {".x", "fs", "! x"},
      // An integer read leaves the point alone.
      {".5", "ls", "! .5"},
      // No inf, nan or hexadecimal forms.
      {"inf", "fs", "! inf"},
      {"nan", "fs", "! nan"},
      {"-infinity", "fs", "! infinity"},
      {"0x1p3", "fs", "0 x1p3"},
  });
}

TEST(ReadSequence, LoneSignOrPointFailsOnlyItsOwnRead) {
  check_cases({
      {"-\n7\n", "ll", "! 7"},
      {"+\n7\n", "dd", "! 7"},
      {"-\n2.5\n", "ff", "! 2.5"},
      {".\n2.5\n", "ff", "! 2.5"},
      {"-.\n2.5\n", "ff", "! 2.5"},
  });
}

TEST(ReadSequence, ExponentMarkerWithoutDigitsIsUsedUpWithItsSign) {
  check_cases({
      {"1e\n2", "ff", "1 2"},
      {"1e+x", "fs", "1 x"},
      {"1E-x", "fs", "1 x"},
      {"2.5e", "ff", "2.5 !"},
      {"1e+ 3", "ff", "1 3"},
      {"1ex", "fs", "1 x"},
      // After a mantissa that failed, the marker is not taken.
      {"-e5", "fs", "! e5"},
      // A marker after a whole exponent is not the number's.
      {"1e5e+x", "fs", "100000 e+x"},
      {"-5E-1e 3", "fsf", "-0.5 e 3"},
  });
}

TEST(ReadSequence, EndOfMemoryFailsEveryLaterRead) {
  check_cases({
      {"", "sldf", "! ! ! !"},
      {"  \n\t ", "sldf", "! ! ! !"},
      {"5", "lsl", "5 ! !"},
      {"tok", "ss", "tok !"},
      {"-", "ll", "! !"},
  });
}

// Reads one %lf from `text`; the test fails if it does not convert, or if
// reads that deliver one or three bytes at a time give other bits, or the
// same text followed by a blank, which from_chars converts whole where it
// lies, does.
double read_real(const std::string& text) {
  InputReader in(text);
  double value = 777.0;
  EXPECT_TRUE(in.read_double(value)) << text.substr(0, 40);
  InputReader ended(text + " ");
  double whole = 777.0;
  EXPECT_TRUE(ended.read_double(whole)) << text.substr(0, 40);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(whole), std::bit_cast<std::uint64_t>(value))
      << text.substr(0, 40) << ", converted whole";
  for (std::size_t piece : {1, 3}) {
    PieceReader cut(text, piece);
    double cut_value = 777.0;
    EXPECT_TRUE(cut.in().read_double(cut_value)) << text.substr(0, 40);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(cut_value), std::bit_cast<std::uint64_t>(value))
        << text.substr(0, 40) << ", " << piece << " bytes per read";
  }
  return value;
}

TEST(ReadDouble, OutOfRangeGivesInfinityOrZeroOfItsSign) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string text;
    double expected;
  };
  const Case cases[] = {
      {"1e400", inf},
      {"-1e400", -inf},
      {"1.7976931348623159e308", inf},
      {"1" + std::string(400, '0'), inf},
      {"0.000001e99999999999999999999999", inf},
      {"1e-400", 0.0},
      {"-1e-400", -0.0},
      {"2e-324", 0.0},
      {"0." + std::string(400, '0') + "1", 0.0},
      {"-1000e-99999999999999999999999", -0.0},
      {"0e99999999999999999999999", 0.0},
      {"1.7976931348623157e308", DBL_MAX},
      {"-3e-324", -std::numeric_limits<double>::denorm_min()},
      {"0.000001e310", 1e304},
  };
  for (const Case& c : cases) {
    double value = read_real(c.text);
    EXPECT_EQ(value, c.expected) << c.text.substr(0, 40);
    EXPECT_EQ(std::signbit(value), std::signbit(c.expected)) << c.text.substr(0, 40);
  }
}

TEST(ReadDouble, RoundsCorrectlyInHardCases) {
  // Just below the midpoint between the largest subnormal and DBL_MIN, and
  // just above it.
  EXPECT_EQ(read_real("2.2250738585072011e-308"), std::nextafter(DBL_MIN, 0.0));
  EXPECT_EQ(read_real("2.2250738585072012e-308"), DBL_MIN);
  // 2^53 + 1 is a tie between 2^53 and 2^53 + 2 and goes to the even one; a
  // nonzero digit a megabyte further on breaks the tie upwards.
  const double two53 = 9007199254740992.0;
  EXPECT_EQ(read_real("9007199254740993"), two53);
  EXPECT_EQ(read_real("9007199254740993." + std::string(1 << 20, '0') + "1"), two53 + 2.0);
  EXPECT_EQ(read_real("9007199254740993." + std::string(1 << 20, '0')), two53);
  // Just below the tie between 2^53 + 2 and 2^53 + 4: rounding the decimal
  // text short first would make it a tie and pick the even 2^53 + 4.
  EXPECT_EQ(read_real("9007199254740994." + std::string(1 << 20, '9')), two53 + 2.0);
  EXPECT_EQ(read_real("0.1"), 0.1);
  EXPECT_EQ(read_real(std::string(1 << 20, '0') + "1.5"), 1.5);
}

// The exact decimal digits of base^exponent.
std::string power_digits(unsigned base, unsigned exponent) {
  std::string digits = "1";  // least significant digit first while building
  for (unsigned k = 0; k < exponent; ++k) {
    unsigned carry = 0;
    for (char& d : digits) {
      const unsigned product = static_cast<unsigned>(d - '0') * base + carry;
      d = static_cast<char>('0' + product % 10);
      carry = product / 10;
    }
    for (; carry > 0; carry /= 10) digits += static_cast<char>('0' + carry % 10);
  }
  return {digits.rbegin(), digits.rend()};
}

// The decimal digits of a - b, for a >= b >= 0 given as decimal digits.
std::string difference_digits(std::string a, const std::string& b) {
  int borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char& d = a[a.size() - 1 - i];
    int digit = d - '0' - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = digit < 0;
    d = static_cast<char>('0' + (digit + 10) % 10);
  }
  return a.substr(std::min(a.find_first_not_of('0'), a.size() - 1));
}

TEST(ReadDouble, LongNumbersOfEveryKindReadAsTheirWholeText) {
  // Each number is far longer than the digits that decide its double, and
  // must read as its whole text does, however the reads cut it (read_real).
  const double inf = std::numeric_limits<double>::infinity();
  const double two53 = 9007199254740992.0;
  const std::size_t long_run = 1 << 20;
  const std::string zeros(long_run, '0');
  const std::string nines(long_run, '9');
  const std::string run_length = std::to_string(long_run);
  // 2^-1075, the midpoint between 0 and the smallest subnormal, is
  // 5^1075 * 10^-1075: 752 significant digits, among the longest midpoints
  // between neighbouring doubles.
  const std::string half_denorm = power_digits(5, 1075);
  // 2^1024 - 2^970, the midpoint between the largest double and 2^1024, and
  // the whole number below it.
  const std::string overflow_tie = difference_digits(power_digits(2, 1024), power_digits(2, 970));
  const std::string below_overflow_tie = difference_digits(overflow_tie, "1");
  struct Case {
    std::string text;
    double expected;
  };
  const Case cases[] = {
      // A long integer part: only zeros after the digits that matter leave
      // the tie 2^53 + 1 a tie, rounded to the even 2^53; a nonzero digit
      // at the end breaks it upwards.
      {"9007199254740993" + zeros + "e-" + run_length, two53},
      {"9007199254740993" + zeros + "1e-" + std::to_string(long_run + 1), two53 + 2.0},
      {"-" + std::string(long_run, '7'), -inf},
      // A long fraction.
      {"1." + std::string(long_run, '3'), 4.0 / 3.0},
      {"-0." + nines, -1.0},
      // Long runs of zeros in front, within and behind the digits.
      {zeros + "1.5", 1.5},
      {"0." + zeros + "1e" + std::to_string(long_run + 1), 1.0},
      {"2." + zeros + "5" + zeros, 2.0},
      {"2.5" + zeros + "e-0", 2.5},
      {"-" + zeros + "." + zeros, -0.0},
      {"0" + zeros + "e99999999999999999999", 0.0},
      // Huge exponents on long mantissas.
      {"1" + zeros + "e-99999999999999999999", 0.0},
      {"0." + zeros + "1e99999999999999999999", inf},
      {"-" + zeros + "3e-99999999999999999999", -0.0},
      // Midpoints whose digits run on past every digit kept: zeros behind
      // leave a tie, which goes to the even neighbour; a nonzero digit far
      // behind, or nines, put the number above it.
      {half_denorm + "e-1075", 0.0},
      {half_denorm + zeros + "e-" + std::to_string(1075 + long_run), 0.0},
      {half_denorm + zeros + "1e-" + std::to_string(1075 + long_run + 1), std::numeric_limits<double>::denorm_min()},
      {"-" + half_denorm + nines + "e-" + std::to_string(1075 + long_run), -std::numeric_limits<double>::denorm_min()},
      {overflow_tie + "." + zeros, inf},
      {overflow_tie + "." + zeros + "1", inf},
      // Just below the midpoint, however many nines follow, is below it.
      {below_overflow_tie + "." + nines, DBL_MAX},
  };
  for (const Case& c : cases) {
    const double value = read_real(c.text);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(c.expected))
        << c.text.substr(0, 40) << ": " << value;
  }
}

// Feeds `bytes` into a pipe from another thread while `body` reads the other
// end with a non-terminal reader. A reader that stops early makes the writer
// fail with EPIPE instead of killing the test.
template <typename Body>
void through_pipe(const std::string& bytes, Body body) {
  signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::thread writer([&] {
    std::string_view left = bytes;
    while (!left.empty()) {
      ssize_t put = write(ends[1], left.data(), left.size());
      if (put <= 0) break;
      left.remove_prefix(static_cast<std::size_t>(put));
    }
    close(ends[1]);
  });
  {
    InputReader in(ends[0], false);
    body(in);
  }
  close(ends[0]);
  writer.join();
}

TEST(ReadPipe, LongTokenAndManyBlankLinesThenStickyEnd) {
  // A token of several megabytes crosses many blocks and must come out whole;
  // a million blank lines are skipped to reach the next value.
  std::string token;
  for (std::size_t i = 0; token.size() < (5u << 20); ++i) token += static_cast<char>('a' + i % 26);
  std::string bytes = "  " + token + std::string(1000000, '\n') + "42\n-7";
  through_pipe(bytes, [&](InputReader& in) {
    std::string read;
    ASSERT_TRUE(in.read_token(read));
    EXPECT_EQ(read.size(), token.size());
    EXPECT_TRUE(read == token);
    EXPECT_EQ(trace(in, "lllsf"), "42 -7 ! ! !");
  });
}

TEST(ReadPipe, NumbersAcrossBlocksAreReadWhole) {
  // 1 + 2^-53 exactly is the tie between 1 and the next double, and rounds
  // to the even 1; a nonzero digit far beyond it, hundreds of kilobytes and
  // several blocks later, breaks the tie upwards.
  const std::string tie = "1.00000000000000011102230246251565404236316680908203125";
  const std::string beyond_tie = tie + std::string(300000, '0') + "1";
  // A number whose mantissa ends and exponent starts at the first block's end.
  const std::string straddling = std::string(65536 - 4, ' ') + "-2.5e-3 ";
  through_pipe(straddling + beyond_tie + " " + tie + " 7 x", [&](InputReader& in) {
    EXPECT_EQ(trace(in, "fffdf"), "-0.0025000000000000001 1.0000000000000002 1 7 !");
  });
}

TEST(ReadPipe, OffsetCountsEveryByteTakenAcrossBlocks) {
  // The offset after each read is where the next read looks: past the value
  // and what stopped nothing, never past a pending stopper; blocks that have
  // been dropped still count.
  const std::string blanks(200000, ' ');
  through_pipe(blanks + "12 3.5x\n", [&](InputReader& in) {
    std::int32_t n = 0;
    double value = 0.0;
    EXPECT_EQ(in.offset(), 0u);
    ASSERT_TRUE(in.read_long(n));
    EXPECT_EQ(in.offset(), blanks.size() + 2);
    ASSERT_TRUE(in.read_long(n));
    EXPECT_EQ(in.offset(), blanks.size() + 4);  // ".5x" pending
    ASSERT_TRUE(in.read_double(value));
    EXPECT_EQ(in.offset(), blanks.size() + 6);  // "x" pending
    EXPECT_FALSE(in.read_double(value));
    EXPECT_EQ(in.offset(), blanks.size() + 6);
  });
}

TEST(ReadPieces, MegabyteNumberOneByteAtATimeReadsAsInOneRead) {
  // 2^53 + 1 followed by a megabyte of zeros, a 1 that breaks the tie
  // upwards and an exponent: every byte decides the value. A scan that
  // started over after each read would look at some 10^12 bytes.
  const std::string number = "9007199254740993." + std::string(1 << 20, '0') + "1e-0";
  const std::string input = "  " + number + " 7\n";
  InputReader whole(input);
  double expected = 0.0;
  ASSERT_TRUE(whole.read_double(expected));
  EXPECT_EQ(expected, 9007199254740994.0);

  PieceReader cut(input, 1);
  double value = 0.0;
  ASSERT_TRUE(cut.in().read_double(value));
  EXPECT_EQ(value, expected);
  EXPECT_EQ(cut.in().offset(), 2 + number.size());
  EXPECT_EQ(trace(cut.in(), "ls"), "7 !");
}

TEST(ReadToken, LongMemoryTokenIsKeptWhole) {
  std::string token(3u << 20, 'q');
  token.back() = 'z';
  InputReader in(token + "\n9");
  std::string read;
  ASSERT_TRUE(in.read_token(read));
  EXPECT_TRUE(read == token);
  EXPECT_EQ(trace(in, "l"), "9");
}

TEST(ReadToken, LimitStopsALongerTokenAndLeavesTheRestPending) {
  // Each input's first token read with a limit of 4 bytes, then the reads
  // that follow, from memory and from reads of one, two and three bytes.
  struct Case {
    const char* input;
    const char* token;  // what the limited read gives
    const char* rest;   // then three token reads, as trace() shows them
  };
  const Case cases[] = {
      {"  abc de", "abc", "de ! !"},         // shorter: whole
      {"abcd\nde", "abcd", "de ! !"},        // exactly the limit: whole, nothing pending
      {"abcde fg", "abcd", "e fg !"},         // one byte over: that byte pending
      {"abcdefghij", "abcd", "efghij ! !"},   // cut at the end of input
      {"\t\n", "<old>", "! ! !"},           // no token: fails, target unchanged
  };
  for (const Case& c : cases) {
    const auto check = [&](InputReader& in, const std::string& how) {
      std::string token = "<old>";
      in.read_token(token, 4);
      EXPECT_EQ(token, c.token) << c.input << how;
      EXPECT_EQ(trace(in, "sss"), c.rest) << c.input << how;
    };
    InputReader whole(c.input);
    check(whole, "");
    for (std::size_t piece : {1, 2, 3}) {
      PieceReader cut(c.input, piece);
      check(cut.in(), ", " + std::to_string(piece) + " bytes per read");
    }
  }
}

void ignore_signal(int) {}

TEST(ReadPipe, InterruptedReadIsRetried) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ends[1]);
    // Without SA_RESTART, a signal makes a blocked read(2) fail with EINTR.
    struct sigaction action {};
    action.sa_handler = ignore_signal;
    sigaction(SIGUSR1, &action, nullptr);
    InputReader in(ends[0], false);
    std::int32_t value = 0;
    _exit(in.read_long(value) && value == 5 ? 0 : 1);
  }
  close(ends[0]);
  // Give the child time to block in read(2), interrupt it, then answer. A
  // child that gave up on the interruption has closed the pipe by then.
  signal(SIGPIPE, SIG_IGN);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(child, SIGUSR1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(write(ends[1], "5\n", 2), 2);
  close(ends[1]);
  int status = test::wait_child(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A child reads three integers from its terminal, announcing each read with a
// prompt, and prints what it got between "=[" and "]".
struct TerminalCase {
  bool terminal;
  const char* expected;
};

void PrintTo(const TerminalCase& c, std::ostream* os) { *os << (c.terminal ? "terminal" : "not a terminal"); }

class ReadTerminal : public testing::TestWithParam<TerminalCase> {};

TEST_P(ReadTerminal, EndOfInputEndsOneReadOnlyAtATerminal) {
  test::Pty pty;
  const bool terminal = GetParam().terminal;
  pid_t child = pty.spawn([terminal] {
    InputReader in(STDIN_FILENO, terminal);
    std::string seen;
    for (int i = 1; i <= 3; ++i) {
      std::printf("<%d>", i);
      std::fflush(stdout);
      if (!seen.empty()) seen += ' ';
      seen += trace(in, "l");
    }
    std::printf("=[%s]", seen.c_str());
    std::fflush(stdout);
    // Wait for the test to finish typing before the terminal goes away.
    char byte;
    while (read(STDIN_FILENO, &byte, 1) == 1 && byte != 'q') {
    }
    return 0;
  });
  pty.read_until("<1>");
  pty.type("12\n");
  pty.read_until("<2>");
  pty.type("\x04");  // Ctrl+D at the start of a line
  pty.read_until("<3>");
  pty.type("7\n");
  std::string shown = pty.read_until("]");
  pty.type("q\n");
  EXPECT_EQ(test::wait_child(child), 0);
  auto open = shown.find("=[");
  ASSERT_NE(open, std::string::npos) << shown;
  EXPECT_EQ(shown.substr(open + 2, shown.find(']', open) - open - 2), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Scan, ReadTerminal,
                         testing::Values(TerminalCase{true, "12 ! 7"}, TerminalCase{false, "12 ! !"}),
                         [](const testing::TestParamInfo<TerminalCase>& info) {
                           return info.param.terminal ? "Terminal" : "NotTerminal";
                         });

}  // namespace
}  // namespace lowmode
