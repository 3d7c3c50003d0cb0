// The filtered paths' tap sums four sub-samples at a time (compiled with
// -mavx2, called only where tap_lanes_chosen()): lane l holds sample
// i + l, whose face, taps and weights are its own. Each tap's texel is
// read at each of the four lanes' addresses (for an 8-bit source whose
// texels along x lie next to each other, each lane's row of taps at once),
// its channels spread one vector each, and every lane adds as filter_taps
// adds: line = 0, line += wx[k] v for k in order, then acc += wy[m] line
// for m in order, from acc = 0, in doubles.
//
// A texel's values: a byte b reads as float(b) times the float nearest
// 1/255, which is the 8-bit table's float for every byte (the plan's
// gather reads bytes so too); a 16-bit sample through the 16-bit table
// itself; a float as it is.
//
// A texel of three bytes or 16-bit words is read with the load of four:
// the extra one lies no further on than the first of any texel of the
// face at a higher address, so within the face's memory, except after the
// texel at the face's highest address. A sample whose taps take that
// texel is left to the caller. Floats are read one channel at a time, and
// a row read at once ends within the row.
#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "tap_lanes.h"

namespace omniremap::filter_detail {

namespace {

// Channel c of the texels at the four lanes' addresses p, for c < C.
template <int C, typename T>
struct TexelLoad;

template <int C>
struct TexelLoad<C, std::uint8_t> {
    static inline void load(__m256i p, const float*, __m256d* v)
    {
        // Four plain loads: on the processors measured they beat a gather of
        // the four lanes' words.
        alignas(32) long long a[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(a), p);
        int w[4];
        for (int l = 0; l < 4; ++l) __builtin_memcpy(&w[l], reinterpret_cast<const void*>(a[l]), 4);
        const __m128i t = _mm_setr_epi32(w[0], w[1], w[2], w[3]);
        // r0 r1 r2 r3 g0 g1 g2 g3 b0 b1 b2 b3 a0 a1 a2 a3
        const __m128i s = _mm_shuffle_epi8(t, _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
        const __m256 k = _mm256_castsi256_ps(_mm256_set1_epi32(0x3B808081));  // the float nearest 1/255
        const __m256 rg = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(s)), k);
        v[0] = _mm256_cvtps_pd(_mm256_castps256_ps128(rg));
        v[1] = _mm256_cvtps_pd(_mm256_extractf128_ps(rg, 1));
        if constexpr (C == 4) {
            const __m256 ba = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(s, 8))), k);
            v[2] = _mm256_cvtps_pd(_mm256_castps256_ps128(ba));
            v[3] = _mm256_cvtps_pd(_mm256_extractf128_ps(ba, 1));
        } else {
            const __m128 b = _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_srli_si128(s, 8))),
                                        _mm256_castps256_ps128(k));
            v[2] = _mm256_cvtps_pd(b);
        }
    }
};

template <int C>
struct TexelLoad<C, std::uint16_t> {
    static inline void load(__m256i p, const float* table, __m256d* v)
    {
        const __m256i t = _mm256_i64gather_epi64(static_cast<const long long*>(nullptr), p, 1);
        const __m256i low = _mm256_set1_epi64x(0xffff);
        for (int c = 0; c < C; ++c) {
            const __m256i index = _mm256_and_si256(_mm256_srli_epi64(t, 16 * c), low);
            v[c] = _mm256_cvtps_pd(_mm256_i64gather_ps(table, index, 4));
        }
    }
};

template <int C>
struct TexelLoad<C, float> {
    static inline void load(__m256i p, const float*, __m256d* v)
    {
        for (int c = 0; c < C; ++c) {
            const __m256i at = _mm256_add_epi64(p, _mm256_set1_epi64x(4 * c));
            v[c] = _mm256_cvtps_pd(_mm256_i64gather_ps(static_cast<const float*>(nullptr), at, 1));
        }
    }
};

// Bytes j of four rows at once: the four lanes' bytes j in the four bytes
// of group j. From 16 bytes a lane, four groups in each result.
inline void transpose16(const __m128i* a, __m128i* u)
{
    const __m128i t0 = _mm_unpacklo_epi8(a[0], a[1]);
    const __m128i t1 = _mm_unpackhi_epi8(a[0], a[1]);
    const __m128i t2 = _mm_unpacklo_epi8(a[2], a[3]);
    const __m128i t3 = _mm_unpackhi_epi8(a[2], a[3]);
    u[0] = _mm_unpacklo_epi16(t0, t2);
    u[1] = _mm_unpackhi_epi16(t0, t2);
    u[2] = _mm_unpacklo_epi16(t1, t3);
    u[3] = _mm_unpackhi_epi16(t1, t3);
}

// The same from the low 8 bytes of each lane: groups 0 to 3, then 4 to 7.
inline void transpose8(const __m128i* a, __m128i* u)
{
    const __m128i t0 = _mm_unpacklo_epi8(a[0], a[1]);
    const __m128i t2 = _mm_unpacklo_epi8(a[2], a[3]);
    u[0] = _mm_unpacklo_epi16(t0, t2);
    u[1] = _mm_unpackhi_epi16(t0, t2);
}

