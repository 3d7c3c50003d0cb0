// Which gather a plan's rows take: the eight-lane one when the processor has
// AVX-512F and the vector unit chosen for the program (OMNIREMAP_ISA caps
// it) is AVX-512, the four-lane one when it has AVX2 and the unit is AVX or
// wider, the plain one otherwise. All give the same bits. And the pixels'
// float values from the gathers' sums, in the baseline's two lanes.
#include "plan_gather.h"

#include <cstring>
#include <limits>

#include <emmintrin.h>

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

// Two lanes of doubles at a time (the scalar form took an eighth of a float
// frame's processor time); the same products, sum and rounding as put_sum
// one channel at a time.
void put_float_sums(double weight, const float* sums, int pixels, unsigned char* out, int channels)
{
    const __m128d w = _mm_set1_pd(weight);
    const __m128d quarter = _mm_set1_pd(0.25);
    const __m128d zero = _mm_setzero_pd();
    const __m128 quiet = _mm_set1_ps(std::numeric_limits<float>::quiet_NaN());
    for (int q = 0; q < pixels; ++q) {
        const __m128 acc = _mm_loadu_ps(sums + 4 * q);
        const __m128d low = _mm_add_pd(zero, _mm_mul_pd(_mm_mul_pd(w, _mm_cvtps_pd(acc)), quarter));
        const __m128d high = _mm_add_pd(zero, _mm_mul_pd(_mm_mul_pd(w, _mm_cvtps_pd(_mm_movehl_ps(acc, acc))), quarter));
        const __m128 v = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
        const __m128 nan = _mm_cmpunord_ps(v, v);
        const __m128 value = _mm_or_ps(_mm_andnot_ps(nan, v), _mm_and_ps(nan, quiet));
        unsigned char* px = out + static_cast<std::ptrdiff_t>(q) * channels * 4;
        if (channels == 4 || q + 1 < pixels) {
            // Three channels: the fourth lane lands on the next pixel's
            // first float, which that pixel's own store then writes.
            _mm_storeu_ps(reinterpret_cast<float*>(px), value);
        } else {
            alignas(16) float last[4];
            _mm_store_ps(last, value);
            std::memcpy(px, last, 12);
        }
    }
}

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
