// What the Matrix Market reader makes of files it accepts. (Most files it
// refuses are checked through the command, in tests/answers/refusals_test.sh.)
#include "answers/matrix_market.h"

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input_reader.h"

namespace lowmode::answers {
namespace {

// The matrix as rows of text, each value as lowmode will be given it; a
// refusal as its message.
std::string describe(const ReadResult& result) {
  // A refusal is shown as its whole diagnostic text; an accepted matrix as one line per row, so
  // two results compare equal only if both refuse alike or both give the same entries.
  if (auto* refused = std::get_if<Diagnostic>(&result)) return "refused: " + refused->text();
  const SymmetricMatrix& a = std::get<MatrixFile>(result).matrix;
  std::string out;
  for (int i = 0; i < a.n; ++i) {
    for (int j = 0; j < a.n; ++j) {
      char text[40];
      // %.17g prints enough digits to tell any two doubles apart, and -0 prints as "-0", so a
      // one-bit or sign difference shows in the string; for example 0.1 prints as
      // 0.10000000000000001.
      std::snprintf(text, sizeof text, "%s%.17g", j ? " " : "", a.at(i, j));
      out += text;
    }
    out += "\n";
  }
  return out;
}

// Reads `contents` whole from memory, one byte at a time and from a file;
// all three must agree.
std::string read_every_way(const std::string& contents, ReadOptions options = {}) {
  // The whole-text read is the reference that the byte-at-a-time and file reads must match.
  std::string memory = describe(read_matrix_market(contents, "test.mtx", options));
  MatrixMarketReader pieces("test.mtx", options);
  for (char c : contents) {
    // A false return from feed ends the feeding early; finish is still called, so a refusal met
    // mid-stream must come out of finish just as the whole-text read reports it.
    if (!pieces.feed({&c, 1})) break;
  }
  EXPECT_EQ(describe(pieces.finish()), memory) << "read one byte at a time:\n" << contents;
  // mkstemp needs a writable array: it replaces the six X's with a unique name and opens that
  // file.
  char path[] = "/tmp/matrix_market_test_XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  // Without a temporary file only the failed EXPECT_GE reports; the memory result is still
  // returned so the caller's own checks run.
  if (fd < 0) return memory;
  // A short write would leave a truncated file and a misleading disagreement below, so the byte
  // count is checked.
  EXPECT_EQ(write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
  close(fd);
  std::string from_file = describe(read_matrix_market_file(path, options));
  // The file is removed as soon as it has been read, whatever the result.
  unlink(path);
  // The file's messages name the temporary file; compare the matrices only.
  if (memory.starts_with("refused")) return memory;
  EXPECT_EQ(from_file, memory) << "the file and memory readers disagree on:\n" << contents;
  return memory;
}

// A null matrix means the expected text is too long to spell out; the case then only checks that
// the file is not refused.
struct Accepted {
  const char* what;
  std::string contents;
  const char* matrix;
};

TEST(MatrixMarketReader, AcceptedFilesGiveTheirMatrix) {
  const Accepted cases[] = {
      {"symmetric coordinate, lower triangle in any order, mirrored",
       "%%MatrixMarket matrix coordinate real symmetric\n3 3 5\n3 3 6\n2 1 -2\n1 1 1\n3 2 -5\n2 2 4\n",
       "1 -2 0\n-2 4 -5\n0 -5 6\n"},
      {"symmetric coordinate, entries from both triangles",
       "%%MatrixMarket matrix coordinate real symmetric\n3 3 3\n1 3 7\n3 2 8\n2 1 9\n",
       "0 9 7\n9 0 8\n7 8 0\n"},
      {"symmetric coordinate: duplicates, (i, j) and (j, i) alike, are summed",
       "%%MatrixMarket matrix coordinate real symmetric\n2 2 5\n1 1 1\n1 1 0.5\n2 1 3\n1 2 4\n2 2 -1\n",
       "1.5 7\n7 -1\n"},
      {"general coordinate: duplicates summed per place before the symmetry check",
       "%%MatrixMarket matrix coordinate real general\n2 2 5\n1 2 1\n2 1 3\n1 1 2\n1 2 2\n2 2 5\n",
       "2 3\n3 5\n"},
      {"general array, column by column",
       "%%MatrixMarket matrix array real general\n3 3\n1\n2\n3\n2\n4\n5\n3\n5\n6\n",
       "1 2 3\n2 4 5\n3 5 6\n"},
      {"symmetric array, lower triangle column by column",
       "%%MatrixMarket matrix array real symmetric\n3 3\n1\n2\n3\n4\n5\n6\n",
       "1 2 3\n2 4 5\n3 5 6\n"},
      {"integer field; banner in any case; comments, blank lines, tabs and CRLF anywhere",
       "%%matrixmarket MATRIX Coordinate INTEGER Symmetric\r\n% a comment\r\n\r\n  2\t2 2 \r\n%x\n\n"
       "1 1 -12\r\n\t2 2 +7\r\n",
       "-12 0\n0 7\n"},
      {"last line without a line end; no entries at all",
       "%%MatrixMarket matrix coordinate real general\n2 2 0", "0 0\n0 0\n"},
      {"a lone -0 keeps its sign; -0 plus 0 is 0; tiny values round to zero",
       "%%MatrixMarket matrix coordinate real symmetric\n2 2 4\n1 1 -0\n2 2 -0\n2 2 0\n2 1 -1e-400\n",
       "-0 -0\n-0 0\n"},
      {"a UTF-8 byte-order mark before the banner",
       "\xEF\xBB\xBF%%MatrixMarket matrix array real symmetric\n2 2\n1\n2\n3\n", "1 2\n2 3\n"},
      {"n = 50, the largest accepted",
       "%%MatrixMarket matrix coordinate real symmetric\n50 50 1\n50 50 3\n", nullptr},
  };
  // Every case goes through all three readers via read_every_way, so each accepted file is also
  // checked fed byte by byte and from disk.
  for (const Accepted& c : cases) {
    std::string got = read_every_way(c.contents);
    if (c.matrix) {
      EXPECT_EQ(got, c.matrix) << c.what;
    } else {
      EXPECT_FALSE(got.starts_with("refused")) << c.what << ": " << got;
    }
  }
}

TEST(MatrixMarketReader, ByteOrderMarkIsSkippedOnlyWholeAndAtTheStart) {
  const std::string banner = "%%MatrixMarket matrix array real symmetric\n2 2\n1\n2\n3\n";
  for (const std::string& contents : {"\xEF\xBB" + banner, "\n\xEF\xBB\xBF" + banner, std::string("\xEF\xBB")}) {
    EXPECT_EQ(read_every_way(contents),
              "refused: test.mtx:1: not a Matrix Market file: the first line must be the %%MatrixMarket banner");
  }
  // A whole BOM and nothing after it counts as an empty file, not as a bad banner.
  EXPECT_EQ(read_every_way("\xEF\xBB\xBF"), "refused: test.mtx:1: empty file: expected the %%MatrixMarket banner");
}

// A general file's pair that differs most, relative to the largest magnitude
// of the matrix: refused, or averaged with --symmetrize within 1e-8 of it.
TEST(MatrixMarketReader, GeneralFilesSymmetricOnlyToRounding) {
  const std::string head = "%%MatrixMarket matrix coordinate real general\n";
  struct Case {
    const char* what;
    std::string contents;
    bool symmetrize;
    const char* result;
  };
  // With max|a| = 1, 0.500000009 against 0.5 differs by 9e-9, under the 1e-8 limit: refused with a
  // hint alone, averaged to 0.5000000045 with --symmetrize; 1.1e-8 is over the limit either way.
  // The overflow case shows the difference of 2 × 1.797e308 reported as 2 of max|a|, not as
  // infinity.
  const Case cases[] = {
      {"a difference within the limit, refused with a hint",
       head + "2 2 4\n1 1 1\n2 2 1\n1 2 0.5\n2 1 0.500000009\n", false,
       "refused: test.mtx:6: not symmetric: (1, 2) is 0.5 but (2, 1) is 0.500000009, the largest difference: "
       "9e-09 of max|a|; --symmetrize averages up to 1e-08 of max|a|"},
      {"... and averaged", head + "2 2 4\n1 1 1\n2 2 1\n1 2 0.5\n2 1 0.500000009\n", true,
       "1 0.50000000449999993\n0.50000000449999993 1\n"},
      {"beyond the limit, refused even so", head + "2 2 4\n1 1 1\n2 2 1\n2 1 0.500000011\n1 2 0.5\n", true,
       "refused: test.mtx:6: not symmetric: (1, 2) is 0.5 but (2, 1) is 0.500000011, the largest difference: "
       "1.1e-08 of max|a|; --symmetrize averages only up to 1e-08 of max|a|"},
      {"entries that should be zero differ relative to max|a|, not to each other",
       head + "2 2 4\n1 1 1\n2 2 1\n1 2 1e-20\n2 1 -1e-20\n", true, "1 0\n0 1\n"},
      {"the pair that differs most is named, not the first",
       head + "3 3 7\n1 1 1\n1 2 0.25\n2 1 0.2500000001\n2 3 4\n3 2 3\n1 3 1\n3 1 1\n", true,
       "refused: test.mtx:7: not symmetric: (2, 3) is 4 but (3, 2) is 3, the largest difference: 0.25 of max|a|; "
       "--symmetrize averages only up to 1e-08 of max|a|"},
      {"a difference too large for a double",
       head + "2 2 2\n1 2 1.7976931348623157e308\n2 1 -1.7976931348623157e308\n", false,
       "refused: test.mtx:4: not symmetric: (1, 2) is 1.7976931348623157e+308 but (2, 1) is "
       "-1.7976931348623157e+308, the largest difference: 2 of max|a|"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_every_way(c.contents, {c.symmetrize}), c.result) << c.what;
}

TEST(MatrixMarketReader, SymmetrizeTellsWhatItAveragedAndKeepsEqualPairsBitForBit) {
  // (1, 2) differs by two units in the last place, so its mean is exact;
  // (1, 3) is 0 against -0 and (2, 3) the smallest subnormal, both equal.
  ReadResult result = read_matrix_market(
      "%%MatrixMarket matrix coordinate real general\n3 3 9\n1 1 4\n2 2 4\n3 3 4\n"
      "1 2 1.0000000000000004\n2 1 1\n1 3 -0\n3 1 0\n2 3 5e-324\n3 2 5e-324\n",
      "k.mtx", {.symmetrize = true});
  ASSERT_TRUE(std::holds_alternative<MatrixFile>(result)) << describe(result);
  const MatrixFile& file = std::get<MatrixFile>(result);
  // 1.0000000000000004 is 1 + 2^-51, so the mean with 1 is exactly 1 + 2^-52, printed as
  // 1.0000000000000002.
  EXPECT_EQ(describe(result), "4 1.0000000000000002 -0\n1.0000000000000002 4 4.9406564584124654e-324\n"
                              "-0 4.9406564584124654e-324 4\n");
  // Averaging -0 with 0 would give +0, so a negative zero at (3, 1) shows that the equal pair was
  // kept as read rather than averaged.
  EXPECT_TRUE(std::signbit(file.matrix.at(2, 0)));
  ASSERT_TRUE(file.averaged.has_value());
  // Row and column are zero-based: this is the file's (1, 2), the only pair that differs.
  EXPECT_EQ(file.averaged->row, 0);
  EXPECT_EQ(file.averaged->column, 1);
  EXPECT_EQ(file.averaged->ratio, 0x1p-53);  // 2^-51 / 4

  // An exactly symmetric file has nothing averaged.
  result = read_matrix_market("%%MatrixMarket matrix array real general\n2 2\n1\n2\n2\n1\n", "k.mtx",
                              {.symmetrize = true});
  ASSERT_TRUE(std::holds_alternative<MatrixFile>(result)) << describe(result);
  EXPECT_FALSE(std::get<MatrixFile>(result).averaged.has_value());
}

TEST(MatrixMarketReader, SizeLineIsRememberedForMessagesAboutN) {
  ReadResult result = read_matrix_market("%%MatrixMarket matrix array real symmetric\n% n:\n\n2 2\n1\n0\n1\n", "m");
  ASSERT_TRUE(std::holds_alternative<MatrixFile>(result)) << describe(result);
  EXPECT_EQ(std::get<MatrixFile>(result).size_line, 4);
  EXPECT_EQ(std::get<MatrixFile>(result).matrix.n, 2);
}

TEST(MatrixMarketReader, StopsAtTheFirstFault) {
  // A second fault further on does not replace the first.
  ReadResult result = read_matrix_market(
      "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 x\n3 3 1\n", "k.mtx");
  ASSERT_TRUE(std::holds_alternative<Diagnostic>(result));
  EXPECT_EQ(std::get<Diagnostic>(result).text(), "k.mtx:3: value 'x' is not a number");
}

// A direction for lowmode-check: an n x 1 vector, array or coordinate, real
// or integer, general; the matrix rules hold but for its shape.
TEST(MatrixMarketReader, VectorsAreReadWhereAsked) {
  ReadOptions vector;
  vector.vector = true;
  const struct {
    const char* text;
    const char* expected;  // the entries, or the refusal
  } cases[] = {
      {"%%MatrixMarket matrix array real general\n3 1\n1\n-2.5\n0.1\n", "1 -2.5 0.10000000000000001"},
      {"%%MatrixMarket matrix coordinate integer general\n3 1 2\n3 1 7\n1 1 -1\n", "-1 0 7"},
      {"%%MatrixMarket matrix array real general\n3 2\n1\n2\n3\n4\n5\n6\n",
       "refused: r.mtx:2: the matrix is 3 by 2; it must be n \u00d7 1"},
      {"%%MatrixMarket matrix array real symmetric\n3 1\n1\n2\n3\n",
       "refused: r.mtx:2: a vector is 'general', not 'symmetric'"},
      {"%%MatrixMarket matrix coordinate real general\n3 1 1\n2 2 1\n",
       "refused: r.mtx:3: index (2, 2) is outside 1..3 by 1"},
      {"%%MatrixMarket matrix array real general\n3 1\n1\n2\n", "refused: r.mtx:4: end of file after 2 of the 3 values"},
  };
  for (const auto& c : cases) {
    const ReadResult result = read_matrix_market(c.text, "r.mtx", vector);
    std::string got;
    if (const auto* refused = std::get_if<Diagnostic>(&result)) {
      got = "refused: " + refused->text();
    } else {
      // For a vector the matrix's values hold just its n entries, printed here on one line.
      for (double v : std::get<MatrixFile>(result).matrix.values) {
        char text[40];
        std::snprintf(text, sizeof text, "%s%.17g", got.empty() ? "" : " ", v);
        got += text;
      }
    }
    EXPECT_EQ(got, c.expected) << c.text;
  }
  // Without the option, the same vector is a matrix that is not square.
  const ReadResult matrix = read_matrix_market(cases[0].text, "r.mtx");
  ASSERT_TRUE(std::holds_alternative<Diagnostic>(matrix));
  // message is the bare text, without the "r.mtx:2: " prefix that text() adds.
  EXPECT_EQ(std::get<Diagnostic>(matrix).message, "the matrix is 3 by 1; it must be square");
}

// The console output of lowmode shows too few digits to tell a last-bit
// difference, so the shipped Matrix Market pairs are checked value by value:
// they hold exactly the doubles that lowmode reads from the hand-written
// answer files.
TEST(MatrixMarketReader, ShippedExamplesHoldTheHandWrittenAnswersBitForBit) {
  // LOWMODE_TEST_DATA is given at build time; the examples directory sits beside it.
  const std::string examples = std::string(LOWMODE_TEST_DATA) + "/../examples/";
  for (const char* name : {"spring-chain", "shear-building", "steel-bar-24"}) {
    std::ifstream file(examples + name + ".txt", std::ios::binary);
    ASSERT_TRUE(file) << name;
    const std::string answers{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The answer file begins with a report token and n, then the upper triangle of M row by row,
    // then that of K, which is the order the loops below read.
    InputReader in(answers);
    std::string report;
    int n = 0;
    ASSERT_TRUE(in.read_token(report) && in.read_int(n)) << name;

    ReadResult stiffness = read_matrix_market_file(examples + name + "-K.mtx");
    // Without a mass file, M is the identity.
    const std::string mass_file = examples + name + "-M.mtx";
    ReadResult mass = std::filesystem::exists(mass_file) ? read_matrix_market_file(mass_file)
                                                         : MatrixFile{SymmetricMatrix::identity(n), 0, std::nullopt};
    ASSERT_TRUE(std::holds_alternative<MatrixFile>(stiffness)) << describe(stiffness);
    ASSERT_TRUE(std::holds_alternative<MatrixFile>(mass)) << describe(mass);
    int index = 0;
    // Mass first, then stiffness, to match the order of the answer file.
    for (const ReadResult* result : {&mass, &stiffness}) {
      const SymmetricMatrix& a = std::get<MatrixFile>(*result).matrix;
      ASSERT_EQ(a.n, n) << name;
      for (int i = 0; i < n; ++i) {
        // Starting at j = i reads only the upper triangle, since the answer file holds each
        // symmetric pair once.
        for (int j = i; j < n; ++j) {
          double typed = 0.0;
          ASSERT_TRUE(in.read_double(typed)) << name;
          // Comparing bit patterns catches a last-bit or zero-sign difference that == on doubles
          // would hide for -0 against 0.
          EXPECT_EQ(std::bit_cast<std::uint64_t>(a.at(i, j)), std::bit_cast<std::uint64_t>(typed))
              << name << (index == 0 ? " M " : " K ") << i + 1 << " " << j + 1;
        }
      }
      // index only labels the message as M or K.
      ++index;
    }
  }
}

}  // namespace
}  // namespace lowmode::answers
