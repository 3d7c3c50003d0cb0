// The plan's gather four lanes wide (compiled with -mavx2, called only
// when the processor has AVX2): a sub-sample's channels are the lanes of
// one vector of doubles, blended with the plain gather's products and sums
// in its order, and rounded to floats as it rounds them.
#include <immintrin.h>

#include "plan_gather.h"

namespace omniremap::plan_detail {

namespace {

// How many entries ahead of the gather the texels are asked for: far enough
// for a load from memory to land before its entry comes (16, 32, 48 and 96
// measured within the noise of each other).
constexpr int kPrefetchAhead = 32;

#include "plan_gather_step.inc"

// OneFace: the source has one face, whose steps the loop keeps (in
// registers) instead of looking its face up for every entry.
template <bool Bytes, bool OneFace>
void gather(const GatherRow& row, int channels)
{
    const GatherFace lone = row.faces[0];
    const int entries = row.ahead > 4 * row.pixels ? row.ahead : 4 * row.pixels;
    for (int q = 0; q < row.pixels; ++q) {
        // The plan knows every texel it will read: the rows of the entries
        // kPrefetchAhead on are asked for now, so that their loads overlap
        // instead of each gather waiting on memory in turn. Only a hint, and
        // only for the pixel's first and third sub-samples: the second and
        // fourth lie half a pixel along, on the same lines or the next.
        for (int k = 0; k < 4; k += 2) {
            const int ahead = 4 * q + k + kPrefetchAhead;
            if (ahead >= entries) break;
            const std::uint8_t code = row.code[ahead];
            if (code >= kGatherSkipped) continue;
            const GatherFace& face = OneFace ? lone : row.faces[code & kGatherFaceMask];
            const std::uint32_t texel = row.texel[ahead];
            const unsigned char* p = face.origin + static_cast<std::ptrdiff_t>(texel & 0xffffu) * face.di +
                                     static_cast<std::ptrdiff_t>(texel >> 16) * face.dj;
            __builtin_prefetch(p);
            if (code & kGatherYIn) __builtin_prefetch(p + face.dj);
        }
        __m128 acc = _mm_setzero_ps();
        for (int k = 0; k < 4; ++k) {
            const int at = 4 * q + k;
            const std::uint8_t code = row.code[at];
            if (code == kGatherSkipped) continue;
            if (code == kGatherNotCovered) {
                acc = _mm_add_ps(acc, _mm_setzero_ps());
                continue;
            }
            const GatherFace& face = OneFace ? lone : row.faces[code & kGatherFaceMask];
            const std::uint32_t texel = row.texel[at];
            const unsigned char* p00 = face.origin + static_cast<std::ptrdiff_t>(texel & 0xffffu) * face.di +
                                       static_cast<std::ptrdiff_t>(texel >> 16) * face.dj;
            acc = add_step<Bytes>(row, face, p00, at, code, channels, acc);
        }
        _mm_storeu_ps(row.sums + 4 * q, acc);
    }
}

}  // namespace

void gather_bytes_avx2(const GatherRow& row, int channels)
{
    if (row.face_count == 1) gather<true, true>(row, channels);
    else gather<true, false>(row, channels);
}

void gather_floats_avx2(const GatherRow& row, int channels)
{
    if (row.face_count == 1) gather<false, true>(row, channels);
    else gather<false, false>(row, channels);
}

}  // namespace omniremap::plan_detail
