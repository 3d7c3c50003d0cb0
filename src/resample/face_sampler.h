#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "../panorama.h"

namespace omniremap {

// The one positive quiet NaN for any NaN, for every pixel a conversion
// writes: which of two NaNs a sum keeps follows the order of its operands
// in the registers, which the compiler and the vector unit pick, so the
// engine, its reference loop and the plan's gathers would otherwise write
// different NaNs from a source that holds NaNs of several signs or
// payloads.
inline float quiet_if_nan(float v) { return v != v ? std::numeric_limits<float>::quiet_NaN() : v; }

// Bilinear lookup at the continuous position (u, v) of one face buffer,
// clamped at the buffer's edges: never across into another face. Pixel
// (i, j)'s centre is (i + 0.5, j + 0.5), so the filter is exact there and
// repeats the border row or column within half a pixel of an edge and beyond.
// Elements 0 to 2 of `out` are written, element 3 only when channels is 4.
void sample_face(const float* face, int width, int height, int channels, double u, double v,
                 Sample& out);

namespace face_sampler_detail {

// floor(x) as an integer, kept within [-1, limit] so that a NaN or a huge
// position never reaches the conversion. Every position outside the face is
// clamped to its border anyway, so the bits of the result do not change.
// Inside that range the truncation, stepped down for negative fractions, is
// floor(x) exactly, and x minus it is the same double as x - floor(x).
inline int floor_index(double x, int limit, double& fraction)
{
    if (!(x >= -1.0)) {  // also NaN
        fraction = 0.0;
        return -1;
    }
    if (x >= limit) {
        fraction = 0.0;
        return limit;
    }
    int i = static_cast<int>(x);
    if (i > x) --i;
    fraction = x - i;
    return i;
}

inline int clamp_index(int i, int size)
{
    if (i < 0) return 0;
    if (i > size - 1) return size - 1;
    return i;
}

}  // namespace face_sampler_detail

// A face as the sampler walks it: texel (i, j) of a width x height face, i
// along the face's rows and j down them, is the pixel at origin + i di + j dj
// samples. A face stored as the projection speaks has di = channels and
// dj = width x channels; a face stored turned (a file's way up, a cell of a
// cross) is walked with other steps, so it is sampled where it lies instead
// of being copied into the projection's frame. The values read are the same
// floats either way, so the results are the same bits.
//
// The texels are floats at `origin`, or, for a face of an 8- or 16-bit file
// held as its samples, bytes or 16-bit words at `samples`, each read as the
// float `table` gives it (unorm8_floats(), unorm16_floats()): exactly the
// float a float plane of the same file holds, so the results are the same
// bits again. The engine picks the gather of the texel type once per call,
// not per texel.
struct FaceView {
    const float* origin = nullptr;
    ptrdiff_t di = 0;
    ptrdiff_t dj = 0;
    int width = 0;
    int height = 0;
    Texel texel = Texel::f32;
    const void* samples = nullptr;  // texel u8 or u16
    const float* table = nullptr;   // the float of each sample value
};

// Whether the view has texels to read (a missing face has none).
inline bool has_texels(const FaceView& view)
{
    return view.texel == Texel::f32 ? view.origin != nullptr : view.samples != nullptr;
}

namespace face_sampler_detail {

// Where texel (0, 0) of a face stored `turns` quarter turns clockwise lies,
// in samples from the buffer's first, and the steps along and down it.
inline ptrdiff_t turned_steps(int width, int height, int channels, int turns, ptrdiff_t row_samples,
                              ptrdiff_t& di, ptrdiff_t& dj)
{
    const ptrdiff_t c = channels;
    const ptrdiff_t row = row_samples != 0 ? row_samples : static_cast<ptrdiff_t>(width) * c;
    const ptrdiff_t last_column = static_cast<ptrdiff_t>(width - 1) * c;
    const ptrdiff_t last_row = static_cast<ptrdiff_t>(height - 1) * row;
    switch (turns & 3) {
    case 0: di = c; dj = row; return 0;
    case 1: di = row; dj = -c; return last_column;
    case 2: di = -c; dj = -row; return last_row + last_column;
    default: di = -row; dj = c; return last_row;
    }
}

}  // namespace face_sampler_detail

// The view of a face buffer of `width` x `height` pixels of `channels`
// floats stored `turns` quarter turns clockwise from the frame the sampler
// speaks (square faces only for odd turns), its rows `row_floats` apart (0
// for packed rows, width x channels apart).
inline FaceView turned_view(const float* buffer, int width, int height, int channels, int turns,
                            ptrdiff_t row_floats = 0)
{
    FaceView view;
    view.width = width;
    view.height = height;
    view.origin =
        buffer + face_sampler_detail::turned_steps(width, height, channels, turns, row_floats, view.di, view.dj);
    return view;
}

// The same for a face of texel type `texel` at `buffer` (floats, bytes or
// 16-bit words), its rows `row_samples` samples apart.
inline FaceView turned_view(const void* buffer, Texel texel, int width, int height, int channels, int turns,
                            ptrdiff_t row_samples = 0)
{
    if (texel == Texel::f32)
        return turned_view(static_cast<const float*>(buffer), width, height, channels, turns, row_samples);
    FaceView view;
    view.width = width;
    view.height = height;
    view.texel = texel;
    const ptrdiff_t first =
        face_sampler_detail::turned_steps(width, height, channels, turns, row_samples, view.di, view.dj);
    if (texel == Texel::u8) {
        view.samples = static_cast<const std::uint8_t*>(buffer) + first;
        view.table = unorm8_floats();
    } else {
        view.samples = static_cast<const std::uint16_t*>(buffer) + first;
        view.table = unorm16_floats();
    }
    return view;
}

// The texels of a view as type T (float, std::uint8_t or std::uint16_t,
// which must be the view's texel type) and the float each reads as.
template <typename T>
[[gnu::always_inline]] inline const T* texel_origin(const FaceView& face)
{
    if constexpr (std::is_same_v<T, float>) return face.origin;
    else return static_cast<const T*>(face.samples);
}
[[gnu::always_inline]] inline float texel_float(const FaceView&, float v) { return v; }
[[gnu::always_inline]] inline float texel_float(const FaceView& face, std::uint8_t v) { return face.table[v]; }
[[gnu::always_inline]] inline float texel_float(const FaceView& face, std::uint16_t v) { return face.table[v]; }

// Calls `body` with a value of the texel type of `texel` (float{},
// std::uint8_t{} or std::uint16_t{}), so a caller instantiates its loop
// once per type and picks it once.
template <typename Body>
inline decltype(auto) with_texel_type(Texel texel, Body&& body)
{
    switch (texel) {
    case Texel::u8: return body(std::uint8_t{});
    case Texel::u16: return body(std::uint16_t{});
    default: return body(float{});
    }
}

// Where a bilinear lookup at (u, v) of a face falls: the texel (x0, y0)
// it starts from, already clamped on an axis the lookup does not blend
// along, and the two fractions of the axes it blends along. This is all the
// geometry a lookup holds, so it can be worked out once (a plan of frames)
// and the texels gathered later with the bits of sample_view_n.
struct TexelPos {
    int x0 = 0;
    int y0 = 0;
    double fx = 0.0;
    double fy = 0.0;
    bool x_in = false;  // blends x0 and x0 + 1
    bool y_in = false;  // blends y0 and y0 + 1
};

[[gnu::always_inline]] inline TexelPos texel_position(int width, int height, double u, double v)
{
    using face_sampler_detail::clamp_index;
    using face_sampler_detail::floor_index;
    TexelPos p;
    p.x0 = floor_index(u - 0.5, width, p.fx);
    p.y0 = floor_index(v - 0.5, height, p.fy);
    p.x_in = p.x0 >= 0 && p.x0 < width - 1;
    p.y_in = p.y0 >= 0 && p.y0 < height - 1;
    if (!p.x_in) p.x0 = clamp_index(p.x0, width);
    if (!p.y_in) p.y0 = clamp_index(p.y0, height);
    return p;
}

// Asks the processor to start loading the texels that the lookups at
// (u[i], v[i]) will read. The gathers of a batch go to places far apart in
// a large source, and each waits on memory when it comes to its texels one
// by one; asked for all at once ahead of the gathers, the loads overlap.
// Only a hint: no value read and no result changes.
template <typename T = float>
inline void prefetch_lookups(const FaceView& face, const double* u, const double* v, int count)
{
    const T* origin = texel_origin<T>(face);
    using face_sampler_detail::clamp_index;
    using face_sampler_detail::floor_index;
    for (int i = 0; i < count; ++i) {
        double f;
        const int x = clamp_index(floor_index(u[i] - 0.5, face.width, f), face.width);
        const int y = clamp_index(floor_index(v[i] - 0.5, face.height, f), face.height);
        const int y1 = y + 1 < face.height ? y + 1 : y;
        const T* column = origin + x * face.di;
        __builtin_prefetch(column + y * face.dj);
        __builtin_prefetch(column + y1 * face.dj);
    }
}

// The colour of a lookup at `p` on `face`: `Count` channels filtered, the
// texels of type T (the view's texel type).
template <int Count, typename T = float>
[[gnu::always_inline]] inline void gather_texels(const FaceView& face, const TexelPos& p, Sample& out)
{
    const T* p00 = texel_origin<T>(face) + p.x0 * face.di + p.y0 * face.dj;
    const double fx = p.fx;
    const double fy = p.fy;
    auto at = [&face](const T* texel, int k) { return static_cast<double>(texel_float(face, texel[k])); };
    if (p.x_in && p.y_in) {
        const T* p10 = p00 + face.di;
        const T* p01 = p00 + face.dj;
        const T* p11 = p01 + face.di;
        for (int k = 0; k < Count; ++k) {
            const double top = (1.0 - fx) * at(p00, k) + fx * at(p10, k);
            const double bottom = (1.0 - fx) * at(p01, k) + fx * at(p11, k);
            out.v[k] = static_cast<float>((1.0 - fy) * top + fy * bottom);
        }
    } else if (p.x_in) {
        const T* p1 = p00 + face.di;
        for (int k = 0; k < Count; ++k) out.v[k] = static_cast<float>((1.0 - fx) * at(p00, k) + fx * at(p1, k));
    } else if (p.y_in) {
        const T* p1 = p00 + face.dj;
        for (int k = 0; k < Count; ++k) out.v[k] = static_cast<float>((1.0 - fy) * at(p00, k) + fy * at(p1, k));
    } else {
        for (int k = 0; k < Count; ++k) out.v[k] = static_cast<float>(at(p00, k));
    }
}

// sample_face on a view with the number of filtered channels fixed, for the
// engine's pixel loop: `Count` is 4 when the face has four channels and 3
// otherwise. sample_face itself is this, so both give the same bits: the
// position step and the gather step above, one after the other.
template <int Count, typename T = float>
[[gnu::always_inline]] inline void sample_view_n(const FaceView& face, double u, double v, Sample& out)
{
    gather_texels<Count, T>(face, texel_position(face.width, face.height, u, v), out);
}

// sample_view_n on a view of any texel type, picked at each call: for the
// plain loops, which pay a branch a sample.
template <int Count>
inline void sample_view_any(const FaceView& face, double u, double v, Sample& out)
{
    with_texel_type(face.texel, [&](auto type) { sample_view_n<Count, decltype(type)>(face, u, v, out); });
}

// The same on a face stored as the sampler speaks, `channels` floats a
// pixel (the stride), of which `Count` are filtered.
template <int Count>
inline void sample_face_n(const float* face, int width, int height, int channels, double u,
                          double v, Sample& out)
{
    sample_view_n<Count>(turned_view(face, width, height, channels, 0), u, v, out);
}

}  // namespace omniremap
