// The isocube projection pair: the cubemap's faces, frame and layouts, mapped
// so that every pixel of an n x n face covers the same solid angle,
// 4 pi / (6 n^2).
//
// The side faces 0 to 3 share the band |cos theta| <= 2/3, a quarter of the
// azimuth each, phi linear along the rows and cos theta linear down the
// columns. Faces 4 and 5 hold the caps |cos theta| >= 2/3: cos theta follows
// the larger of the two offsets from the face centre, and phi runs linearly
// around each square ring of equal offset, triangle by triangle:
//
//     face 4, canonical           face 5, canonical
//     +-----------+               +-----------+
//     |\  pi/2   /|               |\  5pi/2  /|
//     | \       / |               | \       / |
//     |0 \  .  / pi               |pi\  .  / 2pi
//     |  /     \  |               |  /     \  |
//     | / 3pi/2 \ |               | / 3pi/2 \ |
//     +-----------+               +-----------+
//
// (the triangle's centre azimuth; left, top, right, bottom).
#pragma once

#include "projection.h"

namespace omniremap {

// Forward: face and position (u, v) on a face of n x n pixels to a direction.
// phi is brought up to 0 or more but not down: on face 5 it reaches 11 pi / 4.
// At the exact centre of face 4 or 5, where the azimuth is undefined, phi is
// 0 (face 4) or pi (face 5). A face index outside 0..5 is taken as face 0.
Angles isocube_to_sphere(int n, int face, double u, double v);
// Inverse: a direction to a face and a position in face-sampler coordinates.
// |cos theta| = 2/3 belongs to a side face; phi = f pi/2 + pi/4 to face f at
// its left edge.
FacePos sphere_to_isocube(int n, double theta, double phi);

// The vector form (projection.h): cos theta is the face's linear term and
// sin theta is formed from 1 - |cos theta| as the formula gives it (o^2 / 3
// on the caps), never as the difference of two near numbers; back, cos
// theta is y and 1 - |y| is (x^2 + z^2) / (1 + |y|), so the caps' radius
// keeps its digits at the poles.
Vector3 isocube_forward(const ProjectionParams& p, int face, double u, double v);
FacePos isocube_inverse(const ProjectionParams& p, const Vector3& d);
void isocube_forward_batch(const ProjectionParams& p, int face, const double* u, const double* v, double* x,
                           double* y, double* z, int n);

}  // namespace omniremap
