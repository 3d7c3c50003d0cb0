#include "projections/disc.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace omniremap;

namespace {

using Inverse = FacePos (*)(int, int, double, double);

}  // namespace

TEST(DiscLookups, PositionsInThePicture)
{
    struct Case {
        const char* what;
        Inverse inverse;
        int w, h;
        double theta, phi;
        double u, v;
    };
    const double closeup_v = 50 + 50 * std::sqrt(2.0) * std::sin(M_PI / 6);
    const Case cases[] = {
        {"ball centre", sphere_to_mirror_ball, 100, 100, 0, 1.0, 50, 50},
        {"closeup centre", sphere_to_mirror_ball_closeup, 100, 100, 0, 2.0, 50, 50},
        {"probe centre", sphere_to_light_probe, 100, 100, 0, 3.0, 50, 50},
        {"ball quarter", sphere_to_mirror_ball, 100, 100, M_PI / 2, M_PI / 2, 50, 50 + 50 * std::sin(M_PI / 4)},
        {"closeup pi/3", sphere_to_mirror_ball_closeup, 100, 100, M_PI / 3, M_PI / 2, 50, closeup_v},
        {"probe right", sphere_to_light_probe, 100, 100, M_PI / 2, 0, 75, 50},
        {"probe ellipse", sphere_to_light_probe, 200, 100, M_PI / 2, M_PI / 2, 100, 75},
        {"probe left", sphere_to_light_probe, 100, 100, M_PI / 2, M_PI, 25, 50},
        {"ball rim", sphere_to_mirror_ball, 100, 100, M_PI, 0, 100, 50},
        {"ball ellipse", sphere_to_mirror_ball, 200, 100, M_PI, M_PI / 2, 100, 100},
    };
    for (const Case& c : cases) {
        const FacePos pos = c.inverse(c.w, c.h, c.theta, c.phi);
        EXPECT_EQ(pos.face, 0) << c.what;
        EXPECT_NEAR(pos.u, c.u, 1e-9) << c.what;
        EXPECT_NEAR(pos.v, c.v, 1e-9) << c.what;
    }
    EXPECT_NEAR(closeup_v, 50 + 50 * std::sin(M_PI / 4), 1e-12);  // same radius as the ball at pi/2
}

TEST(DiscLookups, OutsideTheDiscIsNoFace)
{
    // Beyond a right angle from the centre the close-up has no pixel: face
    // -1, which the engine turns into black, alpha included.
    EXPECT_EQ(sphere_to_mirror_ball_closeup(10, 10, 2 * M_PI / 3, 0.3).face, -1);
    EXPECT_EQ(sphere_to_mirror_ball_closeup(10, 10, M_PI / 2 + 1e-6, 0.0).face, -1);
    // The rim itself is inside: the whole sphere fits the ball and the
    // probe, and the close-up reaches a right angle from the centre. The
    // radius of the rim may round to just above 1.
    for (double phi = 0; phi < 6.3; phi += 0.01) {
        EXPECT_EQ(sphere_to_mirror_ball(10, 10, M_PI, phi).face, 0) << phi;
        EXPECT_EQ(sphere_to_mirror_ball_closeup(10, 10, M_PI / 2, phi).face, 0) << phi;
        EXPECT_EQ(sphere_to_light_probe(10, 10, M_PI, phi).face, 0) << phi;
    }
    EXPECT_EQ(sphere_to_light_probe(10, 10, M_PI, M_PI / 2).face, 0);
    // No direction lies beyond the ball's or the probe's rim.
    for (double theta = 0; theta <= M_PI; theta += 0.05)
        for (double phi = -7; phi < 7; phi += 0.1) {
            EXPECT_EQ(sphere_to_mirror_ball(17, 9, theta, phi).face, 0) << theta << " " << phi;
            EXPECT_EQ(sphere_to_light_probe(17, 9, theta, phi).face, 0) << theta << " " << phi;
        }
}
