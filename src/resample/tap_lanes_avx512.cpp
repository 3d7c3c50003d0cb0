// The tap sums of an 8-bit source eight sub-samples at a time (compiled
// with -mavx512f, called only where tap_lanes_wide_chosen()): lane l holds
// sample i + l, as in tap_lanes_avx2.cpp, for eight samples whose taps all
// lie on their faces' own texels with the texels along x next to each
// other in memory. Each lane's row of taps is read at once, the eight rows
// turned so that a vector holds byte j of every lane, and each lane adds as
// filter_taps adds: line = 0, line += wx[k] v for k in order, then
// acc += wy[m] line for m in order, from acc = 0, in doubles. A byte b
// reads as float(b) times the float nearest 1/255, the 8-bit table's float.
// The other samples are left to the four-lane sums.
#include <immintrin.h>

#include "tap_lanes.h"

namespace omniremap::filter_detail {

namespace {

// Byte j of eight rows: out[q] holds groups 2q and 2q + 1, group j the eight
// lanes' bytes j (lane l in byte l of the group), from 16 bytes a lane.
inline void transpose(const __m128i* a, __m128i* out)
{
    __m128i b[8], c[8];
    for (int p = 0; p < 4; ++p) {
        b[2 * p] = _mm_unpacklo_epi8(a[2 * p], a[2 * p + 1]);
        b[2 * p + 1] = _mm_unpackhi_epi8(a[2 * p], a[2 * p + 1]);
    }
    for (int h = 0; h < 2; ++h) {
        c[4 * h] = _mm_unpacklo_epi16(b[h], b[h + 2]);
        c[4 * h + 1] = _mm_unpackhi_epi16(b[h], b[h + 2]);
        c[4 * h + 2] = _mm_unpacklo_epi16(b[h + 4], b[h + 6]);
        c[4 * h + 3] = _mm_unpackhi_epi16(b[h + 4], b[h + 6]);
        out[4 * h] = _mm_unpacklo_epi32(c[4 * h], c[4 * h + 2]);
        out[4 * h + 1] = _mm_unpackhi_epi32(c[4 * h], c[4 * h + 2]);
        out[4 * h + 2] = _mm_unpacklo_epi32(c[4 * h + 1], c[4 * h + 3]);
        out[4 * h + 3] = _mm_unpackhi_epi32(c[4 * h + 1], c[4 * h + 3]);
    }
}

// The two groups of u as the lanes' values. The zero-masked forms with
// every lane kept are the plain conversions and casts; the plain forms'
// undefined fill draws a false warning from some compilers.
inline void two_groups(__m128i u, __m512d& first, __m512d& second)
{
    const __m512 k = _mm512_castsi512_ps(_mm512_set1_epi32(0x3B808081));  // the float nearest 1/255
    const __m512 f = _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(0xffff, _mm512_maskz_cvtepu8_epi32(0xffff, u)), k);
    first = _mm512_maskz_cvtps_pd(0xff, _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xff, _mm512_castps_pd(f), 0)));
    second = _mm512_maskz_cvtps_pd(0xff, _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xff, _mm512_castps_pd(f), 1)));
}

template <int Bytes>
inline __m128i load(const unsigned char* p)
{
    if constexpr (Bytes == 16) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    } else if constexpr (Bytes == 8) {
        long long w;
        __builtin_memcpy(&w, p, 8);
        return _mm_cvtsi64_si128(w);
    } else {
        int w;
        __builtin_memcpy(&w, p, 4);
        return _mm_cvtsi32_si128(w);
    }
}

// Groups from..from + 2 count - 1 of the eight rows' `Bytes` bytes at offset
// `at` into v, those groups standing for the row's bytes first on.
template <int Bytes>
inline void groups(const unsigned char* const* row, int at, int from, int count, int first, __m512d* v)
{
    __m128i a[8], u[8];
    for (int l = 0; l < 8; ++l) a[l] = load<Bytes>(row[l] + at);
    transpose(a, u);
    for (int q = 0; q < count; ++q) two_groups(u[from + q], v[first + 2 * q], v[first + 2 * q + 1]);
}

// The row of N texels of C bytes each lane's taps read along x, as the
// values of bytes 0 .. C N - 1 of the row for the eight lanes: texel k's
// channel c at v[C k + c]. Every load ends within the row.
template <int C, int N>
inline void contiguous_row(const unsigned char* const* row, __m512d* v)
{
    constexpr int R = C * N;
    if constexpr (R == 18) {
        groups<16>(row, 0, 0, 8, 0, v);
        groups<4>(row, 14, 1, 1, 16, v);  // bytes 14 .. 17: the last two
    } else if constexpr (R == 24) {
        groups<16>(row, 0, 0, 8, 0, v);
        groups<8>(row, 16, 0, 4, 16, v);
    } else if constexpr (R == 8) {
        groups<8>(row, 0, 0, 4, 0, v);
    } else {
        static_assert(R == 6);
        groups<4>(row, 0, 0, 2, 0, v);
        groups<4>(row, 2, 1, 1, 4, v);  // bytes 2 .. 5: the last two
    }
}

