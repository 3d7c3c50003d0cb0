// The tap sums of the filtered paths four sub-samples at a time, one in
// each lane of a vector of doubles (tap_lanes_avx2.cpp, compiled for AVX2
// and run only where the processor has it), or eight at a time with
// AVX-512 (tap_lanes_avx512.cpp). Each lane does filter_taps'
// operations on its own taps in filter_taps' order, so the values have the
// same bits as the sample-by-sample sums.
//
// Plain records only: the kernels, built for AVX2 and AVX-512, include this and
// nothing with inline functions, so that no copy of one built for AVX2 can
// stand in for the baseline's.
#pragma once

#include <cstddef>

namespace omniremap::filter_detail {

enum class TapTexel { u8, u16, f32 };

// A face's own texels: texel (i, j), i in [0, width), j in [0, height), at
// own + i di + j dj, di and dj counting samples (bytes, 16-bit words or
// floats), each 16-bit word the float table[word].
struct TapFace {
    const void* own = nullptr;
    std::ptrdiff_t di = 0;
    std::ptrdiff_t dj = 0;
    int width = 0;
    int height = 0;
    const float* table = nullptr;
};

// A batch's samples as the filtered loop found their taps (first_taps and,
// for Lanczos, the weights of lanczos_weights_batch): sample i on face
// face[i] of `faces` (none when that is not one of them), its texel left
// of and above it (ix, iy) and its fractions there (fx, fy); tap k's
// Lanczos weights at wx[k samples + i] and wy[k samples + i].
struct TapLanes {
    const TapFace* faces = nullptr;
    int face_count = 0;
    const int* face = nullptr;
    const int* ix = nullptr;
    const int* iy = nullptr;
    const double* fx = nullptr;
    const double* fy = nullptr;
    const double* wx = nullptr;
    const double* wy = nullptr;
    int samples = 0;
    double* value = nullptr;  // channel c of sample i at [4 i + c]
    bool* summed = nullptr;   // set for every sample whose value is written
};

// The values of the samples that come four together with all their taps on
// their faces' own texels, `channels` (3 or 4) of type `texel`, `count`
// taps a side (2: the tent, 6: Lanczos): written to value and marked in
// summed; the others (off their faces' own texels, a remainder of fewer
// than four) are left for the caller, unmarked. Only where
// tap_lanes_chosen().
void sum_tap_lanes_avx2(const TapLanes& lanes, int channels, int count, TapTexel texel);

// The same eight samples at a time, for an 8-bit source's samples whose
// texels along x lie next to each other in memory (di = channels): the
// samples it sums are marked, and sum_tap_lanes_avx2 leaves them alone.
// Only where tap_lanes_wide_chosen().
void sum_tap_lanes_avx512(const TapLanes& lanes, int channels, int count);

// Whether the four-lane sums run here: the processor has AVX2 and the vector
// unit chosen (OMNIREMAP_ISA caps it) is AVX or wider.
bool tap_lanes_chosen();
// Whether the eight-lane sums run here too: the vector unit chosen is
// AVX-512.
bool tap_lanes_wide_chosen();

}  // namespace omniremap::filter_detail
