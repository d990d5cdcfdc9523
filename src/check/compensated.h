// Sums and dot products in about twice the working precision, from
// error-free transformations: TwoSum (Knuth) and TwoProduct by a fused
// multiply-add, accumulated as in the compensated dot product Dot2 of Ogita,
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
    const double product_error = std::fma(a, b, -product);
    add(product);
    correction_ += product_error;
  }
  void add(double a) {
    const double sum = sum_ + a;
    const double taken = sum - sum_;
    correction_ += (sum_ - (sum - taken)) + (a - taken);
    sum_ = sum;
  }
  double value() const { return sum_ + correction_; }

 private:
  double sum_ = 0.0;
  double correction_ = 0.0;
};

}  // namespace lowmode::check
