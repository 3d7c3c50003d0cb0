#pragma once

#include "../panorama.h"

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

// sample_face with the number of filtered channels fixed, for the engine's
// pixel loop: `Count` is 4 when channels is 4 and 3 otherwise, `channels`
// stays the pixel stride. sample_face itself is this, so both give the same
// bits.
template <int Count>
inline void sample_face_n(const float* face, int width, int height, int channels, double u,
                          double v, Sample& out)
{
    using face_sampler_detail::clamp_index;
    using face_sampler_detail::floor_index;
    const double x = u - 0.5;
    const double y = v - 0.5;
    double fx = 0.0;
    double fy = 0.0;
    const int x0 = floor_index(x, width, fx);
    const int y0 = floor_index(y, height, fy);
    const bool x_in = x0 >= 0 && x0 < width - 1;
    const bool y_in = y0 >= 0 && y0 < height - 1;
    const size_t stride = static_cast<size_t>(width);
    const size_t step = static_cast<size_t>(channels);
    auto pixel = [&](int i, int j) {
        return face + (static_cast<size_t>(j) * stride + static_cast<size_t>(i)) * step;
    };
    if (x_in && y_in) {
        const float* p00 = pixel(x0, y0);
        const float* p10 = p00 + step;
        const float* p01 = p00 + stride * step;
        const float* p11 = p01 + step;
        for (int k = 0; k < Count; ++k) {
            const double top = (1.0 - fx) * static_cast<double>(p00[k]) + fx * static_cast<double>(p10[k]);
            const double bottom =
                (1.0 - fx) * static_cast<double>(p01[k]) + fx * static_cast<double>(p11[k]);
            out.v[k] = static_cast<float>((1.0 - fy) * top + fy * bottom);
        }
    } else if (x_in) {
        const float* p0 = pixel(x0, clamp_index(y0, height));
        const float* p1 = p0 + step;
        for (int k = 0; k < Count; ++k)
            out.v[k] = static_cast<float>((1.0 - fx) * static_cast<double>(p0[k]) +
                                          fx * static_cast<double>(p1[k]));
    } else if (y_in) {
        const float* p0 = pixel(clamp_index(x0, width), y0);
        const float* p1 = p0 + stride * step;
        for (int k = 0; k < Count; ++k)
            out.v[k] = static_cast<float>((1.0 - fy) * static_cast<double>(p0[k]) +
                                          fy * static_cast<double>(p1[k]));
    } else {
        const float* p = pixel(clamp_index(x0, width), clamp_index(y0, height));
        for (int k = 0; k < Count; ++k) out.v[k] = static_cast<float>(p[k]);
    }
}
