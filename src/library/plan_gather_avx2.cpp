// The plan's gather four lanes wide (compiled with -mavx2, called only
// when the processor has AVX2): a sub-sample's channels are the lanes of
// one vector of doubles, blended with the plain gather's products and sums
// in its order, and rounded to floats as it rounds them.
#include <immintrin.h>

#include "plan_gather.h"

namespace omniremap::plan_detail {

namespace {

#include "plan_gather_step.inc"

// OneFace: the source has one face, whose steps the loop keeps (in
// registers) instead of looking its face up for every entry.
template <bool Bytes, bool OneFace>
void gather_with(const GatherRow& row, const Faces<OneFace> faces, int channels)
{
    const int entries = row.ahead > 4 * row.pixels ? row.ahead : 4 * row.pixels;
    const unsigned by_pixel = faces_by_pixel(row, faces);
    for (int q = 0; q < row.pixels; ++q) {
        __m128 acc = _mm_setzero_ps();
        int f;
        if (pixel_blends_both(row, 4 * q, f) && (by_pixel >> f & 1u)) {
            // All four on one face, blending along both axes: their places
            // worked out side by side.
            prefetch_ahead(row, faces, q, entries, by_pixel);
            const GatherFace& face = faces.of(static_cast<std::uint8_t>(f));
            const __m256i texels = pixel_texels(row, face, 4 * q);
            const __m128i first = _mm256_castsi256_si128(texels);
            const __m128i second = _mm256_extracti128_si256(texels, 1);
            const std::uint8_t code = row.code[4 * q];
            acc = add_step<Bytes>(row, face, lane_address(first, 0), 4 * q, code, channels, acc);
            acc = add_step<Bytes>(row, face, lane_address(first, 1), 4 * q + 1, code, channels, acc);
            acc = add_step<Bytes>(row, face, lane_address(second, 0), 4 * q + 2, code, channels, acc);
            acc = add_step<Bytes>(row, face, lane_address(second, 1), 4 * q + 3, code, channels, acc);
            _mm_storeu_ps(row.sums + 4 * q, acc);
            continue;
        }
        prefetch_pixel(row, faces, q, entries);
        for (int k = 0; k < 4; ++k) {
            const int at = 4 * q + k;
            const std::uint8_t code = row.code[at];
            if (code == kGatherSkipped) continue;
            if (code == kGatherNotCovered) {
                acc = _mm_add_ps(acc, _mm_setzero_ps());
                continue;
            }
            acc = add_step<Bytes>(row, faces.of(code), texel_at(row, faces, at, code), at, code, channels, acc);
        }
        _mm_storeu_ps(row.sums + 4 * q, acc);
    }
}

template <bool Bytes>
void gather(const GatherRow& row, int channels)
{
    if (row.face_count == 1) gather_with<Bytes>(row, Faces<true>{row.faces, row.faces[0]}, channels);
    else gather_with<Bytes>(row, Faces<false>{row.faces, row.faces[0]}, channels);
}

}  // namespace

void gather_bytes_avx2(const GatherRow& row, int channels) { gather<true>(row, channels); }

void gather_floats_avx2(const GatherRow& row, int channels) { gather<false>(row, channels); }

}  // namespace omniremap::plan_detail
