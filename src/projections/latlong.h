#pragma once

#include "projection.h"

namespace omniremap {

// Position (x, y) on a width x height longitude-latitude map to a direction:
// theta = (y / H) * pi, phi = (x / W) * 2 pi.
Angles latlong_to_sphere(int width, int height, double x, double y);
// A direction to a position on the map (face 0).
FacePos sphere_to_latlong(int width, int height, double theta, double phi);

}  // namespace omniremap
