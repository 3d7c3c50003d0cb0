#include "sh.h"

#include <algorithm>
#include <cmath>

#include "../resample/workers.h"
#include "cube_texels.h"

namespace omniremap {

namespace {
constexpr double kPi = 3.14159265358979323846;

double factorial_ratio(int l, int m)  // (l - m)! / (l + m)!
{
    double r = 1.0;
    for (int k = l - m + 1; k <= l + m; ++k) r /= k;
    return r;
}
}  // namespace

namespace {

// sqrt((2l + 1) / 4 pi (l - m)! / (l + m)!), and sqrt(2) times it for m > 0,
// for every l and m up to the highest band, made once.
struct ShNorms {
    double k[kMaxShBand + 1][kMaxShBand + 1];
    ShNorms()
    {
        for (int l = 0; l <= kMaxShBand; ++l)
            for (int m = 0; m <= l; ++m) {
                const double n = std::sqrt((2.0 * l + 1.0) / (4.0 * kPi) * factorial_ratio(l, m));
                k[l][m] = m == 0 ? n : std::sqrt(2.0) * n;
            }
    }
};

const ShNorms& sh_norms()
{
    static const ShNorms norms;
    return norms;
}

// The sign each coefficient takes when the direction's coordinate `axis`
// (0 x, 1 y, 2 z) changes sign: x^m's real and imaginary parts and the
// Legendre polynomial's parity in z.
void mirror_signs(int axis, int bands, double* signs)
{
    for (int l = 0; l <= bands; ++l)
        for (int m = 0; m <= l; ++m) {
            const int base = l * (l + 1);
            const double odd_m = m % 2 == 0 ? 1.0 : -1.0;
            double cos_part = 1.0, sin_part = 1.0;
            if (axis == 0) cos_part = odd_m, sin_part = -odd_m;
            if (axis == 1) sin_part = -1.0;
            if (axis == 2) cos_part = sin_part = (l - m) % 2 == 0 ? 1.0 : -1.0;
            signs[base + m] = cos_part;
            if (m > 0) signs[base - m] = sin_part;
        }
}

// The coordinate a face's columns (or rows) run along.
int axis_along(int face, bool columns)
{
    double a[3], b[3];
    face_point(face, 0.0, 0.0, a);
    face_point(face, columns ? 1.0 : 0.0, columns ? 0.0 : 1.0, b);
    int axis = 0;
    for (int c = 1; c < 3; ++c)
        if (std::abs(b[c] - a[c]) > std::abs(b[axis] - a[axis])) axis = c;
    return axis;
}

}  // namespace

void sh_basis(int bands, const double d[3], double* out)
{
    const ShNorms& norms = sh_norms();
    const double z = d[2];
    const double rho = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    // cos(m phi) rho^m and sin(m phi) rho^m by recurrence, so no angle is
    // taken of a direction near the pole.
    double cm[kMaxShBand + 1], sm[kMaxShBand + 1];
    cm[0] = 1.0;
    sm[0] = 0.0;
    for (int m = 1; m <= bands; ++m) {
        cm[m] = d[0] * cm[m - 1] - d[1] * sm[m - 1];
        sm[m] = d[0] * sm[m - 1] + d[1] * cm[m - 1];
    }
    (void)rho;
    // P_l^m(z) / rho^m without the Condon-Shortley phase.
    for (int m = 0; m <= bands; ++m) {
        double pmm = 1.0;
        for (int k = 1; k <= m; ++k) pmm *= 2.0 * k - 1.0;
        double p_prev = 0.0, p = pmm;
        for (int l = m; l <= bands; ++l) {
            if (l == m + 1) {
                p_prev = p;
                p = z * (2.0 * m + 1.0) * pmm;
            } else if (l > m + 1) {
                const double next = ((2.0 * l - 1.0) * z * p - (l + m - 1.0) * p_prev) / (l - m);
                p_prev = p;
                p = next;
            }
            const double k = norms.k[l][m];
            const int base = l * (l + 1);
            if (m == 0) {
                out[base] = k * p;
            } else {
                out[base + m] = k * p * cm[m];
                out[base - m] = k * p * sm[m];
            }
        }
    }
}

std::vector<double> sh_project(const CubeLevel& cube, int bands, int threads)
{
    const int count = (bands + 1) * (bands + 1);
    const int n = cube.size;
    // Gauss-Legendre, 3 points on [-1, 1].
    const double nodes[3] = {-std::sqrt(0.6), 0.0, std::sqrt(0.6)};
    const double weights[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
    // A face is symmetric under s -> -s and t -> -t, which mirror one
    // coordinate of the sphere each: a texel's patch integrals give its
    // three mirror images' by signs, so a quarter of each face is
    // integrated. One sum a pair of mirror rows, every pair its own task,
    // added up in order afterwards: the same bits on any number of threads.
    const int pairs = (n + 1) / 2;
    std::vector<double> rows(size_t(6) * pairs * 3 * count, 0.0);
    for_each_index(int64_t{6} * pairs, threads, [&](int64_t row) {
        const int f = static_cast<int>(row / pairs), j = static_cast<int>(row % pairs);
        std::vector<double> y(count), patch(count), flip_s(count), flip_t(count);
        mirror_signs(axis_along(f, true), bands, flip_s.data());
        mirror_signs(axis_along(f, false), bands, flip_t.data());
        double* sums = &rows[size_t(row) * 3 * count];
        const double half = 1.0 / n;  // half a texel in face coordinates
        const int mirror_j = n - 1 - j;
        for (int i = 0; i < (n + 1) / 2; ++i) {
            std::fill(patch.begin(), patch.end(), 0.0);
            const double s0 = (2.0 * i + 1.0) / n - 1.0, t0 = (2.0 * j + 1.0) / n - 1.0;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    const double s = s0 + half * nodes[a], t = t0 + half * nodes[b];
                    double p[3];
                    face_point(f, s, t, p);
                    const double r2 = 1.0 + s * s + t * t;
                    const double r = std::sqrt(r2);
                    const double u[3] = {p[0] / r, p[1] / r, p[2] / r};
                    // dOmega = ds dt / r^3
                    const double w = weights[a] * weights[b] * half * half / (r2 * r);
                    sh_basis(bands, u, y.data());
                    for (int k = 0; k < count; ++k) patch[k] += w * y[k];
                }
            const int mirror_i = n - 1 - i;
            // The texel and its images (each once: a middle row or column
            // of an odd face is its own image).
            const int xs[2] = {i, mirror_i}, ys[2] = {j, mirror_j};
            for (int q = 0; q < 4; ++q) {
                const bool across = q & 1, down = q & 2;
                if ((across && mirror_i == i) || (down && mirror_j == j)) continue;
                const float* colour = &cube.colours[3 * ((size_t(f) * n + ys[down]) * n + xs[across])];
                for (int k = 0; k < count; ++k) {
                    const double sign = (across ? flip_s[k] : 1.0) * (down ? flip_t[k] : 1.0);
                    for (int c = 0; c < 3; ++c) sums[3 * k + c] += colour[c] * (sign * patch[k]);
                }
            }
        }
    });
    std::vector<double> total(size_t(3) * count, 0.0);
    for (int64_t row = 0; row < int64_t{6} * pairs; ++row)
        for (size_t i = 0; i < total.size(); ++i) total[i] += rows[size_t(row) * total.size() + i];
    return total;
}

double sh_cosine_band(int l)
{
    if (l == 0) return 1.0;
    if (l == 1) return 2.0 / 3.0;
    if (l % 2 == 1) return 0.0;
    // A_l = 2 pi (-1)^(l/2 - 1) / ((l + 2)(l - 1)) * l! / (2^l ((l/2)!)^2)
    double f = 1.0;
    for (int k = 1; k <= l; ++k) f *= k;
    double h = 1.0;
    for (int k = 1; k <= l / 2; ++k) h *= k;
    const double a = 2.0 * kPi * ((l / 2 - 1) % 2 == 0 ? 1.0 : -1.0) / ((l + 2.0) * (l - 1.0)) * f /
                     (std::ldexp(1.0, l) * h * h);
    return a / kPi;
}

}  // namespace omniremap
