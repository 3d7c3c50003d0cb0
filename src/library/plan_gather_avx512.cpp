// The plan's gather eight lanes wide (compiled with -mavx512f, called only
// when the processor has AVX-512F): two sub-samples of a pixel that both
// blend along both axes go through one vector of eight doubles, the first's
// channels in the low four lanes and the second's in the high four, with
// the plain gather's products and sums in its order; each lane rounds to a
// float as the plain gather does and the pixel adds the two in their order.
// A sub-sample that blends along one axis or none, shows nothing or lies
// outside the source takes the four-lane step that plan_gather_avx2.cpp
// takes (plan_gather_step.inc, this file's own copy). A pixel whose four
// sub-samples all blend along both axes on one face works out its texels'
// places side by side.
#include <immintrin.h>

#include "plan_gather.h"

namespace omniremap::plan_detail {

namespace {

#include "plan_gather_step.inc"

inline bool blends_both(std::uint8_t code) { return (code & 0xf0) == kBothIn; }

// Eight floats as eight doubles (the zeroing form with every lane kept: the
// plain form hands the compiler an undefined vector it then warns of).
inline __m512d widen(__m256 f) { return _mm512_maskz_cvtps_pd(0xff, f); }

// Two texels' channels as eight doubles: a's in the low lanes, b's in the high.
template <bool Bytes>
inline __m512d texel8(const unsigned char* a, const unsigned char* b, int channels)
{
    if constexpr (Bytes) {
        const __m128i words = _mm_insert_epi32(_mm_cvtsi32_si128(byte_word(a, channels)), byte_word(b, channels), 1);
        return widen(byte_floats8(words));
    } else {
        return widen(_mm256_insertf128_ps(_mm256_castps128_ps256(load_floats(a, channels)), load_floats(b, channels), 1));
    }
}

// Texels a and b of bytes, each with the one after it in memory (a face
// walked as stored, the next texel `channels` bytes on): `first` a's and
// b's channels as eight doubles (a's in the low lanes), `second` those of
// the texels after them. Six bytes of each pair (a 32-bit and a 16-bit
// load, never past the second texel) or eight.
inline void byte_pairs8(const unsigned char* a, const unsigned char* b, int channels, __m512d& first,
                        __m512d& second)
{
    long long wa, wb;
    __m128i pick_first, pick_second;
    if (channels == 4) {
        __builtin_memcpy(&wa, a, 8);
        __builtin_memcpy(&wb, b, 8);
        pick_first = _mm_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1);
        pick_second = _mm_setr_epi8(4, 5, 6, 7, 12, 13, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1);
    } else {
        unsigned int low;
        unsigned short high;
        __builtin_memcpy(&low, a, 4);
        __builtin_memcpy(&high, a + 4, 2);
        wa = static_cast<long long>(low) | (static_cast<long long>(high) << 32);
        __builtin_memcpy(&low, b, 4);
        __builtin_memcpy(&high, b + 4, 2);
        wb = static_cast<long long>(low) | (static_cast<long long>(high) << 32);
        // Bytes r0 g0 b0 r1 g1 b1 of each spread as r0 g0 b0 0 and r1 g1 b1 0.
        pick_first = _mm_setr_epi8(0, 1, 2, -1, 8, 9, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        pick_second = _mm_setr_epi8(3, 4, 5, -1, 11, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    }
    const __m128i both = _mm_set_epi64x(wb, wa);
    first = widen(byte_floats8(_mm_shuffle_epi8(both, pick_first)));
    second = widen(byte_floats8(_mm_shuffle_epi8(both, pick_second)));
}

// One sub-sample added to the pixel's sum, four lanes wide.
template <bool Bytes, bool OneFace>
inline __m128 add_one(const GatherRow& row, const Faces<OneFace>& faces, int at, int channels, __m128 acc)
{
    const std::uint8_t code = row.code[at];
    if (code == kGatherSkipped) return acc;
    if (code == kGatherNotCovered) return _mm_add_ps(acc, _mm_setzero_ps());
    return add_step<Bytes>(row, faces.of(code), texel_at(row, faces, at, code), at, code, channels, acc);
}

// Two sub-samples that both blend along both axes, their first texels at a
// (on face fa) and b (on fb) and their fractions in the low and high four
// lanes of fx and fy, added to the pixel's sum in their order.
template <bool Bytes>
inline __m128 add_pair_at(const unsigned char* a, const unsigned char* b, const GatherFace& fa, const GatherFace& fb,
                          __m512d fx, __m512d fy, int channels, __m128 acc)
{
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d wx = _mm512_sub_pd(one, fx);
    // Each lane rounded to a float, the first sub-sample's four added, then
    // the second's.
    const auto add_both = [&acc](__m512d v) {
        const __m256 s = _mm512_maskz_cvtpd_ps(0xff, v);
        return _mm_add_ps(_mm_add_ps(acc, _mm256_castps256_ps128(s)), _mm256_extractf128_ps(s, 1));
    };
    if constexpr (Bytes)
        if (fa.di == channels && fb.di == channels) {
            // The texels along x are neighbours in memory: read in pairs.
            __m512d t00, t10, t01, t11;
            byte_pairs8(a, b, channels, t00, t10);
            byte_pairs8(a + fa.dj, b + fb.dj, channels, t01, t11);
            const __m512d top = _mm512_add_pd(_mm512_mul_pd(wx, t00), _mm512_mul_pd(fx, t10));
            const __m512d bottom = _mm512_add_pd(_mm512_mul_pd(wx, t01), _mm512_mul_pd(fx, t11));
            return add_both(_mm512_add_pd(_mm512_mul_pd(_mm512_sub_pd(one, fy), top), _mm512_mul_pd(fy, bottom)));
        }
    const __m512d top = _mm512_add_pd(_mm512_mul_pd(wx, texel8<Bytes>(a, b, channels)),
                                      _mm512_mul_pd(fx, texel8<Bytes>(a + fa.di, b + fb.di, channels)));
    const __m512d bottom =
        _mm512_add_pd(_mm512_mul_pd(wx, texel8<Bytes>(a + fa.dj, b + fb.dj, channels)),
                      _mm512_mul_pd(fx, texel8<Bytes>(a + fa.dj + fa.di, b + fb.dj + fb.di, channels)));
    return add_both(_mm512_add_pd(_mm512_mul_pd(_mm512_sub_pd(one, fy), top), _mm512_mul_pd(fy, bottom)));
}

// Sub-samples at and at + 1, both blending along both axes, added to the
// pixel's sum in their order.
template <bool Bytes, bool OneFace>
inline __m128 add_pair(const GatherRow& row, const Faces<OneFace>& faces, int at, int channels, __m128 acc)
{
    // Each fraction over its sub-sample's four lanes.
    const __m512d fx = _mm512_mask_blend_pd(0xf0, _mm512_set1_pd(row.fx[at]), _mm512_set1_pd(row.fx[at + 1]));
    const __m512d fy = _mm512_mask_blend_pd(0xf0, _mm512_set1_pd(row.fy[at]), _mm512_set1_pd(row.fy[at + 1]));
    return add_pair_at<Bytes>(texel_at(row, faces, at, row.code[at]), texel_at(row, faces, at + 1, row.code[at + 1]),
                              faces.of(row.code[at]), faces.of(row.code[at + 1]), fx, fy, channels, acc);
}

// A pixel whose four sub-samples all blend along both axes on one face:
// its fractions read four at a time and the four texels' places worked out
// together, where entry by entry each took its own loads, blends and
// multiplications (13 % less processor time a float frame).
template <bool Bytes>
inline __m128 add_pixel(const GatherRow& row, const GatherFace& face, int at, int channels)
{
    const __m256i texels = pixel_texels(row, face, at);
    const __m128i first = _mm256_castsi256_si128(texels);
    const __m128i second = _mm256_extracti128_si256(texels, 1);
    const __m512d fx = _mm512_maskz_insertf64x4(0xff, _mm512_setzero_pd(), _mm256_loadu_pd(row.fx + at), 0);
    const __m512d fy = _mm512_maskz_insertf64x4(0xff, _mm512_setzero_pd(), _mm256_loadu_pd(row.fy + at), 0);
    const __m512i low = _mm512_setr_epi64(0, 0, 0, 0, 1, 1, 1, 1);
    const __m512i high = _mm512_setr_epi64(2, 2, 2, 2, 3, 3, 3, 3);
    __m128 acc = _mm_setzero_ps();
    acc = add_pair_at<Bytes>(lane_address(first, 0), lane_address(first, 1), face, face,
                             _mm512_maskz_permutexvar_pd(0xff, low, fx), _mm512_maskz_permutexvar_pd(0xff, low, fy),
                             channels, acc);
    return add_pair_at<Bytes>(lane_address(second, 0), lane_address(second, 1), face, face,
                              _mm512_maskz_permutexvar_pd(0xff, high, fx), _mm512_maskz_permutexvar_pd(0xff, high, fy),
                              channels, acc);
}

template <bool Bytes, bool OneFace>
void gather_with(const GatherRow& row, const Faces<OneFace> faces, int channels)
{
    const int entries = row.ahead > 4 * row.pixels ? row.ahead : 4 * row.pixels;
    const unsigned by_pixel = faces_by_pixel(row, faces);
    for (int q = 0; q < row.pixels; ++q) {
        int f;
        if (pixel_blends_both(row, 4 * q, f) && (by_pixel >> f & 1u)) {
            prefetch_ahead(row, faces, q, entries, by_pixel);
            _mm_storeu_ps(row.sums + 4 * q,
                          add_pixel<Bytes>(row, faces.of(static_cast<std::uint8_t>(f)), 4 * q, channels));
            continue;
        }
        prefetch_pixel(row, faces, q, entries);
        __m128 acc = _mm_setzero_ps();
        for (int k = 0; k < 4; k += 2) {
            const int at = 4 * q + k;
            if (blends_both(row.code[at]) && blends_both(row.code[at + 1])) {
                acc = add_pair<Bytes>(row, faces, at, channels, acc);
            } else {
                acc = add_one<Bytes>(row, faces, at, channels, acc);
                acc = add_one<Bytes>(row, faces, at + 1, channels, acc);
            }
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

void gather_bytes_avx512(const GatherRow& row, int channels) { gather<true>(row, channels); }

void gather_floats_avx512(const GatherRow& row, int channels) { gather<false>(row, channels); }

}  // namespace omniremap::plan_detail
