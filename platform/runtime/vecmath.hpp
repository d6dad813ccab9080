// Element-wise mathematics over runs of doubles on the machine's widest
// vectors: each value within 1 ulp of the correctly rounded one. The output
// may be the input itself.
#pragma once

#include <cstddef>

#include "array.hpp"

namespace rt::vec {

// Real arrays from this many elements take these functions in sin, cos and exp.
constexpr size_t kVectorFrom = 256;

// -1, 0 or 1 as x is negative, zero or positive; NaN stays NaN.
inline double sign(double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : x == 0 ? 0.0 : x; }

RT_API void sin(const double* x, double* y, size_t n);
RT_API void cos(const double* x, double* y, size_t n);
RT_API void exp(const double* x, double* y, size_t n);
RT_API void sincos(const double* x, double* s, double* c, size_t n);

}  // namespace rt::vec
