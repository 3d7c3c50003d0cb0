#include "texel_density.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "../constants.h"

namespace omniremap {

bool has_texel_density(Projection projection)
{
    return projection == Projection::latlong || projection == Projection::cube || projection == Projection::eac ||
           projection == Projection::healpix || projection == Projection::unicube ||
           projection == Projection::isocube;
}

void texel_density_batch(const FaceGeometry& g, const double* x, const double* y, const double* z, int n,
                         double* out)
{
    if (g.projection == Projection::latlong) {
        // u = W phi / (2 pi), v = H theta / pi, and a steradian is
        // sin theta dtheta dphi.
        const double scale = (static_cast<double>(g.width) * kInvTwoPi) * (static_cast<double>(g.height) * kInvPi);
        // On the polar axis s is +0 and the quotient +infinity: no branch,
        // so the loop runs two lanes at a time (correctly rounded square
        // roots and quotients, the same bits as the scalar steps; the
        // compiler keeps std::sqrt scalar for its error number).
        int i = 0;
#if defined(__SSE2__)
        const __m128d k = _mm_set1_pd(scale);
        for (; i + 2 <= n; i += 2) {
            const __m128d px = _mm_loadu_pd(x + i), pz = _mm_loadu_pd(z + i);
            _mm_storeu_pd(out + i, _mm_div_pd(k, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(px, px), _mm_mul_pd(pz, pz)))));
        }
#endif
        for (; i < n; ++i) out[i] = scale / std::sqrt(x[i] * x[i] + z[i] * z[i]);
        return;
    }
    if (g.projection == Projection::healpix || g.projection == Projection::isocube) {
        // Both are equal-area: HEALPix's twelve faces of n x n texels each
        // cover a twelfth of the sphere evenly, the isocube's six a sixth.
        const double faces = g.projection == Projection::healpix ? 12.0 : 6.0;
        const double density = faces * 0.25 * (static_cast<double>(g.n) * g.n) * kInvPi;
        for (int i = 0; i < n; ++i) out[i] = density;
        return;
    }
    if (g.projection == Projection::unicube) {
        // The unicube: u / h = 1 + w(t), t = a / m the plain cube's
        // coordinate and w(t) = (6 / pi) atan(t / sqrt(t^2 + 2)), so
        // w'(t) = (6 / pi) / ((t^2 + 1) sqrt(t^2 + 2)), and h^2 / m^3 times
        // w'(a / m) w'(b / m) is
        //   h^2 (36 / pi^2) m^3 / ((m^2 + a^2) (m^2 + b^2) sqrt((2 m^2 + a^2) (2 m^2 + b^2))).
        // As on the equi-angular cube, the products over all three squares
        // hold the largest's own factors 2 M and 3 M, which come out as
        // 2 sqrt 3 M^3 above: (72 sqrt 3 / pi^2) h^2 M^3 over the products.
        const double h = g.n * 0.5;
        const double k = 72.0 * 1.7320508075688772 * kInvPi * kInvPi * (h * h);
        for (int i = 0; i < n; ++i) {
            const double p = x[i] * x[i], q = y[i] * y[i], r = z[i] * z[i];
            const double a = p > q ? p : q;
            const double big = a > r ? a : r;
            const double one = (big + p) * (big + q) * (big + r);
            const double two = (2.0 * big + p) * (2.0 * big + q) * (2.0 * big + r);
            out[i] = k * (big * big * big) / (one * std::sqrt(two));
        }
        return;
    }
    if (g.projection == Projection::eac) {
        // The equi-angular cube: u / h = 1 + (4 / pi) atan(a / m), so each
        // axis's texels per unit of the plain cube's plane fall by
        // 1 + (a / m)^2, and h^2 / m^3 becomes
        // (4 h / pi)^2 m / ((m^2 + a^2) (m^2 + b^2)), a and b the other two
        // components. With the three squares p, q, r and M = m^2 one of the
        // factors M + p, M + q, M + r is 2 M: the product of all three over
        // 2 M is the denominator, with no branch on which axis is largest.
        const double k = (static_cast<double>(g.n) * 2.0 * kInvPi) * (static_cast<double>(g.n) * 2.0 * kInvPi);
        for (int i = 0; i < n; ++i) {
            const double p = x[i] * x[i], q = y[i] * y[i], r = z[i] * z[i];
            const double a = p > q ? p : q;
            const double big = a > r ? a : r;
            const double m = std::sqrt(big);
            out[i] = k * (m * (2.0 * big)) / ((big + p) * (big + q) * (big + r));
        }
        return;
    }
    // The cube: u / h = 1 + a / m on the face whose axis has the largest
    // component m, and the plane at distance 1 holds 1 / m^3 of its area a
    // steradian.
    const double h = g.n * 0.5;
    const double h2 = h * h;
    for (int i = 0; i < n; ++i) {
        const double ax = std::fabs(x[i]), ay = std::fabs(y[i]), az = std::fabs(z[i]);
        const double a = ax > ay ? ax : ay;
        const double m = a > az ? a : az;
        out[i] = h2 / (m * m * m);
    }
}

}  // namespace omniremap
