// The vector loops for AVX2 with FMA.
#include <sleef.h>

#include "vecmath_kernels.hpp"

namespace rt::vec {

RT_VECMATH_KERNELS(kAvx2, __m256d, 4, avx2, _mm256_loadu_pd, _mm256_storeu_pd)

}  // namespace rt::vec