// The two groups in the low 8 bytes of u as the lanes' values: each byte
// b as float(b) times the float nearest 1/255, widened.
inline void two_groups(__m128i u, __m256d& first, __m256d& second)
{
    const __m256 k = _mm256_castsi256_ps(_mm256_set1_epi32(0x3B808081));
    const __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(u)), k);
    first = _mm256_cvtps_pd(_mm256_castps256_ps128(f));
    second = _mm256_cvtps_pd(_mm256_extractf128_ps(f, 1));
}

inline void four_groups(__m128i u, __m256d* v)
{
    two_groups(u, v[0], v[1]);
    two_groups(_mm_unpackhi_epi64(u, u), v[2], v[3]);
}

template <int Bytes>
inline __m128i load_low(const unsigned char* p)
{
    if constexpr (Bytes == 4) {
        int w;
        __builtin_memcpy(&w, p, 4);
        return _mm_cvtsi32_si128(w);
    } else {
        long long w;
        __builtin_memcpy(&w, p, 8);
        return _mm_cvtsi64_si128(w);
    }
}

// The row of N texels of C bytes that each lane's taps read along x, the
// texels next to each other in memory (di = C), as the values of bytes
// 0 .. C N - 1 of the row, each for the four lanes: texel k's channel c at
// v[C k + c]. Every load ends within the row.
template <int C, int N>
inline void contiguous_row(const unsigned char* const* row, __m256d* v)
{
    constexpr int R = C * N;
    __m128i a[4], u[4];
    if constexpr (R >= 16) {
        for (int l = 0; l < 4; ++l) a[l] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[l]));
        transpose16(a, u);
        for (int g = 0; g < 4; ++g) four_groups(u[g], v + 4 * g);
        if constexpr (R == 18) {
            // Bytes 14 .. 17: groups 16 and 17 are the last two.
            for (int l = 0; l < 4; ++l) a[l] = load_low<4>(row[l] + 14);
            transpose8(a, u);
            two_groups(_mm_unpackhi_epi64(u[0], u[0]), v[16], v[17]);
        } else {
            static_assert(R == 24);
            for (int l = 0; l < 4; ++l) a[l] = load_low<8>(row[l] + 16);
            transpose8(a, u);
            four_groups(u[0], v + 16);
            four_groups(u[1], v + 20);
        }
    } else if constexpr (R == 8) {
        for (int l = 0; l < 4; ++l) a[l] = load_low<8>(row[l]);
        transpose8(a, u);
        four_groups(u[0], v);
        four_groups(u[1], v + 4);
    } else {
        static_assert(R == 6);
        for (int l = 0; l < 4; ++l) a[l] = load_low<4>(row[l]);
        transpose8(a, u);
        four_groups(u[0], v);
        // Bytes 2 .. 5: groups 4 and 5 are the last two.
        for (int l = 0; l < 4; ++l) a[l] = load_low<4>(row[l] + 2);
        transpose8(a, u);
        two_groups(_mm_unpackhi_epi64(u[0], u[0]), v[4], v[5]);
    }
}

// Where each of four samples' first taps lie (their texel at the first tap
// of each axis) and their faces' strides, in bytes, or false when one of
// them is not wholly on its face's own texels.
template <int C, int N, typename T>
inline bool corners(const TapLanes& L, int i, const float* table, long long* at, long long* di, long long* dj)
{
    constexpr int back = N == 6 ? 2 : N == 4 ? 1 : 0;
    for (int l = 0; l < 4; ++l) {
        const int f = L.face[i + l];
        if (f < 0 || f >= L.face_count) return false;
        const TapFace& face = L.faces[f];
        const int x0 = L.ix[i + l] - back;
        const int y0 = L.iy[i + l] - back;
        if (x0 < 0 || x0 + N > face.width || y0 < 0 || y0 + N > face.height) return false;
        if (std::is_same_v<T, std::uint16_t> && face.table != table) return false;
        if constexpr (C == 3) {
            const int hi = face.di > 0 ? face.width - 1 : 0;
            const int hj = face.dj > 0 ? face.height - 1 : 0;
            if (hi >= x0 && hi < x0 + N && hj >= y0 && hj < y0 + N) return false;
        }
        const T* p = static_cast<const T*>(face.own) + x0 * face.di + y0 * face.dj;
        at[l] = static_cast<long long>(reinterpret_cast<std::intptr_t>(p));
        di[l] = static_cast<long long>(face.di * static_cast<ptrdiff_t>(sizeof(T)));
        dj[l] = static_cast<long long>(face.dj * static_cast<ptrdiff_t>(sizeof(T)));
    }
    return true;
}

