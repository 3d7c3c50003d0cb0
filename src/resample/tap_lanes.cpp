// Whether the filtered paths sum their taps four sub-samples at a time: the
// same choice as the plan's gather, so that OMNIREMAP_ISA=baseline keeps
// every sum on one lane.
#include "tap_lanes.h"

#include "../base/vector_math.h"

namespace omniremap::filter_detail {

bool tap_lanes_chosen()
{
    static const bool chosen = [] {
        __builtin_cpu_init();
        return vector_isa_active() >= VectorIsa::avx && __builtin_cpu_supports("avx2");
    }();
    return chosen;
}

}  // namespace omniremap::filter_detail

namespace omniremap::filter_detail {

bool tap_lanes_wide_chosen()
{
    static const bool chosen = tap_lanes_chosen() && vector_isa_active() >= VectorIsa::avx512;
    return chosen;
}

}  // namespace omniremap::filter_detail
