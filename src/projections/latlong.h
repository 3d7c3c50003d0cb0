#pragma once

#include "projection.h"

namespace omniremap {

// Position (x, y) on a width x height longitude-latitude map to a direction:
// theta = (y / H) * pi, phi = (x / W) * 2 pi.
Angles latlong_to_sphere(int width, int height, double x, double y);
// A direction to a position on the map (face 0).
FacePos sphere_to_latlong(int width, int height, double theta, double phi);

// The vector form (projection.h): the two angles' sines and cosines
// forward; back, phi = atan2(z, x) in [0, 2 pi) and theta =
// atan2(hypot(x, z), y), which keeps every digit at the poles where the
// arc cosine of y would lose half of them. Both on the deterministic
// vector math, one value at a time with the bits of its array functions.
Vector3 latlong_direction(int width, int height, double x, double y);
FacePos latlong_position(int width, int height, const Vector3& d);
Vector3 latlong_forward(const ProjectionParams& p, int face, double u, double v);
FacePos latlong_inverse(const ProjectionParams& p, const Vector3& d);

}  // namespace omniremap
