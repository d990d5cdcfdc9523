// The answer file lowmode reads: its dialogue's answers, in its order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "answers/matrix_market.h"

namespace lowmode::answers {

// True when `name` can be typed as lowmode's report file name: one token,
// so not empty and free of white space.
bool is_report_token(std::string_view name);

// The whole answer file, returned as text so that nothing is written before
// the conversion has succeeded: the report name, n, the upper triangle of M
// row by row (one matrix row per line), the same for K, then "1", or "2" and
// sigma when `shift` is given. Every number is the shortest text that reads
// back as the identical double.
//
// Expects M and K of the same n and a name that is_report_token accepts.
std::string answer_file_text(std::string_view report_name, const SymmetricMatrix& mass,
                             const SymmetricMatrix& stiffness, std::optional<double> shift);

}  // namespace lowmode::answers
