#include "sh.h"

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
    const size_t per_face = cube.solid_angles.size() / 6;
    std::vector<std::vector<double>> faces(6, std::vector<double>(size_t(3) * count, 0.0));
    for_each_index(6, threads, [&](int64_t f) {
        std::vector<double> y(count);
        std::vector<double>& sums = faces[static_cast<size_t>(f)];
        for (size_t t = size_t(f) * per_face; t < size_t(f + 1) * per_face; ++t) {
            const double d[3] = {cube.directions[3 * t], cube.directions[3 * t + 1], cube.directions[3 * t + 2]};
            const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            const double u[3] = {d[0] / n, d[1] / n, d[2] / n};
            sh_basis(bands, u, y.data());
            const double weight[3] = {cube.colours[3 * t] * cube.solid_angles[t],
                                      cube.colours[3 * t + 1] * cube.solid_angles[t],
                                      cube.colours[3 * t + 2] * cube.solid_angles[t]};
            for (int k = 0; k < count; ++k)
                for (int c = 0; c < 3; ++c) sums[3 * k + c] += weight[c] * y[k];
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
