// Unit vectors and the turn of a whole batch of cube points at once, for
// the engine's pixel loop and the filtered paths alike.
#pragma once

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace omniremap {

// The cube points (x[i], y[i], z[i]) of a batch made unit vectors and
// turned, in place: cube_direction's normalisation and the turn of
// the pixel loops, two lanes at a time. A lane does each sample's operations
// in the same order on the same doubles (square root and division are
// rounded exactly in either form), so the bits are those of the scalar
// steps, which also do an odd last sample.
inline void normalise_and_turn(const double (&R)[3][3], bool mirror, double* x, double* y, double* z, int n)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128d one = _mm_set1_pd(1.0);
    __m128d r[3][3];
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) r[a][b] = _mm_set1_pd(R[a][b]);
    for (; i + 2 <= n; i += 2) {
        const __m128d px = _mm_loadu_pd(x + i), py = _mm_loadu_pd(y + i), pz = _mm_loadu_pd(z + i);
        const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(px, px), _mm_mul_pd(py, py)), _mm_mul_pd(pz, pz));
        const __m128d k = _mm_div_pd(one, _mm_sqrt_pd(sum));
        const __m128d dx = _mm_mul_pd(k, px), dy = _mm_mul_pd(k, py), dz = _mm_mul_pd(k, pz);
        __m128d e[3];
        for (int a = 0; a < 3; ++a)
            e[a] = _mm_add_pd(_mm_add_pd(_mm_mul_pd(r[a][0], dx), _mm_mul_pd(r[a][1], dy)), _mm_mul_pd(r[a][2], dz));
        _mm_storeu_pd(x + i, mirror ? e[2] : e[0]);
        _mm_storeu_pd(y + i, e[1]);
        _mm_storeu_pd(z + i, mirror ? e[0] : e[2]);
    }
#endif
    for (; i < n; ++i) {
        const double k = 1.0 / std::sqrt(x[i] * x[i] + y[i] * y[i] + z[i] * z[i]);
        const double dx = k * x[i], dy = k * y[i], dz = k * z[i];
        const double e0 = R[0][0] * dx + R[0][1] * dy + R[0][2] * dz;
        const double e1 = R[1][0] * dx + R[1][1] * dy + R[1][2] * dz;
        const double e2 = R[2][0] * dx + R[2][1] * dy + R[2][2] * dz;
        x[i] = mirror ? e2 : e0;
        y[i] = e1;
        z[i] = mirror ? e0 : e2;
    }
}

// The cube points (x[i], y[i], z[i]) of a batch made unit vectors in place:
// cube_direction's normalisation, two lanes at a time as above, the same
// bits as the scalar steps.
inline void normalise_batch(double* x, double* y, double* z, int n)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128d one = _mm_set1_pd(1.0);
    for (; i + 2 <= n; i += 2) {
        const __m128d px = _mm_loadu_pd(x + i), py = _mm_loadu_pd(y + i), pz = _mm_loadu_pd(z + i);
        const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(px, px), _mm_mul_pd(py, py)), _mm_mul_pd(pz, pz));
        const __m128d k = _mm_div_pd(one, _mm_sqrt_pd(sum));
        _mm_storeu_pd(x + i, _mm_mul_pd(k, px));
        _mm_storeu_pd(y + i, _mm_mul_pd(k, py));
        _mm_storeu_pd(z + i, _mm_mul_pd(k, pz));
    }
#endif
    for (; i < n; ++i) {
        const double k = 1.0 / std::sqrt(x[i] * x[i] + y[i] * y[i] + z[i] * z[i]);
        x[i] = k * x[i];
        y[i] = k * y[i];
        z[i] = k * z[i];
    }
}

}  // namespace omniremap
