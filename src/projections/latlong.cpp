/*
 * Maps between pixel positions on a single longitude-latitude picture and directions, given as
 * angles or as unit vectors. Both angles are linear in the pixel coordinates, and the forward and
 * inverse entries only take the picture's size from the parameters and pass the rest on.
 */
#include "latlong.h"

#include "../constants.h"

#include <cmath>

#include "../base/vector_math.h"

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

Vector3 latlong_direction(int width, int height, double x, double y)
{
    const double theta = (y / height) * kPi;
    const double phi = (x / width) * kTwoPi;
    double st = 0.0, ct = 0.0, sp = 0.0, cp = 0.0;
    vm_sincos1(theta, st, ct);
    vm_sincos1(phi, sp, cp);
    return {st * cp, ct, st * sp};
}

FacePos latlong_position(int width, int height, const Vector3& d)
{
    double phi = vm_atan2_1(d.z, d.x);
    // The arc tangent is negative where z < 0: the direction (0, 0, -1) gives -pi/2, becomes 3
    // pi/2 and lands at u = 0.75 width, v = 0.5 height.
    if (phi < 0.0) phi += kTwoPi;
    const double theta = vm_atan2_1(std::sqrt(d.x * d.x + d.z * d.z), d.y);
    FacePos p;
    p.face = 0;
    p.u = (phi * kInvTwoPi) * width;
    p.v = (theta * kInvPi) * height;
    return p;
}

Vector3 latlong_forward(const ProjectionParams& p, int, double u, double v)
{
    return latlong_direction(p.width, p.height, u, v);
}

FacePos latlong_inverse(const ProjectionParams& p, const Vector3& d)
{
    return latlong_position(p.width, p.height, d);
}

}  // namespace omniremap
