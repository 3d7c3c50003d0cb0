// The sse4 kernels (2 lanes; compiled with -msse4.1). Nothing here
// may be inlined into code that runs before the processor is checked, so
// this file includes no header with inline functions of its own.
#include "vector_math_isa.h"

#ifdef OMNIREMAP_HAVE_SLEEF
#include <immintrin.h>
#include <sleef.h>

#define VM_ISA sse4
#define VM_WIDTH 2
#define VM_LOAD _mm_loadu_pd
#define VM_STORE _mm_storeu_pd
#define VM_FN(f) Sleef_cinz_##f##d2_u10sse4
#define VM_FN2 Sleef___m128d_2
// NaN lanes (unordered with themselves) become the canonical quiet NaN.
static inline __m128d vm_canon(__m128d v)
{
    const __m128d nan = _mm_castsi128_pd(_mm_set1_epi64x(0x7ff8000000000000LL));
    return _mm_blendv_pd(v, nan, _mm_cmpunord_pd(v, v));
}
#define VM_CANON(v) vm_canon(v)
#include "vector_math_lanes.inc"
#endif
