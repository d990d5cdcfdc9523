/*
 * Builds lowmode's answer file as one string: the report name, n, the upper triangles of mass and
 * then stiffness, and the shift answer "1", or "2" followed by sigma.
 */
#include "answers/answer_file.h"

#include <algorithm>

#include "answers/real_text.h"
#include "platform/decimal.h"

namespace lowmode::answers {
namespace {

// Row i holds columns i through n-1, so n = 3 gives lines of 3, 2 and 1 numbers.
void append_upper_triangle(std::string& out, const SymmetricMatrix& a) {
  for (int i = 0; i < a.n; ++i) {
    for (int j = i; j < a.n; ++j) {
      if (j > i) out += ' ';
      out += format_real(a.at(i, j));
    }
    out += '\n';
  }
}

}  // namespace

bool is_report_token(std::string_view name) {
  return !name.empty() &&
         std::none_of(name.begin(), name.end(), [](char c) { return is_answer_space(static_cast<unsigned char>(c)); });
}

std::string answer_file_text(std::string_view report_name, const SymmetricMatrix& mass,
                             const SymmetricMatrix& stiffness, std::optional<double> shift) {
  std::string out(report_name);
  out += '\n';
  // n comes from the mass matrix alone, so stiffness must have the same n.
  out += std::to_string(mass.n);
  out += '\n';
  append_upper_triangle(out, mass);
  append_upper_triangle(out, stiffness);
  if (shift) {
    out += "2\n";
    out += format_real(*shift);
    out += '\n';
  } else {
    out += "1\n";
  }
  return out;
}

}  // namespace lowmode::answers
