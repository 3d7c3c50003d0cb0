/*
 * Tabulates the split-sum scale and bias by averaging importance-sampled half-vectors. Each table
 * texel is one independent integral over 1024 samples, taken at the texel's centre. Rows are
 * shared out among threads and write to separate pixels, so they need no lock.
 */
#include "brdf.h"

#include <cmath>
#include <cstdint>

#include "../resample/workers.h"

namespace omniremap {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Mirrors the 32 bits and divides by 2 to the 32nd, so 1, 2, 3 give 0.5, 0.25, 0.75.
double radical_inverse(uint32_t bits)
{
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    return bits * 2.3283064365386963e-10;
}
}  // namespace

void brdf_point(double n_dot_v, double roughness, int samples, double& a, double& b)
{
    const double alpha = roughness * roughness;
    const double a2 = alpha * alpha;
    // The normal is the z axis, and the view lies in the xz plane, as the lobe is the same all
    // round.
    const double v[3] = {std::sqrt(1.0 - n_dot_v * n_dot_v), 0.0, n_dot_v};
    a = b = 0.0;
    for (int k = 0; k < samples; ++k) {
        // The half step keeps u1 below 1, so cos_h stays above 0 for the division further down.
        const double u1 = (k + 0.5) / samples, u2 = radical_inverse(static_cast<uint32_t>(k));
        const double phi = 2.0 * kPi * u2;
        const double cos_h = std::sqrt((1.0 - u1) / (1.0 + (a2 - 1.0) * u1));
        const double sin_h = std::sqrt(1.0 - cos_h * cos_h);
        const double h[3] = {sin_h * std::cos(phi), sin_h * std::sin(phi), cos_h};
        const double v_dot_h = v[0] * h[0] + v[1] * h[1] + v[2] * h[2];
        const double n_dot_l = 2.0 * v_dot_h * h[2] - v[2];
        // Such samples add nothing but still count in the division by `samples`.
        if (n_dot_l <= 0.0 || v_dot_h <= 0.0) continue;
        // Height-correlated Smith, as the visibility term V = G / (4 NdotL NdotV).
        const double lambda_v = n_dot_l * std::sqrt(n_dot_v * n_dot_v * (1.0 - a2) + a2);
        const double lambda_l = n_dot_v * std::sqrt(n_dot_l * n_dot_l * (1.0 - a2) + a2);
        const double vis = 0.5 / (lambda_v + lambda_l);
        // The sample's weight over its probability D(h) NdotH / (4 VdotH).
        const double g = vis * 4.0 * n_dot_l * v_dot_h / cos_h;
        // Schlick's F0 + (1 - F0) * fc splits into F0 * (1 - fc) + fc, hence the two sums.
        const double fc = std::pow(1.0 - v_dot_h, 5.0);
        a += (1.0 - fc) * g;
        b += fc * g;
    }
    a /= samples;
    b /= samples;
}

Image brdf_table(int n, bool multiple_scattering, int threads)
{
    Image table{n, n, 3, {}};
    table.pixels.assign(size_t(n) * n * 3, 0.0f);
    for_each_index(n, threads, [&](int64_t j) {
        for (int i = 0; i < n; ++i) {
            double a = 0.0, b = 0.0;
            brdf_point((i + 0.5) / n, (j + 0.5) / n, 1024, a, b);
            float* out = &table.pixels[(size_t(j) * n + i) * 3];
            out[0] = static_cast<float>(a);
            out[1] = static_cast<float>(b);
            // A sum of 0.8 gives 1 / 0.8 - 1 = 0.25.
            out[2] = multiple_scattering && a + b > 0.0 ? static_cast<float>(1.0 / (a + b) - 1.0) : 0.0f;
        }
    });
    return table;
}

}  // namespace omniremap
