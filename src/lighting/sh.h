// Spherical harmonics of an environment: the real orthonormal basis up to
// band 8, and the projection of a cube's radiance onto it.
#pragma once

#include <vector>

#include "cube_texels.h"

namespace omniremap {

constexpr int kMaxShBand = 8;

// Y_k(d) for k = l (l + 1) + m, l = 0..bands, m = -l..l, of the unit
// direction d: the real orthonormal harmonics with the polar axis +z and
// azimuth from +x towards +y, without the Condon-Shortley phase (Y_1,-1 is
// proportional to y, Y_1,0 to z, Y_1,1 to x).
void sh_basis(int bands, const double d[3], double* out);

// The coefficients of the radiance (3 per k: R, G, B), the integral over
// the sphere of L(d) Y_k(d), the radiance constant over each texel and Y_k
// integrated over the texel's patch of sphere (3 x 3 Gauss points on the
// face, weighted by the solid angle each stands for), so that a constant
// environment has no harmonic beyond band 0 however coarse the cube.
// Each face's sums on a thread of its own, added in face order (the same
// bits on any thread count).
std::vector<double> sh_project(const CubeLevel& cube, int bands, int threads = 1);

// The factor of band l of the clamped cosine's convolution divided by pi,
// A_l / pi (1, 2/3, 1/4, 0, -1/24, ...): the irradiance over pi of an
// environment is sum_k A_l / pi * c_k * Y_k(n).
double sh_cosine_band(int l);

}  // namespace omniremap
