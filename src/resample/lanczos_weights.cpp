// The Lanczos weights of a batch, on the vector unit the vector math uses:
// eight lanes with AVX-512 (lanczos_weights_avx512.cpp), four with AVX
// (lanczos_weights_avx.cpp), two with SSE2, one at a
// time on the baseline. Every width gives lanczos_weights' bits.
#include "filter_kernels.h"
#include "../base/vector_math.h"

#define LANZ_LANES 2
#define LANZ_NAME lanczos_lanes_sse2
#include "lanczos_lanes.inc"

namespace omniremap::filter_detail {

int lanczos_lanes_avx(const double* f, double* w, int n);
int lanczos_lanes_avx512(const double* f, double* w, int n);

void lanczos_weights_batch(const double* f, double* w, int n)
{
    static const VectorIsa isa = vector_isa_active();
    int done = 0;
    if (isa >= VectorIsa::avx512) done = lanczos_lanes_avx512(f, w, n);
    else if (isa >= VectorIsa::avx) done = lanczos_lanes_avx(f, w, n);
    else if (isa >= VectorIsa::sse2) done = lanczos_lanes_sse2(f, w, n);
    for (int i = done; i < n; ++i) lanczos_weights(f[i], w + i, n);
}

}  // namespace omniremap::filter_detail
