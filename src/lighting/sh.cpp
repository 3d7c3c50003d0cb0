#include "sh.h"

#include <algorithm>
#include <cmath>

#include "../resample/workers.h"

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

void sh_basis(int bands, const double d[3], double* out)
{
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
            const double k = std::sqrt((2.0 * l + 1.0) / (4.0 * kPi) * factorial_ratio(l, m));
            const int base = l * (l + 1);
            if (m == 0) {
                out[base] = k * p;
            } else {
                out[base + m] = std::sqrt(2.0) * k * p * cm[m];
                out[base - m] = std::sqrt(2.0) * k * p * sm[m];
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
    std::vector<std::vector<double>> faces(6, std::vector<double>(size_t(3) * count, 0.0));
    for_each_index(6, threads, [&](int64_t face) {
        const int f = static_cast<int>(face);
        std::vector<double> y(count), patch(count);
        std::vector<double>& sums = faces[static_cast<size_t>(f)];
        const double half = 1.0 / n;  // half a texel in face coordinates
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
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
                const float* colour = &cube.colours[3 * ((size_t(f) * n + j) * n + i)];
                for (int k = 0; k < count; ++k)
                    for (int c = 0; c < 3; ++c) sums[3 * k + c] += colour[c] * patch[k];
            }
    });
    std::vector<double> total(size_t(3) * count, 0.0);
    for (const std::vector<double>& face : faces)
        for (size_t i = 0; i < total.size(); ++i) total[i] += face[i];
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
