// The Lanczos weights four lanes at a time (compiled with -mavx, called
// only when the processor has AVX). Like the vector math's kernels, this
// file includes no header with inline functions, so that no code built for
// AVX can stand in for the baseline's copy of one.
#ifdef OMNIREMAP_HAVE_SLEEF
#define LANZ_LANES 4
#define LANZ_NAME lanczos_lanes_avx
#include "lanczos_lanes.inc"
#else
// Without the vector library no unit beyond the baseline is chosen.
namespace omniremap::filter_detail {
int lanczos_lanes_avx(const double*, double*, int) { return 0; }
}  // namespace omniremap::filter_detail
#endif
