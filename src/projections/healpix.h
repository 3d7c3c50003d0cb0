#pragma once

#include "projection.h"

// Forward: face and position (u, v) on a face of n x n pixels to a direction.
Angles healpix_to_sphere(int n, int face, double u, double v);
// Inverse: a direction to a face and a position in face-sampler coordinates.
FacePos sphere_to_healpix(int n, double theta, double phi);
