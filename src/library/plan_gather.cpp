// Which gather a plan's rows take: the eight-lane one when the processor has
// AVX-512F and the vector unit chosen for the program (OMNIREMAP_ISA caps
// it) is AVX-512, the four-lane one when it has AVX2 and the unit is AVX or
// wider, the plain one otherwise. All give the same bits.
#include "plan_gather.h"

#include "../base/vector_math.h"
#include "../resample/transform.h"

namespace omniremap::plan_detail {

static_assert(kGatherXIn == SampleRecord::kXIn && kGatherYIn == SampleRecord::kYIn &&
              kGatherFaceMask == SampleRecord::kFaceMask && kGatherNotCovered == SampleRecord::kNotCovered &&
              kGatherSkipped == SampleRecord::kSkipped);

GatherUnit gather_unit()
{
    static const GatherUnit chosen = [] {
        __builtin_cpu_init();
        const VectorIsa isa = vector_isa_active();
        if (isa >= VectorIsa::avx512 && __builtin_cpu_supports("avx512f")) return GatherUnit::avx512;
        if (isa >= VectorIsa::avx && __builtin_cpu_supports("avx2")) return GatherUnit::avx2;
        return GatherUnit::plain;
    }();
    return chosen;
}

bool vector_gather_chosen() { return gather_unit() != GatherUnit::plain; }

void gather_bytes_vector(const GatherRow& row, int channels)
{
    if (gather_unit() == GatherUnit::avx512) gather_bytes_avx512(row, channels);
    else gather_bytes_avx2(row, channels);
}

void gather_floats_vector(const GatherRow& row, int channels)
{
    if (gather_unit() == GatherUnit::avx512) gather_floats_avx512(row, channels);
    else gather_floats_avx2(row, channels);
}

}  // namespace omniremap::plan_detail
