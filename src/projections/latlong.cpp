#include "latlong.h"

#include "../constants.h"

namespace omniremap {

Angles latlong_to_sphere(int width, int height, double x, double y)
{
    // Division first, then the product with the constant.
    Angles a;
    a.theta = (y / height) * kPi;
    a.phi = (x / width) * kTwoPi;
    return a;
}

FacePos sphere_to_latlong(int width, int height, double theta, double phi)
{
    // The reciprocal constant first, then the integer size; no division.
    FacePos p;
    p.face = 0;
    p.u = (phi * kInvTwoPi) * width;
    p.v = (theta * kInvPi) * height;
    return p;
}

}  // namespace omniremap
