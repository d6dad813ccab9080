// Element-wise mathematics on the widest vectors the machine has (SLEEF's
// 1.0-ulp functions), chosen once.
#include "vecmath.hpp"

#include "vecmath_kernels.hpp"

namespace rt::vec {

namespace {

const Kernels& best() {
  static const Kernels& k = __builtin_cpu_supports("avx512f")                                   ? kAvx512
                            : __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? kAvx2
                                                                                                : kSse2;
  return k;
}

}  // namespace

void sin(const double* x, double* y, size_t n) { best().sin(x, y, n); }
void cos(const double* x, double* y, size_t n) { best().cos(x, y, n); }
void exp(const double* x, double* y, size_t n) { best().exp(x, y, n); }
void sincos(const double* x, double* s, double* c, size_t n) { best().sincos(x, s, c, n); }

}  // namespace rt::vec
