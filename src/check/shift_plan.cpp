#include "check/shift_plan.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <vector>

#include "check/agreement.h"
#include "check/wording.h"
#include "platform/format.h"
#include "platform/input_reader.h"

namespace lowmode::check {
namespace {

// Points between the mode and its nearest neighbour, as shares of the
// distance, from which shifts are rounded besides the eigenvalue itself.
constexpr double SHIFT_FRACTIONS[] = {0.1, 0.05, 0.2, 0.02};

// The most significant digits a planned shift is given.
constexpr int MAX_DIGITS = 17;

// `value` rounded to `digits` significant digits, as the shortest text that
// reads back as that rounded value: "12000", not "1.2e+04".
std::string rounded_text(double value, int digits) {
  char scientific[40];
  std::snprintf(scientific, sizeof scientific, "%.*e", digits - 1, value);
  const double rounded = std::strtod(scientific, nullptr);
  // Plain decimals where they stay short ("900000", "0.0025"), an exponent
  // beyond.
  const double magnitude = std::fabs(rounded);
  const bool plain = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e15);
  char shortest[400];
  const auto result = plain ? std::to_chars(shortest, shortest + sizeof shortest, rounded, std::chars_format::fixed)
                            : std::to_chars(shortest, shortest + sizeof shortest, rounded);
  return std::string(shortest, result.ptr);
}

}  // namespace

std::optional<PlannedShift> plan_shift(ExactReference& reference, const Problem& problem, const Range& r) {
  const Mode* mode = reference.mode(r.lo);
  if (!mode || !std::isfinite(mode->value)) return std::nullopt;
  const double lambda = mode->value;
  // The nearest other eigenvalues below and above: a shift must lie nearer
  // the mode than either, or the passes find that one instead.
  double below = -INFINITY, above = INFINITY;
  if (r.lo > 0) below = reference.value(r.lo - 1);
  if (r.hi + 1 < reference.finite()) above = reference.value(r.hi + 1);
  double distance = std::min(lambda - below, above - lambda);
  if (!std::isfinite(distance)) distance = std::max(std::fabs(lambda), 1.0);

  std::vector<std::string> tried;
  for (int digits = 1; digits <= MAX_DIGITS; ++digits) {
    std::vector<double> aims = {lambda};
    for (double fraction : SHIFT_FRACTIONS) aims.push_back(lambda - fraction * distance);
    for (double aim : aims) {
      const std::string text = rounded_text(aim, digits);
      if (std::find(tried.begin(), tried.end(), text) != tried.end()) continue;
      tried.push_back(text);
      double sigma = 0.0;
      InputReader reader(text);
      if (!reader.read_double(sigma) || !std::isfinite(sigma)) continue;
      if (!(std::fabs(sigma - lambda) < 0.5 * (lambda - below) && std::fabs(sigma - lambda) < 0.5 * (above - lambda))) {
        continue;
      }
      Listing listing = solve_with_shift(problem, sigma);
      if (lists_converged(reference, r, listing)) return PlannedShift{text, sigma, listing};
    }
  }
  return std::nullopt;
}

std::string shift_advice(const PlannedShift& shift) {
  return "answer the shift question with 2, then " + shift.text + " (tried: lowmode then lists lambda " +
         listed_text(shift.tried.lambda) + ", converged)";
}

EntryRange shifted_entries(const ScaledPencil& p, double sigma) {
  EntryRange r;
  for (std::size_t k = 0; k < p.K().size(); ++k) {
    const double e = std::fabs(p.K()[k] - sigma * p.M()[k]);
    r.largest = std::max(r.largest, e);
    if (e > 0.0 && (r.smallest == 0.0 || e < r.smallest)) r.smallest = e;
  }
  return r;
}

std::string thresholds_text(const EntryRange& entries) {
  return format<
      "the entries of K - sigma M reach from %.3g down to %.3g, while the elimination stops at a pivot "
      "under 1e-20 and takes an entry it leaves under 1e-10 as zero, whatever the scale of K">(entries.largest,
                                                                                               entries.smallest);
}

std::optional<std::string> verified_rescaling(ExactReference& reference, const Problem& problem, const Range& r,
                                              const EntryRange& entries) {
  for (double entry : {entries.smallest, entries.largest}) {
    if (!(entry > 0.0) || entry >= 1.0) continue;
    const double factor = std::pow(10.0, std::ceil(-std::log10(entry)));
    if (!std::isfinite(factor * entries.largest) || factor * entries.largest > 1e200) continue;
    Listing tried = solve_rescaled(problem, factor);
    // The listing is mass-normalised in the new units: back in the old ones
    // its mode shape is sqrt(factor) times as large.
    const double back = std::sqrt(factor);
    for (int i = 0; i < reference.n(); ++i) tried.x[i] = tried.x[i] * back;
    if (lists_converged(reference, r, tried)) {
      return format<"multiply every entry of K and M by %g, a change of units that keeps lambda">(factor) +
             " (tried: lowmode then lists lambda " + listed_text(tried.lambda) +
             format<", converged); the mode shape it lists is mass-normalised in the new units: multiply it by "
                    "%.6g (the square root of %g) to return to the old ones">(back, factor);
    }
  }
  return std::nullopt;
}

}  // namespace lowmode::check
