// Sums and dot products in about twice the working precision, from
// error-free transformations: TwoSum (Knuth) and TwoProduct (Dekker's
// splitting, which needs no fused multiply-add: on a processor without one
// the library's fma is a slow software routine, and with one it is still a
// call here), accumulated as in the compensated dot product Dot2 of Ogita,
// Rump and Oishi ("Accurate sum and dot product", 2005). The result is as
// accurate as if computed in twice the precision and then rounded, so a sum
// that cancels to a small value keeps its digits.
#pragma once

#include <cmath>

namespace lowmode::check {

class Accumulator {
 public:
  // Adds a * b: its rounded product to the running sum, and the rounding
  // errors of the product and of the sum to the correction.
  void add_product(double a, double b) {
    const double product = a * b;
    add(product);
    correction_ += product_error(a, b, product);
  }
  void add(double a) {
    const double sum = sum_ + a;
    const double taken = sum - sum_;
    correction_ += (sum_ - (sum - taken)) + (a - taken);
    sum_ = sum;
  }
  double value() const { return sum_ + correction_; }
  // The sum as an unevaluated pair high + low, high its rounded value.
  void split(double& high, double& low) const {
    high = sum_ + correction_;
    low = correction_ - (high - sum_);
  }

  // The rounding error of product = a * b, exactly: a and b split into
  // halves of 26 bits, whose products are exact. Beyond 2^995 the split
  // itself could overflow, and the fused multiply-add takes over.
  static double product_error(double a, double b, double product) {
    constexpr double LIMIT = 0x1p995;
    if (!(std::fabs(a) < LIMIT && std::fabs(b) < LIMIT && std::fabs(product) < LIMIT)) {
      return std::fma(a, b, -product);
    }
    const auto split = [](double x, double& high, double& low) {
      const double c = 134217729.0 * x;  // 2^27 + 1
      high = c - (c - x);
      low = x - high;
    };
    double a_high, a_low, b_high, b_low;
    split(a, a_high, a_low);
    split(b, b_high, b_low);
    return a_low * b_low - (((product - a_high * b_high) - a_low * b_high) - a_high * b_low);
  }

 private:
  double sum_ = 0.0;
  double correction_ = 0.0;
};

}  // namespace lowmode::check
