// The vector loops for SSE2, which every x86-64 machine has.
#include <sleef.h>

#include "vecmath_kernels.hpp"

namespace rt::vec {

namespace {
struct Isa {
  using V = __m128d;
  static constexpr size_t W = 2;
  static V load(const double* p) { return _mm_loadu_pd(p); }
  static void store(double* p, V v) { _mm_storeu_pd(p, v); }
  static V sin(V v) { return Sleef_sind2_u10sse2(v); }
  static V cos(V v) { return Sleef_cosd2_u10sse2(v); }
  static V exp(V v) { return Sleef_expd2_u10sse2(v); }
  static void sincos(V v, V& s, V& c) {
    const auto r = Sleef_sincosd2_u10sse2(v);
    s = r.x;
    c = r.y;
  }
};
}  // namespace

const Kernels kSse2 = Loops<Isa>::table();

}  // namespace rt::vec
