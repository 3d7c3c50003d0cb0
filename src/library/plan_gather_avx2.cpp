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

// Three bytes (a 16-bit load and a byte, never past the texel) or four.
inline __m256d load_bytes(const unsigned char* p, int channels)
{
    int word;
    if (channels == 4) {
        __builtin_memcpy(&word, p, 4);
    } else {
        unsigned short low;
        __builtin_memcpy(&low, p, 2);
        word = static_cast<int>(low) | (static_cast<int>(p[2]) << 16);
    }
    const __m128 k = _mm_castsi128_ps(_mm_set1_epi32(0x3B808081));  // the float nearest 1/255
    const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word))), k);
    return _mm256_cvtps_pd(f);
}

// The texel at p and the one after it in memory (a face walked as stored,
// the next texel `channels` bytes on): both converted together, from six
// bytes (a 32-bit and a 16-bit load, never past the second texel) or eight.
inline void load_byte_pair(const unsigned char* p, int channels, __m256d& first, __m256d& second)
{
    __m128i bytes;
    if (channels == 4) {
        long long both;
        __builtin_memcpy(&both, p, 8);
        bytes = _mm_cvtsi64_si128(both);
    } else {
        int low;
        short high;
        __builtin_memcpy(&low, p, 4);
        __builtin_memcpy(&high, p + 4, 2);
        // Bytes r0 g0 b0 r1 g1 b1 spread as r0 g0 b0 0 r1 g1 b1 0.
        bytes = _mm_shuffle_epi8(_mm_insert_epi16(_mm_cvtsi32_si128(low), high, 2),
                                 _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    }
    const __m256 k = _mm256_castsi256_ps(_mm256_set1_epi32(0x3B808081));  // the float nearest 1/255
    const __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), k);
    first = _mm256_cvtps_pd(_mm256_castps256_ps128(f));
    second = _mm256_cvtps_pd(_mm256_extractf128_ps(f, 1));
}

// Three floats (the fourth lane masked off, never read) or four.
inline __m256d load_floats(const unsigned char* p, int channels)
{
    const float* f = reinterpret_cast<const float*>(p);
    if (channels == 4) return _mm256_cvtps_pd(_mm_loadu_ps(f));
    return _mm256_cvtps_pd(_mm_maskload_ps(f, _mm_set_epi32(0, -1, -1, -1)));
}

template <bool Bytes>
inline __m256d load(const unsigned char* p, int channels)
{
    if constexpr (Bytes) return load_bytes(p, channels);
    else return load_floats(p, channels);
}

// OneFace: the source has one face, whose steps the loop keeps (in
// registers) instead of looking its face up for every entry.
template <bool Bytes, bool OneFace>
void gather(const GatherRow& row, int channels)
{
    const __m256d one = _mm256_set1_pd(1.0);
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
            const bool x_in = (code & kGatherXIn) != 0;
            const bool y_in = (code & kGatherYIn) != 0;
            __m256d v;
            if (Bytes && x_in && face.di == channels) {
                // The texels along x are neighbours in memory: read in pairs.
                const __m256d fx = _mm256_set1_pd(row.fx[at]);
                const __m256d wx = _mm256_sub_pd(one, fx);
                __m256d a, b;
                load_byte_pair(p00, channels, a, b);
                const __m256d top = _mm256_add_pd(_mm256_mul_pd(wx, a), _mm256_mul_pd(fx, b));
                if (y_in) {
                    __m256d c, d;
                    load_byte_pair(p00 + face.dj, channels, c, d);
                    const __m256d fy = _mm256_set1_pd(row.fy[at]);
                    const __m256d bottom = _mm256_add_pd(_mm256_mul_pd(wx, c), _mm256_mul_pd(fx, d));
                    v = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(one, fy), top), _mm256_mul_pd(fy, bottom));
                } else {
                    v = top;
                }
            } else if (x_in && y_in) {
                const __m256d fx = _mm256_set1_pd(row.fx[at]);
                const __m256d fy = _mm256_set1_pd(row.fy[at]);
                const __m256d wx = _mm256_sub_pd(one, fx);
                const __m256d top = _mm256_add_pd(_mm256_mul_pd(wx, load<Bytes>(p00, channels)),
                                                  _mm256_mul_pd(fx, load<Bytes>(p00 + face.di, channels)));
                const __m256d bottom = _mm256_add_pd(_mm256_mul_pd(wx, load<Bytes>(p00 + face.dj, channels)),
                                                     _mm256_mul_pd(fx, load<Bytes>(p00 + face.dj + face.di, channels)));
                v = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(one, fy), top), _mm256_mul_pd(fy, bottom));
            } else if (x_in) {
                const __m256d fx = _mm256_set1_pd(row.fx[at]);
                v = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(one, fx), load<Bytes>(p00, channels)),
                                  _mm256_mul_pd(fx, load<Bytes>(p00 + face.di, channels)));
            } else if (y_in) {
                const __m256d fy = _mm256_set1_pd(row.fy[at]);
                v = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(one, fy), load<Bytes>(p00, channels)),
                                  _mm256_mul_pd(fy, load<Bytes>(p00 + face.dj, channels)));
            } else {
                v = load<Bytes>(p00, channels);
            }
            acc = _mm_add_ps(acc, _mm256_cvtpd_ps(v));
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
