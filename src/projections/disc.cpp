#include "disc.h"

#include <cmath>

#include "../constants.h"

namespace omniremap {

namespace {

// The disc point (a, b) with a^2 + b^2 <= 1 is picture position
// ((W * 0.5) * (a + 1), (H * 0.5) * (b + 1)); outside the disc is black.
// A direction on the rim belongs to the disc: the radius of the rim can
// round to just above 1, so the test allows a hair's breadth beyond it.
constexpr double kRimTolerance = 1e-12;

FacePos disc_position(int width, int height, double a, double b, const DiscPlacement& disc)
{
    FacePos pos;
    if (a * a + b * b > 1.0 + kRimTolerance) {
        pos.face = -1;
        return pos;
    }
    if (disc.placed) {
        // Past the picture's edge the sampler repeats the border, as it does
        // within half a pixel of it.
        pos.u = disc.cx + disc.radius * a;
        pos.v = disc.cy + disc.radius * b;
        return pos;
    }
    pos.u = (width * 0.5) * (a + 1.0);
    pos.v = (height * 0.5) * (b + 1.0);
    return pos;
}

}  // namespace

FacePos sphere_to_mirror_ball(int width, int height, double theta, double phi, const DiscPlacement& disc)
{
    const double r = std::sin(theta * 0.5);
    return disc_position(width, height, std::cos(phi) * r, std::sin(phi) * r, disc);
}

FacePos sphere_to_mirror_ball_closeup(int width, int height, double theta, double phi,
                                      const DiscPlacement& disc)
{
    const double root2 = std::sqrt(2.0);
    const double s = std::sin(theta * 0.5);
    return disc_position(width, height, (std::cos(phi) * root2) * s, (std::sin(phi) * root2) * s, disc);
}

FacePos sphere_to_light_probe(int width, int height, double theta, double phi, const DiscPlacement& disc)
{
    return disc_position(width, height, (std::cos(phi) * theta) * kInvPi,
                         (std::sin(phi) * theta) * kInvPi, disc);
}

FacePos sphere_to_mirror_ball(int width, int height, double theta, double phi)
{
    return sphere_to_mirror_ball(width, height, theta, phi, DiscPlacement{});
}

FacePos sphere_to_mirror_ball_closeup(int width, int height, double theta, double phi)
{
    return sphere_to_mirror_ball_closeup(width, height, theta, phi, DiscPlacement{});
}

FacePos sphere_to_light_probe(int width, int height, double theta, double phi)
{
    return sphere_to_light_probe(width, height, theta, phi, DiscPlacement{});
}

}  // namespace omniremap
