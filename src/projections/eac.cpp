#include "eac.h"

#include <cmath>

#include "../constants.h"
#include "cube.h"

namespace omniremap {

namespace {

constexpr double kPiOverFour = 0.7853981633974483;
constexpr double kFourOverPi = 1.2732395447351628;

}  // namespace

double eac_warp(double x) { return std::tan(kPiOverFour * x); }
double eac_unwarp(double c) { return kFourOverPi * std::atan(c); }

Angles eac_to_sphere(int n, int face, double u, double v)
{
    const double h = n * 0.5;
    const double r = 1.0 / h;
    // The position on the plain cube face that the even angle stands for.
    const double uc = h * (1.0 + eac_warp(r * u - 1.0));
    const double vc = h * (1.0 + eac_warp(r * v - 1.0));
    const cube_frame::Point p = cube_frame::canonical_point(h, face, uc, vc);
    const double rho = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    Angles a;
    a.theta = std::acos(p.y / rho);
    a.phi = std::atan2(p.z, p.x);
    if (a.phi <= 0.0) a.phi += kTwoPi;
    return a;
}

FacePos sphere_to_eac(int n, double theta, double phi)
{
    const double h = n * 0.5;
    cube_frame::ScaledDirection sd = cube_frame::scaled_direction(theta, phi);
    // The dominant component stays +-1; the other two go to even angles.
    for (int i = 0; i < 3; ++i)
        if (i != sd.axis) sd.d[i] = eac_unwarp(sd.d[i]);
    return cube_frame::face_position(h, sd.axis, sd.d);
}

}  // namespace omniremap
