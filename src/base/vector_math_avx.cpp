// The avx kernels (4 lanes; compiled with -mavx). Nothing here
// may be inlined into code that runs before the processor is checked, so
// this file includes no header with inline functions of its own.
#include "vector_math_isa.h"

#ifdef OMNIREMAP_HAVE_SLEEF
#include <immintrin.h>
#include <sleef.h>

#define VM_ISA avx
#define VM_WIDTH 4
#define VM_LOAD _mm256_loadu_pd
#define VM_STORE _mm256_storeu_pd
#define VM_FN(f) Sleef_cinz_##f##d4_u10avx
#define VM_FN2 Sleef___m256d_2
// NaN lanes (unordered with themselves) become the canonical quiet NaN.
static inline __m256d vm_canon(__m256d v)
{
    const __m256d nan = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7ff8000000000000LL));
    return _mm256_blendv_pd(v, nan, _mm256_cmp_pd(v, v, _CMP_UNORD_Q));
}
#define VM_CANON(v) vm_canon(v)
#include "vector_math_lanes.inc"
#endif
