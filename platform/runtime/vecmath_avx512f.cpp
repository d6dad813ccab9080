// The vector loops for AVX-512F.
#include <sleef.h>

#include "vecmath_kernels.hpp"

namespace rt::vec {

RT_VECMATH_KERNELS(kAvx512, __m512d, 8, avx512f, _mm512_loadu_pd, _mm512_storeu_pd)

}  // namespace rt::vec
