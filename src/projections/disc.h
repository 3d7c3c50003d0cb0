// Mirror ball, mirror ball close-up and light probe: the sphere held in a disc
// that touches the four edges of one picture. These kinds are sources only,
// so each is an inverse projection: a direction to a position on the
// picture, or to no face at all (face -1) outside the disc, which gives
// black.
#pragma once

#include "projection.h"

namespace omniremap {

FacePos sphere_to_mirror_ball(int width, int height, double theta, double phi);
FacePos sphere_to_mirror_ball_closeup(int width, int height, double theta, double phi);
FacePos sphere_to_light_probe(int width, int height, double theta, double phi);

}  // namespace omniremap
