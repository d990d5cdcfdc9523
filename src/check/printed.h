// When two printed numbers agree: the rule lowmode-check judges a listing by.
#pragma once

#include <string_view>

namespace lowmode::check {

// Whether two texts of the same conversion of lowmode's formatter agree:
// they are the same text, or they differ by one unit in the last
// significant digit that the conversion prints, counted on the one of
// smaller magnitude. `digits` is the conversion's number of significant
// digits: P for %W.Pg (which drops trailing zeros, so "1" stands for
// 1.0000 at P = 5), P + 1 for %W.Pe. Texts of infinities and NaNs ("1.#INF",
// "-1.#IND") agree only with the same text.
bool agree_in_print(std::string_view a, std::string_view b, int digits);

}  // namespace lowmode::check
