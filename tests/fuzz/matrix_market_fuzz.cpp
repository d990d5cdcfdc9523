// Fuzzes the Matrix Market reader of lowmode-answers over arbitrary bytes.
//
// Input layout: the first byte picks the options (bit 0: symmetrize) and the
// length of the pieces the file is fed in (the other bits, plus one: 1 to
// 128 bytes); the rest is the file.
//
// The file is read whole and in pieces, which must agree exactly. Then:
//  - an accepted file gives a symmetric matrix with MIN_N <= n <= MAX_N and
//    finite values. Its answer file (the matrix as both M and K, and its
//    last value as the shift) read through lowmode's own reader gives back
//    the report name, n, every value and the shift, bit for bit, and nothing
//    more. A file accepted without symmetrizing is accepted the same with it;
//    one that was averaged differed by at most SYMMETRIZE_LIMIT;
//  - a refused file gives "FILE:LINE: message" with LINE between 1 and the
//    file's line count plus one, and a message of one short line without
//    control bytes, whatever the file held.
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "answers/answer_file.h"
#include "answers/matrix_market.h"
#include "common/constants.h"
#include "fuzz_check.h"
#include "platform/input_reader.h"

namespace {

using namespace lowmode::answers;

constexpr std::string_view FILE_NAME = "fuzz.mtx";
constexpr std::string_view REPORT_NAME = "fuzz-report.txt";

std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// Same matrix bit for bit and same details, or the same refusal.
bool same(const ReadResult& a, const ReadResult& b) {
  if (a.index() != b.index()) return false;
  if (const auto* refused = std::get_if<Diagnostic>(&a)) return refused->text() == std::get<Diagnostic>(b).text();
  const MatrixFile& x = std::get<MatrixFile>(a);
  const MatrixFile& y = std::get<MatrixFile>(b);
  if (x.matrix.n != y.matrix.n || x.size_line != y.size_line || x.averaged.has_value() != y.averaged.has_value()) {
    return false;
  }
  if (x.averaged && (x.averaged->row != y.averaged->row || x.averaged->column != y.averaged->column ||
                     bits(x.averaged->ratio) != bits(y.averaged->ratio))) {
    return false;
  }
  for (std::size_t i = 0; i < x.matrix.values.size(); ++i) {
    if (bits(x.matrix.values[i]) != bits(y.matrix.values[i])) return false;
  }
  return true;
}

ReadResult read_in_pieces(std::string_view text, std::size_t length, ReadOptions options) {
  MatrixMarketReader reader(FILE_NAME, options);
  for (std::size_t at = 0; at < text.size(); at += length) {
    if (!reader.feed(text.substr(at, length))) break;
  }
  return reader.finish();
}

void check_accepted(const MatrixFile& file) {
  const SymmetricMatrix& a = file.matrix;
  FUZZ_CHECK(a.n >= lowmode::MIN_N && a.n <= lowmode::MAX_N);
  FUZZ_CHECK(a.values.size() == static_cast<std::size_t>(a.n * a.n));
  for (int i = 0; i < a.n; ++i) {
    for (int j = 0; j < a.n; ++j) {
      FUZZ_CHECK(std::isfinite(a.at(i, j)) && bits(a.at(i, j)) == bits(a.at(j, i)));
    }
  }
  if (file.averaged) FUZZ_CHECK(file.averaged->ratio > 0 && file.averaged->ratio <= SYMMETRIZE_LIMIT);

  const double shift = a.at(a.n - 1, a.n - 1);
  lowmode::InputReader in(answer_file_text(REPORT_NAME, a, a, shift));
  std::string report;
  int n = 0, choice = 0;
  FUZZ_CHECK(in.read_token(report) && report == REPORT_NAME);
  FUZZ_CHECK(in.read_int(n) && n == a.n);
  for (int matrix = 0; matrix < 2; ++matrix) {
    for (int i = 0; i < n; ++i) {
      for (int j = i; j < n; ++j) {
        double value = 0.0;
        FUZZ_CHECK(in.read_double(value) && bits(value) == bits(a.at(i, j)));
      }
    }
  }
  double sigma = 0.0;
  FUZZ_CHECK(in.read_int(choice) && choice == 2);
  FUZZ_CHECK(in.read_double(sigma) && bits(sigma) == bits(shift));
  FUZZ_CHECK(!in.read_token(report));
}

void check_refused(const Diagnostic& refused, std::string_view text) {
  long lines = 1;
  for (char c : text) lines += c == '\n';
  const std::string message = refused.text();
  FUZZ_CHECK(message.starts_with(std::string(FILE_NAME) + ":"));
  std::size_t at = FILE_NAME.size() + 1;
  long line = 0;
  for (; at < message.size() && message[at] >= '0' && message[at] <= '9' && line <= lines + 1; ++at) {
    line = line * 10 + (message[at] - '0');
  }
  FUZZ_CHECK(line >= 1 && line <= lines + 1);
  FUZZ_CHECK(message.compare(at, 2, ": ") == 0 && message.size() > at + 2 && message.size() < 512);
  for (char c : message) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ReadOptions options{.symmetrize = (data[0] & 1) != 0};
  const std::size_t piece = (data[0] >> 1) + 1u;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const ReadResult whole = read_matrix_market(text, FILE_NAME, options);
  FUZZ_CHECK(same(whole, read_in_pieces(text, piece, options)));
  if (const auto* refused = std::get_if<Diagnostic>(&whole)) {
    check_refused(*refused, text);
    return 0;
  }
  check_accepted(std::get<MatrixFile>(whole));
  if (!options.symmetrize) {
    FUZZ_CHECK(same(whole, read_matrix_market(text, FILE_NAME, {.symmetrize = true})));
  }
  return 0;
}
