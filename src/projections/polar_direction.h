#pragma once

#include <cstddef>

#include "../base/vector_math.h"
#include "projection.h"

namespace omniremap {

// The ring projections (HEALPix, isocube) first find a position's azimuth,
// cos theta and sin theta, and only then the one sine and cosine of the
// azimuth; these finish that last step the same way for one position and
// for a run of them, so the two forms give the same bits.

inline Vector3 polar_direction(double phi, double c, double st)
{
    double sp = 0.0, cp = 0.0;
    vm_sincos1(phi, sp, cp);
    return {st * cp, c, st * sp};
}

// On entry x holds the azimuths and z the sines of theta (y, cos theta, is
// already final); on return x and z hold the direction's components.
inline void polar_directions_in_place(double* x, double* z, int n)
{
    constexpr int kChunk = 256;
    double sp[kChunk], cp[kChunk];
    for (int i0 = 0; i0 < n; i0 += kChunk) {
        const int m = n - i0 < kChunk ? n - i0 : kChunk;
        vm_sincos(x + i0, sp, cp, static_cast<size_t>(m));
        for (int i = 0; i < m; ++i) {
            const double st = z[i0 + i];
            x[i0 + i] = st * cp[i];
            z[i0 + i] = st * sp[i];
        }
    }
}

}  // namespace omniremap
