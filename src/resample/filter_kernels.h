// The interpolation filters of the filtered resampling, on a padded face:
// every tap is a plain texel read, the apron holding what lies past the
// face's edge.
//
//   nearest   the texel the position falls on (clamped to the face, so the
//             value is one the face holds);
//   bilinear  2 x 2 texels, the tent;
//   bicubic   4 x 4 texels, Catmull-Rom (the cubic convolution with
//             a = -1/2): interpolates, and overshoots next to steps;
//   lanczos   6 x 6 texels, sinc(x) sinc(x / 3) for |x| < 3, the weights
//             of each axis divided by their sum: overshoots next to steps.
// Pixel (i, j)'s centre is at (i + 0.5, j + 0.5). Nothing is clamped: a
// filter that overshoots gives values outside the source's range.
#pragma once

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "lanczos_constants.h"
#include "omniremap/omniremap.h"
#include "padded_face.h"

namespace omniremap {

namespace filter_detail {

// floor(x) of a position kept within [low, high] first, so that a NaN or a
// huge value never reaches the conversion.
inline int floor_within(double x, int low, int high, double& fraction)
{
    if (!(x >= low)) {  // also NaN
        fraction = 0.0;
        return low;
    }
    if (x >= high) {
        fraction = 0.0;
        return high;
    }
    int i = static_cast<int>(x);
    if (i > x) --i;
    fraction = x - i;
    return i;
}

inline int clamp_tap(int i, int low, int high) { return i < low ? low : i > high ? high : i; }

// The taps of one axis: the first index and up to six weights.
struct Taps {
    int first = 0;
    int count = 0;
    double w[6] = {};
};

// Sine and cosine of a in [0, pi / 3) by their Taylor series to the terms
// in a^21 and a^20 (the next terms are below 1e-19): plain multiplications
// and additions, so the same bits on every processor, and a few times
// cheaper than a general sine for the two the Lanczos weights need per
// axis. Nested as 1 - a^2 / (2 3) (1 - a^2 / (4 5) (...)).
inline void sine_cosine_third(double a, double& s, double& c)
{
    using namespace lanczos_constants;
    const double a2 = a * a;
    double ps = 1.0, pc = 1.0;
    for (int k = 9; k >= 0; --k) {
        ps = 1.0 - (a2 * kSine[k]) * ps;
        pc = 1.0 - (a2 * kCosine[k]) * pc;
    }
    s = a * ps;
    c = pc;
}

inline double catmull_rom(double t)
{
    t = std::fabs(t);
    if (t < 1.0) return (1.5 * t - 2.5) * t * t + 1.0;
    if (t < 2.0) return ((-0.5 * t + 2.5) * t - 4.0) * t + 2.0;
    return 0.0;
}

// The six Lanczos weights of the taps i0 - 2 .. i0 + 3 around a position
// whose fraction past texel i0 is f, into w[0], w[stride], ... w[5 stride].
// sin(pi (f - k)) = (-1)^k sin(pi f), and sin(pi (f - k) / 3) by the
// angle-difference rule; sin(pi f) = sin(3 a) = sa (3 - 4 sa^2) of
// a = pi f / 3: one sine and cosine of an angle in [0, pi / 3) for all six
// taps, by their series (sine_cosine_third). The weights are divided by
// their sum, added in tap order. Plain arithmetic without branches, so a
// loop of it over many fractions (lanczos_weights_batch) runs a few lanes
// at a time with the same bits.
inline void lanczos_weights(double f, double* w, ptrdiff_t stride)
{
    using namespace lanczos_constants;
    const double a = kPi * f / 3.0;
    double sa = 0.0, ca = 0.0;
    sine_cosine_third(a, sa, ca);
    const double s1 = sa * (3.0 - 4.0 * (sa * sa));
    double q[6];
    double sum = 0.0;
    for (int k = 0; k < 6; ++k) {
        const double t = f - (k - 2);
        const double sign = ((k - 2) & 1) ? -1.0 : 1.0;
        const double s3 = sa * kCos[k] - ca * kSin[k];
        const double numerator = 3.0 * sign * s1 * s3;
        const double denominator = kPi * kPi * t * t;
        // At a tap's own texel the quotient is 0 / 0: the limit is 1.
        const double quotient = numerator / denominator;
        q[k] = std::fabs(t) > 1e-12 ? quotient : 1.0;
        sum += q[k];
    }
    for (int k = 0; k < 6; ++k) w[k * stride] = q[k] / sum;
}

// lanczos_weights of the fractions f[0 .. n): tap k of fraction i at
// w[k n + i]. A few fractions at a time, as wide as the vector unit chosen
// for the vector math (vector_math.h), each lane the operations of
// lanczos_weights in its order: the same bits at every width
// (lanczos_weights.cpp).
void lanczos_weights_batch(const double* f, double* w, int n);

inline Taps axis_taps(Filter filter, double position, int size, int pad)
{
    Taps taps;
    double f = 0.0;
    const int i0 = floor_within(position - 0.5, -pad, size + pad - 1, f);
    switch (filter) {
    case Filter::bicubic:
        taps.first = i0 - 1;
        taps.count = 4;
        for (int k = 0; k < 4; ++k) taps.w[k] = catmull_rom(f + 1.0 - k);
        break;
    case Filter::lanczos:
        taps.first = i0 - 2;
        taps.count = 6;
        lanczos_weights(f, taps.w, 1);
        break;
    default:  // bilinear and the engine's standard filter
        taps.first = i0;
        taps.count = 2;
        taps.w[0] = 1.0 - f;
        taps.w[1] = f;
        break;
    }
    return taps;
}

}  // namespace filter_detail

namespace filter_detail {

// The weighted sum of the Count x Count texels of the taps into acc, the
// own texels read as type T (the face's texel type: floats, or the samples
// of a held file, each read as its float). Taps all on the face's own
// texels read them by its strides; taps reaching into the apron read each
// texel where it is kept. The same texels and sums in the same order either
// way.
template <int C, int Count, typename T = float>
inline void filter_taps(const PaddedFace& face, const Taps& tx, const Taps& ty, double* acc)
{
    if (tx.first >= 0 && tx.first + Count <= face.width && ty.first >= 0 && ty.first + Count <= face.height) {
        const T* corner = face.own<T>() + tx.first * face.di + ty.first * face.dj;
        for (int m = 0; m < Count; ++m) {
            const T* row = corner + m * face.dj;
            double line[4] = {0.0, 0.0, 0.0, 0.0};
            for (int k = 0; k < Count; ++k) {
                const T* p = row + k * face.di;
                for (int c = 0; c < C; ++c) line[c] += tx.w[k] * static_cast<double>(face.value(p[c]));
            }
            for (int c = 0; c < C; ++c) acc[c] += ty.w[m] * line[c];
        }
        return;
    }
    const int low = -face.pad;
    const int high_x = face.width + face.pad - 1;
    const int high_y = face.height + face.pad - 1;
    int columns[Count];
    for (int k = 0; k < Count; ++k) columns[k] = clamp_tap(tx.first + k, low, high_x);
    for (int m = 0; m < Count; ++m) {
        const int j = clamp_tap(ty.first + m, low, high_y);
        double line[4] = {0.0, 0.0, 0.0, 0.0};
        for (int k = 0; k < Count; ++k) {
            if constexpr (std::is_same_v<T, float>) {
                const float* p = face.texel(columns[k], j);
                for (int c = 0; c < C; ++c) line[c] += tx.w[k] * static_cast<double>(p[c]);
            } else if (face.inside(columns[k], j)) {
                const T* p = face.own<T>() + columns[k] * face.di + j * face.dj;
                for (int c = 0; c < C; ++c) line[c] += tx.w[k] * static_cast<double>(face.value(p[c]));
            } else {
                const float* p = const_cast<PaddedFace&>(face).stored(columns[k], j);
                for (int c = 0; c < C; ++c) line[c] += tx.w[k] * static_cast<double>(p[c]);
            }
        }
        for (int c = 0; c < C; ++c) acc[c] += ty.w[m] * line[c];
    }
}

}  // namespace filter_detail

// The filtered value at (u, v) of a padded face, `C` channels (3 or 4),
// its own texels of type T (the face's texel type).
template <int C, typename T = float>
inline void filter_texels(const PaddedFace& face, Filter filter, double u, double v, double* out)
{
    using namespace filter_detail;
    if (filter == Filter::nearest) {
        double f = 0.0;
        const int i = floor_within(u, 0, face.width - 1, f);
        const int j = floor_within(v, 0, face.height - 1, f);
        const T* p = face.own<T>() + i * face.di + j * face.dj;
        for (int c = 0; c < C; ++c) out[c] = static_cast<double>(face.value(p[c]));
        return;
    }
    const Taps tx = axis_taps(filter, u, face.width, face.pad);
    const Taps ty = axis_taps(filter, v, face.height, face.pad);
    double acc[4] = {0.0, 0.0, 0.0, 0.0};
    // The tap counts as constants, so the loops unroll; the sums keep
    // their order.
    switch (tx.count) {
    case 2: filter_taps<C, 2, T>(face, tx, ty, acc); break;
    case 4: filter_taps<C, 4, T>(face, tx, ty, acc); break;
    default: filter_taps<C, 6, T>(face, tx, ty, acc); break;
    }
    for (int c = 0; c < C; ++c) out[c] = acc[c];
}

}  // namespace omniremap
