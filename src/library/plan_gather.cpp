// Which gather a plan's rows take: the four-lane one when the processor has
// AVX2 and the vector unit chosen for the program (OMNIREMAP_ISA caps it)
// is AVX or wider, the plain one otherwise. Both give the same bits.
#include "plan_gather.h"

#include "../base/vector_math.h"
#include "../resample/transform.h"

namespace omniremap::plan_detail {

static_assert(kGatherXIn == SampleRecord::kXIn && kGatherYIn == SampleRecord::kYIn &&
              kGatherFaceMask == SampleRecord::kFaceMask && kGatherNotCovered == SampleRecord::kNotCovered &&
              kGatherSkipped == SampleRecord::kSkipped);

bool vector_gather_chosen()
{
    static const bool chosen = [] {
        __builtin_cpu_init();
        return vector_isa_active() >= VectorIsa::avx && __builtin_cpu_supports("avx2");
    }();
    return chosen;
}

}  // namespace omniremap::plan_detail
