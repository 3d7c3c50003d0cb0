// Mirror ball, mirror ball close-up and light probe: the sphere held in a disc
// that touches the four edges of one picture. These kinds are sources only,
// so each is an inverse projection: a direction to a position on the
// picture, or to no face at all (face -1) outside the disc, which gives
// black.
#pragma once

#include "projection.h"

namespace omniremap {

// Where the disc lies in the picture: without a Disc the disc touching the
// four edges (an ellipse in a picture that is not square); or, for a
// photograph not cropped to it, the Disc's circle.

FacePos sphere_to_mirror_ball(int width, int height, double theta, double phi, const std::optional<Disc>& disc);
FacePos sphere_to_mirror_ball_closeup(int width, int height, double theta, double phi,
                                      const std::optional<Disc>& disc);
FacePos sphere_to_light_probe(int width, int height, double theta, double phi, const std::optional<Disc>& disc);

// The same with the disc touching the picture's edges.
FacePos sphere_to_mirror_ball(int width, int height, double theta, double phi);
FacePos sphere_to_mirror_ball_closeup(int width, int height, double theta, double phi);
FacePos sphere_to_light_probe(int width, int height, double theta, double phi);

// The vector form (projection.h); sources only, so inverses only. The
// disc point of each comes straight from the direction: the ball's
// (x, z) / sqrt(2 (1 + y)), the close-up's (x, z) / sqrt(1 + y), the
// probe's (x, z) atan2(r, y) / (pi r) with r = hypot(x, z); 1 + y is formed
// as (x^2 + z^2) / (1 - y) towards the back, where it would cancel. The
// one direction straight behind is the whole rim; it takes the rim's point
// at +x. Outside the disc: kNotCovered.
FacePos mirror_ball_inverse(const ProjectionParams& p, const Vector3& d);
FacePos mirror_ball_closeup_inverse(const ProjectionParams& p, const Vector3& d);
FacePos light_probe_inverse(const ProjectionParams& p, const Vector3& d);
// The light probe's over arrays, its arc tangents on the vector math.
void light_probe_inverse_batch(const ProjectionParams& p, const double* x, const double* y, const double* z,
                               int* face, double* u, double* v, int n);
// The two mirror balls' over arrays: the scalar functions' operations on
// every sample, without a call through the projection table for each.
void mirror_ball_inverse_batch(const ProjectionParams& p, const double* x, const double* y, const double* z,
                               int* face, double* u, double* v, int n);
void mirror_ball_closeup_inverse_batch(const ProjectionParams& p, const double* x, const double* y,
                                       const double* z, int* face, double* u, double* v, int n);

}  // namespace omniremap
