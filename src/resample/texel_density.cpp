#include "texel_density.h"

#include <cmath>

#include "../constants.h"

namespace omniremap {

bool has_texel_density(Projection projection)
{
    return projection == Projection::latlong || projection == Projection::cube;
}

void texel_density_batch(const FaceGeometry& g, const double* x, const double* y, const double* z, int n,
                         double* out)
{
    if (g.projection == Projection::latlong) {
        // u = W phi / (2 pi), v = H theta / pi, and a steradian is
        // sin theta dtheta dphi.
        const double scale = (static_cast<double>(g.width) * kInvTwoPi) * (static_cast<double>(g.height) * kInvPi);
        // On the polar axis s is +0 and the quotient +infinity: no branch,
        // so the loop runs on the vector unit (its correctly rounded square
        // roots and quotients, the same bits).
        for (int i = 0; i < n; ++i) out[i] = scale / std::sqrt(x[i] * x[i] + z[i] * z[i]);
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
