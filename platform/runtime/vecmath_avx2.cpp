// The vector loops for AVX2 with FMA.
#include <sleef.h>

#include "vecmath_kernels.hpp"

namespace rt::vec {

namespace {
struct Isa {
  using V = __m256d;
  static constexpr size_t W = 4;
  static V load(const double* p) { return _mm256_loadu_pd(p); }
  static void store(double* p, V v) { _mm256_storeu_pd(p, v); }
  static V sin(V v) { return Sleef_sind4_u10avx2(v); }
  static V cos(V v) { return Sleef_cosd4_u10avx2(v); }
  static V exp(V v) { return Sleef_expd4_u10avx2(v); }
  static void sincos(V v, V& s, V& c) {
    const auto r = Sleef_sincosd4_u10avx2(v);
    s = r.x;
    c = r.y;
  }
};
}  // namespace

const Kernels kAvx2 = Loops<Isa>::table();

}  // namespace rt::vec
