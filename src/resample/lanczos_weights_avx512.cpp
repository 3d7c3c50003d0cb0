// The Lanczos weights eight lanes at a time (compiled with -mavx512f,
// called only when the vector unit chosen is AVX-512). Like the vector
// math's kernels, this file includes no header with inline functions, so
// that no code built for AVX-512 can stand in for the baseline's copy of
// one.
#ifdef OMNIREMAP_HAVE_SLEEF
#define LANZ_LANES 8
#define LANZ_NAME lanczos_lanes_avx512
#include "lanczos_lanes.inc"
#else
// Without the vector library no unit beyond the baseline is chosen.
namespace omniremap::filter_detail {
int lanczos_lanes_avx512(const double*, double*, int) { return 0; }
}  // namespace omniremap::filter_detail
#endif
