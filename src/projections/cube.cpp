/*
 * Converts between cube face positions and directions by two routes, through the angles theta and
 * phi or directly on vectors, both resting on the header's face tables, so a change there moves
 * both.
 */
#include "cube.h"

#include <cmath>

#include "../constants.h"

namespace omniremap {

namespace cube_frame {

ScaledDirection scaled_direction(double theta, double phi)
{
    const double st = std::sin(theta);
    const double x = st * std::cos(phi);
    const double y = std::cos(theta);
    const double z = st * std::sin(phi);
    const Dominant dom = dominant_axis(x, y, z);
    const double s = 1.0 / dom.m;
    ScaledDirection out;
    out.axis = dom.axis;
    out.d[0] = s * x;
    out.d[1] = s * y;
    out.d[2] = s * z;
    return out;
}

}  // namespace cube_frame

Angles cube_to_sphere(int n, int face, double u, double v)
{
    const double h = n * 0.5;
    const cube_frame::Point p = cube_frame::canonical_point(h, face, u, v);
    const double rho = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    Angles a;
    a.theta = std::acos(p.y / rho);
    a.phi = std::atan2(p.z, p.x);
    // The centre of face 3, (0, 0, -h), gives -pi/2 here and becomes 3 pi/2.
    if (a.phi <= 0.0) a.phi += kTwoPi;
    return a;
}

// Does not undo cube_to_sphere on faces 4 and 5, whose layouts differ: with n = 4, (1, 2) on face
// 4 is cube point (1, 2, 0), which comes back as (2, 1).
FacePos sphere_to_cube(int n, double theta, double phi)
{
    const double h = n * 0.5;
    const cube_frame::ScaledDirection sd = cube_frame::scaled_direction(theta, phi);
    return cube_frame::face_position(h, sd.axis, sd.d);
}

Vector3 cube_forward(const ProjectionParams& p, int face, double u, double v)
{
    return cube_direction(p.face_size, face, u, v);
}

FacePos cube_inverse(const ProjectionParams& p, const Vector3& d) { return cube_face_of(p.face_size, d); }

}  // namespace omniremap
