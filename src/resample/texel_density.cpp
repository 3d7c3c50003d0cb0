#include "texel_density.h"

#include <cmath>
#include <limits>

#include "../constants.h"

namespace omniremap {

bool has_texel_density(Projection projection)
{
    return projection == Projection::latlong || projection == Projection::cube;
}

void texel_density_batch(const FaceGeometry& g, const double* x, const double* y, const double* z, int n,
                         double* out)
{
    constexpr double kInfinite = std::numeric_limits<double>::infinity();
    if (g.projection == Projection::latlong) {
        // u = W phi / (2 pi), v = H theta / pi, and a steradian is
        // sin theta dtheta dphi.
        const double scale = (static_cast<double>(g.width) * kInvTwoPi) * (static_cast<double>(g.height) * kInvPi);
        for (int i = 0; i < n; ++i) {
            const double s = std::sqrt(x[i] * x[i] + z[i] * z[i]);
            out[i] = s > 0.0 ? scale / s : kInfinite;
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
        const double m = std::fmax(ax, std::fmax(ay, az));
        out[i] = m > 0.0 ? h2 / (m * m * m) : kInfinite;
    }
}

}  // namespace omniremap
