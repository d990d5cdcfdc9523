// How lowmode-check words numbers and modes in its checks and verdicts.
#pragma once

#include <string>

#include "check/exact_reference.h"

namespace lowmode::check {

// "1st", "2nd", "3rd", "4th", ... "11th", "21st".
std::string ordinal(int k);

// A reference value, with more digits than a listing has; a value beyond the
// range of double says so.
std::string exact_text(double value);

// A value with the digits a listing shows.
std::string listed_text(double value);

// "mode 3" or, for a repeated eigenvalue, "modes 2-3" (numbered from 1).
std::string modes_text(const Range& r);

// "lambda 229.09, fn 2.4089 Hz": an eigenvalue and its natural frequency
// with a listing's digits (fn only where lambda is not negative).
std::string lambda_fn_text(double lambda);

}  // namespace lowmode::check
