// The vector loops for SSE2, which every x86-64 machine has.
#include <sleef.h>

#include "vecmath_kernels.hpp"

namespace rt::vec {

RT_VECMATH_KERNELS(kSse2, __m128d, 2, sse2, _mm_loadu_pd, _mm_storeu_pd)

}  // namespace rt::vec
