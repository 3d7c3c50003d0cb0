// The avx512 kernels (8 lanes; compiled with -mavx512f). Nothing here
// may be inlined into code that runs before the processor is checked, so
// this file includes no header with inline functions of its own.
#include "vector_math_isa.h"

#ifdef OMNIREMAP_HAVE_SLEEF
#include <immintrin.h>
#include <sleef.h>

#define VM_ISA avx512
#define VM_WIDTH 8
#define VM_LOAD _mm512_loadu_pd
#define VM_STORE _mm512_storeu_pd
#define VM_FN(f) Sleef_cinz_##f##d8_u10avx512fnofma
#define VM_FN2 Sleef___m512d_2
// NaN lanes (unordered with themselves) become the canonical quiet NaN.
static inline __m512d vm_canon(__m512d v)
{
    const __m512d nan = _mm512_castsi512_pd(_mm512_set1_epi64(0x7ff8000000000000LL));
    return _mm512_mask_mov_pd(v, _mm512_cmp_pd_mask(v, v, _CMP_UNORD_Q), nan);
}
#define VM_CANON(v) vm_canon(v)
#include "vector_math_lanes.inc"
#endif
