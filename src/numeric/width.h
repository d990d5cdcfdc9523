// How wide the lane-independent kernels run: two lanes (SSE2, which every
// x86-64 processor has) or four (AVX2, when the processor has it). The width
// is found once, when a kernel first asks. Each lane computes exactly what
// the scalar code computes on its entry, so the width changes the time a
// kernel takes and never a bit of what it returns.
//
// The four-lane kernels are compiled for AVX2 alone through the target
// attribute, beside the two-lane ones, so a build for baseline x86-64 still
// runs everywhere. They never use AVX-512.
#pragma once

namespace lowmode::lanes {

enum class Width { two, four };

// The widest the processor runs.
inline Width widest() {
  static const Width found = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? Width::four : Width::two;
  }();
  return found;
}

namespace detail {
inline Width& chosen() {
  static Width width = widest();
  return width;
}
}  // namespace detail

// The width the kernels use: widest(), unless use_width chose otherwise.
inline Width width() { return detail::chosen(); }

// Makes the kernels run `wanted` wide from now on, or as wide as the
// processor allows when that is narrower; returns the width now in use. For
// tests and benchmarks that compare the widths.
inline Width use_width(Width wanted) {
  detail::chosen() = wanted == Width::four ? widest() : Width::two;
  return width();
}

}  // namespace lowmode::lanes
