// The vector loops for AVX-512F.
#include <sleef.h>

#include "vecmath_kernels.hpp"

namespace rt::vec {

namespace {
struct Isa {
  using V = __m512d;
  static constexpr size_t W = 8;
  static V load(const double* p) { return _mm512_loadu_pd(p); }
  static void store(double* p, V v) { _mm512_storeu_pd(p, v); }
  static V sin(V v) { return Sleef_sind8_u10avx512f(v); }
  static V cos(V v) { return Sleef_cosd8_u10avx512f(v); }
  static V exp(V v) { return Sleef_expd8_u10avx512f(v); }
  static void sincos(V v, V& s, V& c) {
    const auto r = Sleef_sincosd8_u10avx512f(v);
    s = r.x;
    c = r.y;
  }
};
}  // namespace

const Kernels kAvx512 = Loops<Isa>::table();

}  // namespace rt::vec
