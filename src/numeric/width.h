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

#if defined(__GLIBC__) && __has_include(<sys/platform/x86.h>)
// The header is written for C and spells bool as _Bool, which GCC takes in
// C++ and Clang does not.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define LOWMODE_CPU_FEATURES_FROM_GLIBC 1
#endif

namespace lowmode::lanes {

enum class Width { two, four };

// The widest the processor runs.
inline Width widest() {
  static const Width found = [] {
#if defined(LOWMODE_CPU_FEATURES_FROM_GLIBC)
    // glibc asked the processor when the program started. Asking it again
    // is slow in a virtual machine, where each CPUID instruction traps to
    // the host (8 µs on the development machine), and the compiler's own
    // check asks it several times when the program starts.
    return CPU_FEATURE_ACTIVE(AVX2) ? Width::four : Width::two;
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? Width::four : Width::two;
#endif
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