// Four lanes' channels (acc[c] for lanes 0 .. 3) as four samples' values.
inline void store_four(const __m256d* acc, double* out)
{
    const __m256d t0 = _mm256_unpacklo_pd(acc[0], acc[1]);
    const __m256d t1 = _mm256_unpackhi_pd(acc[0], acc[1]);
    const __m256d t2 = _mm256_unpacklo_pd(acc[2], acc[3]);
    const __m256d t3 = _mm256_unpackhi_pd(acc[2], acc[3]);
    _mm256_storeu_pd(out, _mm256_permute2f128_pd(t0, t2, 0x20));
    _mm256_storeu_pd(out + 4, _mm256_permute2f128_pd(t1, t3, 0x20));
    _mm256_storeu_pd(out + 8, _mm256_permute2f128_pd(t0, t2, 0x31));
    _mm256_storeu_pd(out + 12, _mm256_permute2f128_pd(t1, t3, 0x31));
}

template <int C, int N>
inline void sum_eight(const TapLanes& L, int i)
{
    constexpr int back = N == 6 ? 2 : 0;
    const unsigned char* row[8];
    std::ptrdiff_t dj[8];
    for (int l = 0; l < 8; ++l) {
        const int f = L.face[i + l];
        if (f < 0 || f >= L.face_count) return;
        const TapFace& face = L.faces[f];
        const int x0 = L.ix[i + l] - back;
        const int y0 = L.iy[i + l] - back;
        if (x0 < 0 || x0 + N > face.width || y0 < 0 || y0 + N > face.height || face.di != C) return;
        row[l] = static_cast<const unsigned char*>(face.own) + x0 * face.di + y0 * face.dj;
        dj[l] = face.dj;
    }
    __m512d wx[N], wy[N];
    if constexpr (N == 6) {
        for (int k = 0; k < N; ++k) {
            wx[k] = _mm512_loadu_pd(L.wx + k * L.samples + i);
            wy[k] = _mm512_loadu_pd(L.wy + k * L.samples + i);
        }
    } else {
        const __m512d one = _mm512_set1_pd(1.0);
        wx[1] = _mm512_loadu_pd(L.fx + i);
        wy[1] = _mm512_loadu_pd(L.fy + i);
        wx[0] = _mm512_sub_pd(one, wx[1]);
        wy[0] = _mm512_sub_pd(one, wy[1]);
    }
    __m512d acc[4];
    for (int c = 0; c < 4; ++c) acc[c] = _mm512_setzero_pd();
    for (int m = 0; m < N; ++m) {
        __m512d v[C * N];
        contiguous_row<C, N>(row, v);
        __m512d line[C];
        for (int c = 0; c < C; ++c) line[c] = _mm512_setzero_pd();
        for (int k = 0; k < N; ++k)
            for (int c = 0; c < C; ++c) line[c] = _mm512_add_pd(line[c], _mm512_mul_pd(wx[k], v[C * k + c]));
        for (int c = 0; c < C; ++c) acc[c] = _mm512_add_pd(acc[c], _mm512_mul_pd(wy[m], line[c]));
        for (int l = 0; l < 8; ++l) row[l] += dj[l];
    }
    __m256d low[4], high[4];
    for (int c = 0; c < 4; ++c) {
        low[c] = _mm512_maskz_extractf64x4_pd(0xff, acc[c], 0);
        high[c] = _mm512_maskz_extractf64x4_pd(0xff, acc[c], 1);
    }
    store_four(low, L.value + 4 * i);
    store_four(high, L.value + 4 * (i + 4));
    for (int l = 0; l < 8; ++l) L.summed[i + l] = true;
}

template <int C, int N>
void sum_all(const TapLanes& L)
{
    for (int i = 0; i + 8 <= L.samples; i += 8) sum_eight<C, N>(L, i);
}

}  // namespace

void sum_tap_lanes_avx512(const TapLanes& lanes, int channels, int count)
{
    if (channels == 3 && count == 6) sum_all<3, 6>(lanes);
    else if (channels == 3 && count == 2) sum_all<3, 2>(lanes);
    else if (channels == 4 && count == 6) sum_all<4, 6>(lanes);
    else if (channels == 4 && count == 2) sum_all<4, 2>(lanes);
}

}  // namespace omniremap::filter_detail