template <int C, int N, typename T>
inline void sum_four(const TapLanes& L, int i, const float* table)
{
    alignas(32) long long at[4], di[4], dj[4];
    if (!corners<C, N, T>(L, i, table, at, di, dj)) return;
    __m256d wx[N], wy[N];
    if constexpr (N == 6) {
        for (int k = 0; k < N; ++k) {
            wx[k] = _mm256_loadu_pd(L.wx + k * L.samples + i);
            wy[k] = _mm256_loadu_pd(L.wy + k * L.samples + i);
        }
    } else {
        const __m256d one = _mm256_set1_pd(1.0);
        wx[1] = _mm256_loadu_pd(L.fx + i);
        wy[1] = _mm256_loadu_pd(L.fy + i);
        wx[0] = _mm256_sub_pd(one, wx[1]);
        wy[0] = _mm256_sub_pd(one, wy[1]);
    }
    __m256d acc[4];
    for (int c = 0; c < 4; ++c) acc[c] = _mm256_setzero_pd();
    bool contiguous = std::is_same_v<T, std::uint8_t>;
    for (int l = 0; l < 4; ++l) contiguous = contiguous && di[l] == C;
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        if (contiguous) {
            // The texels along x next to each other in memory: a row of each
            // lane read at once and turned into the lanes' values.
            const unsigned char* row[4];
            for (int l = 0; l < 4; ++l) row[l] = reinterpret_cast<const unsigned char*>(at[l]);
            for (int m = 0; m < N; ++m) {
                __m256d v[C * N];
                contiguous_row<C, N>(row, v);
                __m256d line[C];
                for (int c = 0; c < C; ++c) line[c] = _mm256_setzero_pd();
                for (int k = 0; k < N; ++k)
                    for (int c = 0; c < C; ++c) line[c] = _mm256_add_pd(line[c], _mm256_mul_pd(wx[k], v[C * k + c]));
                for (int c = 0; c < C; ++c) acc[c] = _mm256_add_pd(acc[c], _mm256_mul_pd(wy[m], line[c]));
                for (int l = 0; l < 4; ++l) row[l] += dj[l];
            }
        }
    }
    if (!contiguous) {
        const __m256i step_x = _mm256_load_si256(reinterpret_cast<const __m256i*>(di));
        const __m256i step_y = _mm256_load_si256(reinterpret_cast<const __m256i*>(dj));
        __m256i row = _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
        for (int m = 0; m < N; ++m) {
            __m256i p = row;
            __m256d line[C];
            for (int c = 0; c < C; ++c) line[c] = _mm256_setzero_pd();
            for (int k = 0; k < N; ++k) {
                __m256d v[C];
                TexelLoad<C, T>::load(p, table, v);
                for (int c = 0; c < C; ++c) line[c] = _mm256_add_pd(line[c], _mm256_mul_pd(wx[k], v[c]));
                p = _mm256_add_epi64(p, step_x);
            }
            for (int c = 0; c < C; ++c) acc[c] = _mm256_add_pd(acc[c], _mm256_mul_pd(wy[m], line[c]));
            row = _mm256_add_epi64(row, step_y);
        }
    }
    // Channel-major to sample-major: sample i + l's channels at value[4 (i + l)].
    const __m256d t0 = _mm256_unpacklo_pd(acc[0], acc[1]);
    const __m256d t1 = _mm256_unpackhi_pd(acc[0], acc[1]);
    const __m256d t2 = _mm256_unpacklo_pd(acc[2], acc[3]);
    const __m256d t3 = _mm256_unpackhi_pd(acc[2], acc[3]);
    double* out = L.value + 4 * i;
    _mm256_storeu_pd(out, _mm256_permute2f128_pd(t0, t2, 0x20));
    _mm256_storeu_pd(out + 4, _mm256_permute2f128_pd(t1, t3, 0x20));
    _mm256_storeu_pd(out + 8, _mm256_permute2f128_pd(t0, t2, 0x31));
    _mm256_storeu_pd(out + 12, _mm256_permute2f128_pd(t1, t3, 0x31));
    for (int l = 0; l < 4; ++l) L.summed[i + l] = true;
}

template <int C, int N, typename T>
void sum_all(const TapLanes& L)
{
    const float* table = nullptr;
    if (L.face_count > 0) table = L.faces[0].table;
    for (int i = 0; i + 4 <= L.samples; i += 4)
        if (!L.summed[i]) sum_four<C, N, T>(L, i, table);
}

template <int C, typename T>
void sum_count(const TapLanes& L, int count)
{
    if (count == 6) sum_all<C, 6, T>(L);
    else if (count == 2) sum_all<C, 2, T>(L);
}

template <typename T>
void sum_channels(const TapLanes& L, int channels, int count)
{
    if (channels == 4) sum_count<4, T>(L, count);
    else if (channels == 3) sum_count<3, T>(L, count);
}

}  // namespace

void sum_tap_lanes_avx2(const TapLanes& lanes, int channels, int count, TapTexel texel)
{
    switch (texel) {
    case TapTexel::u8: sum_channels<std::uint8_t>(lanes, channels, count); break;
    case TapTexel::u16: sum_channels<std::uint16_t>(lanes, channels, count); break;
    default: sum_channels<float>(lanes, channels, count); break;
    }
}

}  // namespace omniremap::filter_detail
