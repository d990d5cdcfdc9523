// lowmode-check's judgement of whole answer files: which mode the listing
// is, whether it converged, why a run stopped, and where the answers did
// not read as typed. Each case gives what the output must say and the exit
// status; the wording that matters to a user is pinned, the reference's
// digits beyond the listing's are not.
#include "check/check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "check/printed.h"

namespace lowmode::check {
namespace {

std::string example(const char* name) {
  // The examples directory is looked up as a sibling of the directory that LOWMODE_TEST_DATA
  // names. Binary mode hands the answer file over byte for byte.
  std::ifstream file(std::string(LOWMODE_TEST_DATA) + "/../examples/" + name, std::ios::binary);
  // EXPECT rather than ASSERT because this function returns a value. An unreadable example comes
  // back as an empty string, so its case then fails its own expectations as well.
  EXPECT_TRUE(file) << "cannot read example " << name;
  // istreambuf_iterator copies every character, whitespace and newlines included, so the answers
  // keep the line and column positions the checker reports.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The documented three-mass pencil: M = diag(2, 1, 1), K tridiagonal.
const std::string THREE_MASSES = "out.txt\n3\n2 0 0\n1 0\n1\n3 -1 0\n2 -1\n1\n";

// One answer file and what the check must make of it. `name` labels the trace and is the source of
// the test's name; `answers` is the whole file's text; `status` is the exit status expected.
struct Case {
  const char* name;
  std::string answers;
  int status;
  std::vector<std::string> says;  // each appears in the output
};

// A function-local static, so the table is built once on the first call. Test registration and
// every test then index the same vector.
const std::vector<Case>& cases() {
  // Each `answers` string follows the prompt order: report name, n, the upper triangle of M row by
  // row, the same for K, then the shift choice (1 for none, or 2 followed by sigma). Example:
  // THREE_MASSES.substr(0, 10) keeps only "out.txt\n3\n" (8 + 2 characters), so that case can type
  // full rows after n.
  static const std::vector<Case> table = {
      {"three masses: the lowest mode, converged",
       THREE_MASSES + "1\n",
       STATUS_AS_ASKED,
       {"n = 3, report name 'out.txt', no shift", "every answer read as typed", "   lambda =      0.25536 \n",
        "mode 1 of 3: the listed lambda, 0.25536, is nearest to the lowest eigenvalue, 0.25535571",
        "(Sturm count: 0 eigenvalues below", "converged: lambda, omega, fn and the mode shape agree with mode 1",
        "check.txt: the lowest mode (mode 1 of 3), converged to every printed digit (lambda 0.25536, fn 0.080425 Hz).\n"}},
      {"three masses shifted by 2.5: mode 3, the one nearest sigma",
       THREE_MASSES + "2\n2.5\n",
       STATUS_AS_ASKED,
       {"shift sigma = 2.5", "mode 3 of 3: the listed lambda, 2.8892, is nearest to the 3rd lowest eigenvalue",
        "2 eigenvalues below", "converged", "shift: the eigenvalue found is the one nearest sigma = 2.5",
        "the mode nearest the shift 2.5 (mode 3 of 3), converged to every printed digit (lambda 2.8892, fn 0.27053 Hz)"}},
      {"a close pair: forty passes do not converge",
       "out.txt\n2\n1 0\n1\n1 0\n1.01\n1\n",
       STATUS_NOT_AS_ASKED,
       {"mode 1 of 2", "not converged: lambda lists 1.0031 where mode 1 has 1",
        "the ratio (lambda1 - sigma)/(lambda2 - sigma) = 0.9901 limits forty passes",
        "the lowest mode (mode 1 of 2), but not converged in forty passes: lambda is off",
        "answer the shift question with 2, then 0.999 (tried: lowmode then lists lambda 1, converged)"}},
      {"the start is the other mode: lambda right, the mode shape not converged",
       "out.txt\n2\n1 0\n1\n2 1\n2\n1\n",
       STATUS_NOT_AS_ASKED,
       {"mode 1 of 2", "not converged: the mode shape is off by up to 0.0031 of its largest component",
        "the all-ones start vector holds none of mode 1", "but not converged in forty passes: the mode shape is off",
        "answer the shift question with 2, then"}},
      {"the two-span beam: mode 2 listed, the antisymmetric lowest mode missed",
       example("two-span-beam.txt"),
       STATUS_NOT_AS_ASKED,
       {"n = 6, report name 'two-span-beam-report.txt', no shift", "mode 2 of 6: the listed lambda, 20823",
        "(Sturm count: 1 eigenvalue below", "converged: lambda, omega, fn and the mode shape agree with mode 2",
        "the all-ones start vector holds none of mode 1, an antisymmetric mode of a mirror-symmetric model",
        "not the lowest mode: lowmode lists mode 2 of 6 (lambda 20823, fn 22.966 Hz); the lowest mode is mode 1 (lambda "
        "12403, fn 17.725 Hz)",
        "answer the shift question with 2, then 10000 (tried: lowmode then lists lambda 12403, converged)"}},
      {"a lumped mass with a massless freedom: one infinite eigenvalue",
       "out.txt\n3\n2 0 0\n0 0\n1\n3 -1 0\n2 -1\n1\n1\n",
       STATUS_AS_ASKED,
       {"mode 1 of 2 finite (1 infinite, from freedoms without mass)", "converged",
        "the lowest mode (mode 1 of 2), converged"}},
      {"a massless freedom that nothing holds: the modes have no order",
       "out.txt\n2\n1 0\n0\n1 0\n0\n1\n",
       STATUS_NOT_AS_ASKED,
       {"the modes have no order: K is not positive definite on the freedom without mass"}},
      {"an indefinite mass: the modes have no order",
       "out.txt\n2\n1 0\n-1\n2 0\n3\n1\n",
       STATUS_NOT_AS_ASKED,
       {"the modes have no order: M is indefinite: it has the negative eigenvalue -1", "; mend M."}},
      {"a singular K: non-finite listing, a rigid-body mode",
       "out.txt\n2\n1 0\n1\n1 1\n1\n1\n",
       STATUS_NOT_AS_ASKED,
       {"   lambda =      -1.#IND \n", "lowmode lists non-finite values: K is singular",
        "add the supports that hold it."}},
      {"a singular K whose rounding noise lists a finite lambda",
       "out.txt\n3\n1 0 0\n1 0\n1\n9564739.29 -9564739.29 0\n19048231.409999996 -9483492.12\n9483492.12\n1\n",
       STATUS_NOT_AS_ASKED,
       {"   lambda =  -5.377e-010 \n", "mode 1 is a rigid-body mode: its eigenvalue cannot be told from 0",
        "a rigid-body mode: lowmode lists mode 1 of 3 (lambda -5.377e-010), rounding noise of lambda = 0: the structure "
        "is not held; the first elastic mode is mode 2 (lambda 9.5239e+006, fn 491.16 Hz): answer the shift question "
        "with 2, then 10000000 (tried: lowmode then lists lambda 9.5239e+006, converged); or add the supports that hold "
        "it.\n"}},
      {"a pivot stop on a singular K",
       "out.txt\n3\n1 0 0\n1 0\n1\n1 1 0\n1 0\n1\n1\n",
       STATUS_NOT_AS_ASKED,
       {"lowmode stops: diagonal term  1 1 equals zero\n",
        "K is singular, the structure is not held (a rigid-body mode)"}},
      {"a pivot stop on entries too small for the thresholds",
       "out.txt\n3\n1 0 0\n1 0\n1\n2e-12 -1e-12 0\n2e-12 -1e-12\n1e-12\n1\n",
       STATUS_NOT_AS_ASKED,
       {"lowmode stops: diagonal term  1 1 equals zero\n", "K - sigma M is not singular",
        "the entries of K are too small for the elimination's absolute thresholds",
        "multiply every entry of K and M by 1e+012, a change of units that keeps lambda (tried: lowmode then lists "
        "lambda 1.9806e-013, converged)"}},
      {"a shift equal to an eigenvalue",
       "out.txt\n2\n1 0\n1\n1 0\n2\n2\n2\n",
       STATUS_NOT_AS_ASKED,
       {"the shift 2 equals the eigenvalue of mode 2", "move it: answer the shift question with 2, then 1.9"}},
      {"an illegal n",
       "out.txt\n1\n",
       STATUS_NOT_AS_ASKED,
       {"n = 1 (outside 2..50)", "lowmode stops before solving: Illegal n value.",
        "check.txt: lowmode stops: n = 1 is outside 2..50; mend the answer for n at check.txt:2:1.\n"}},
      {"empty answers",
       "",
       STATUS_NOT_AS_ASKED,
       {"check.txt:1:1: the input is empty", "lowmode stops: there is no report name"}},
      {"a letter O typed for a zero in M",
       "out.txt\n3\n2 0 0\n1 O\n1\n3 -1 0\n2 -1\n1\n1\n",
       STATUS_NOT_AS_ASKED,
       {"check.txt:4:3: 'O' is not a number: M 2 3 takes 1, the last entry that converted; it stays pending, so every "
        "later prompt passes at once: the 8 answers from M 3 3 to the shift choice read nothing too (each entry "
        "takes 1; the shift choice keeps 0: no shift)",
        "the answers did not read as typed (1 place, at check.txt:4:3); as read, ", "; mend the answers first.\n"}},
      {"a minus sign pasted from a document",
       "out.txt\n3\n2 0 0\n1 0\n1\n3 \xe2\x88\x92" "1 0\n2 -1\n1\n1\n",
       STATUS_NOT_AS_ASKED,
       {"check.txt:6:3: '\xe2\x88\x92" "1' is not a number: K 1 2 takes 3"}},
      {"a decimal comma",
       "out.txt\n2\n1,5 0\n1\n2 -1\n2\n1\n",
       STATUS_NOT_AS_ASKED,
       {"check.txt:3:1: M 1 1 typed as '1,5' reads as 1; the rest, ',5', is left for M 1 2 (a decimal comma? The "
        "decimal point is a full stop)",
        "check.txt:3:2: ',5' is not a number: M 1 2 takes 1"}},
      {"full rows typed where the upper triangle is asked",
       THREE_MASSES.substr(0, 10) + "2 0 0\n0 1 0\n0 0 1\n3 -1 0\n-1 2 -1\n0 -1 1\n1\n",
       STATUS_NOT_AS_ASKED,
       {"check.txt:7:4: text after the last answer, '2 -1' (6 words), is never read: the answers hold 19 numbers "
        "after n where the upper triangles take 12; full matrix rows"}},
      {"a truncated file",
       "out.txt\n3\n2 0 0\n1 0\n1\n3 -1",
       STATUS_NOT_AS_ASKED,
       {"check.txt:6:5: the input ends before K 1 3: K 1 3 takes -1, the last entry that converted; the 4 answers "
        "from K 2 2 to the shift choice read nothing too"}},
      {"n typed as 3.5 and as 2^32 + 2",
       "out.txt\n4294967298.5\n1 0\n1\n2 -1\n2\n1\n",
       STATUS_NOT_AS_ASKED,
       {"check.txt:2:1: n typed as '4294967298.5' reads as 2: whole numbers wrap around at 2^32; the rest, '.5', is "
        "left for M 1 1"}},
      {"a number beyond the double range",
       "out.txt\n2\n1e400 0\n1\n2 -1\n2\n1\n",
       STATUS_NOT_AS_ASKED,
       {"check.txt:3:1: M 1 1 typed as '1e400' reads as an infinity: it is beyond the largest double",
        "M 1 1 is infinite, so nothing can be checked"}},
  };
  // The reference stays valid for the whole run because it points at the static table.
  return table;
}

// The parameter is an index into cases() rather than a Case, so the name generator below can look
// up the case's name from the same index.
class Checks : public testing::TestWithParam<std::size_t> {};

TEST_P(Checks, SayWhatTheListingIs) {
  const Case& c = cases()[GetParam()];
  SCOPED_TRACE(c.name);
  // "check.txt" is the name that every location and the verdict carry, as in "check.txt:4:3" for
  // the third column of the fourth line.
  const CheckOutcome outcome = check_answers(SourceText("check.txt", c.answers));
  // Streaming the output text shows everything the check said when the status is wrong.
  EXPECT_EQ(outcome.status, c.status) << outcome.text;
  // Each phrase only has to occur somewhere in the output; their order is not checked. A miss
  // prints the phrase, then "---", then the full output.
  for (const std::string& said : c.says) EXPECT_NE(outcome.text.find(said), std::string::npos) << said << "\n---\n"
                                                                                              << outcome.text;
  // The verdict is the output's last line, and the only line --quiet prints.
  ASSERT_FALSE(outcome.verdict.empty());
  // The verdict must end the text and come right after a "Verdict" heading line.
  EXPECT_TRUE(outcome.text.ends_with("\nVerdict\n" + outcome.verdict));
  // The first newline must be the last character, so the verdict is exactly one line ending in a
  // newline. Example: "x\n" has size 2 and its newline at 1; a verdict without a newline gives
  // npos and fails.
  EXPECT_EQ(outcome.verdict.find('\n'), outcome.verdict.size() - 1);
}

// Range(0, size) yields the indices 0 to size - 1, one test per case.
INSTANTIATE_TEST_SUITE_P(AnswerFiles, Checks, testing::Range<std::size_t>(0, cases().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           std::string name;
                           // Only letters and digits of the case name are kept, and the cast to
                           // unsigned char keeps isalnum defined for bytes above 127.
                           for (const char* p = cases()[info.param].name; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           // The name is cut to 60 characters and suffixed with the index, so two
                           // names that match after cutting still differ. Example: case 13, "an
                           // illegal n", becomes "anillegaln_13".
                           return name.substr(0, 60) + "_" + std::to_string(info.param);
                         });

// agree_in_print compares two numbers as printed to `digits` significant digits. Identical texts
// agree, and so do texts one unit apart in the last printed digit.
TEST(AgreeInPrint, SameTextOrOneUnitInTheLastPrintedDigit) {
  // One comparison: the two printed texts, the precision they were printed with, and whether they
  // must agree.
  struct Pair {
    const char* a;
    const char* b;
    int digits;
    bool agree;
  };
  // The rows pin the edges of that rule. One unit agrees but two do not, across exponent forms and
  // a carry to the next power of ten. Opposite signs disagree. Zero agrees only with zero.
  // Identical non-finite texts agree, while a non-finite text never agrees with a finite one.
  const Pair pairs[] = {
      {"     0.15916", "     0.15915", 5, true},   // one unit
      {"     0.15917", "     0.15915", 5, false},  // two
      {"      1.0031", "           1", 5, false},
      {"           1", "     0.99999", 5, true},   // "1" stands for 1.0000; the unit is the smaller one's
      {"      1.0001", "     0.99999", 5, false},
      {"    2.5e+005", "  2.5001e+005", 5, true},
      {"    2.5e+005", "  2.5002e+005", 5, false},
      {"7.07107e-001", "7.07108e-001", 6, true},
      {"7.09326e-001", "7.07107e-001", 6, false},
      {"9.99999e-001", "1.00000e+000", 6, true},
      {"-2.5", "2.5", 5, false},
      {"0", "0", 5, true},
      {"0", "1e-300", 5, false},
      {"     -1.#IND", "     -1.#IND", 5, true},
      {"      1.#INF", "       99999", 5, false},
  };
  // Each pair is checked in both orders, so agreement must not depend on which text comes first.
  for (const Pair& p : pairs) {
    EXPECT_EQ(agree_in_print(p.a, p.b, p.digits), p.agree) << p.a << " vs " << p.b;
    EXPECT_EQ(agree_in_print(p.b, p.a, p.digits), p.agree) << p.b << " vs " << p.a;
  }
}

}  // namespace
}  // namespace lowmode::check
