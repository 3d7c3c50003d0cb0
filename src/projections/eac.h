// The equi-angular cubemap: the cubemap's faces and frame, with each face
// coordinate spaced evenly in angle instead of in its tangent. A stored
// coordinate x in [-1, 1] across a face is the cube coordinate
// tan(pi/4 x), so every pixel column of a face spans the same angle seen
// from the centre; x = (4 / pi) atan(c) back. The warp keeps -1, 0 and +1:
// face centres, edge midpoints, corners and edges agree with the cubemap.
#pragma once

#include "projection.h"

namespace omniremap {

// Forward: face and position (u, v) on a face of n x n pixels to a direction,
// in the cube family's canonical layout. phi lies in (0, 2 pi]. A face index
// outside 0..5 is taken as face 0.
Angles eac_to_sphere(int n, int face, double u, double v);
// Inverse: a direction to a face and a position in face-sampler coordinates
// (the cube family's sampling layout).
FacePos sphere_to_eac(int n, double theta, double phi);

// The warp from a stored coordinate x in [-1, 1] to the cube coordinate,
// tan(pi/4 x), and back, (4 / pi) atan(c).
double eac_warp(double x);
double eac_unwarp(double c);

// The vector form (projection.h): the cube point (1, tan(pi/4 a), tan(pi/4 b))
// in the face's frame, normalised; back, (4 / pi) atan2(c, m) of each
// smaller component c against the dominant magnitude m, with no division.
Vector3 eac_forward(const ProjectionParams& p, int face, double u, double v);
FacePos eac_inverse(const ProjectionParams& p, const Vector3& d);
void eac_forward_batch(const ProjectionParams& p, int face, const double* u, const double* v, double* x,
                       double* y, double* z, int n);

}  // namespace omniremap
