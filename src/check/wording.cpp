/*
 * Words the numbers and modes of the checks: ordinals, reference values at 8 significant digits,
 * listed values at 5 as a listing shows them, and mode numbers counted from 1.
 */
#include "check/wording.h"

#include <cmath>

#include "front/report.h"
#include "platform/format.h"

namespace lowmode::check {

std::string ordinal(int k) {
  const char* suffix = "th";
  // Endings 11 to 13 of each hundred take "th": 112 gives "112th", while 22 gives "22nd".
  if (k % 100 < 11 || k % 100 > 13) {
    if (k % 10 == 1) suffix = "st";
    if (k % 10 == 2) suffix = "nd";
    if (k % 10 == 3) suffix = "rd";
  }
  return format<"%d%s">(k, suffix);
}

std::string exact_text(double value) {
  if (std::isinf(value)) return value > 0 ? "beyond the largest double" : "below minus the largest double";
  return format<"%.8g">(value);
}

std::string listed_text(double value) {
  if (std::isinf(value)) return value > 0 ? "beyond the largest double" : "below minus the largest double";
  return format<"%.5g">(value);
}

std::string modes_text(const Range& r) {
  if (r.size() == 1) return format<"mode %d">(r.lo + 1);
  return format<"modes %d-%d">(r.lo + 1, r.hi + 1);
}

std::string lambda_fn_text(double lambda) {
  std::string text = "lambda " + listed_text(lambda);
  // fn comes from sqrt(lambda), so it is left out for a negative or infinite lambda.
  if (lambda >= 0.0 && std::isfinite(lambda)) text += ", fn " + listed_text(eigenvalue_block(lambda).fn) + " Hz";
  return text;
}

}  // namespace lowmode::check
