// The unicube projection pair: the cubemap's faces, frame and layouts, with
// one odd, increasing warp of [-1, 1] between each cube coordinate and the
// direction. The warp keeps -1, 0 and +1, so face centres, edge midpoints,
// corners and the face edges themselves agree with the cubemap.
#pragma once

#include "projection.h"

namespace omniremap {

// Forward: face and position (u, v) on a face of n x n pixels to a direction.
// phi lies in [0, 2 pi): unlike the cubemap, the centre of face 0 gives 0.
// A face index outside 0..5 is taken as face 0.
Angles unicube_to_sphere(int n, int face, double u, double v);
// Inverse: a direction to a face and a position in face-sampler coordinates.
FacePos sphere_to_unicube(int n, double theta, double phi);

// The warp from a cube coordinate w in [-1, 1] to a unicube coordinate:
// s = sin(w pi / 6), s / sqrt(0.5 - s^2).
double unicube_warp(double w);
// Its inverse: (6 / pi) asin(t / sqrt(2 t^2 + 2)).
double unicube_unwarp(double t);

// The vector form (projection.h): the face's constant term stays +-1 and the
// two others go through the warp; back, the two smaller components divided
// by the dominant one are unwarped as (6 / pi) atan2(t, sqrt(t^2 + 2)), the
// arc sine above without its argument near 1.
Vector3 unicube_forward(const ProjectionParams& p, int face, double u, double v);
FacePos unicube_inverse(const ProjectionParams& p, const Vector3& d);
void unicube_forward_batch(const ProjectionParams& p, int face, const double* u, const double* v, double* x,
                           double* y, double* z, int n);

}  // namespace omniremap
