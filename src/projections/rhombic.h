#pragma once

#include "projection.h"

// Forward: face (0 to 11) and position (u, v) on a face of n x n pixels to a direction.
Angles rhombic_to_sphere(int n, int face, double u, double v);
// Inverse: a direction to a face and a position in face-sampler coordinates.
FacePos sphere_to_rhombic(int n, double theta, double phi);
