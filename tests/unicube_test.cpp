// The unicube pair's numeric cases and its warp.
#include "projections/unicube.h"

#include <gtest/gtest.h>

#include <cmath>

#include "constants.h"
#include "projections/cube.h"
#include "test_support.h"

using namespace omniremap;

namespace {

using testing_support::angle_between;
using testing_support::direction;

// The warp is odd and keeps -1, 0 and 1 in place, but draws values between them toward the middle:
// 0.5 becomes about 0.393. Later cases rest on these fixed points.
TEST(UnicubeWarp, KeepsEndsAndMiddle)
{
    EXPECT_NEAR(unicube_warp(-1.0), -1.0, 1e-15);
    EXPECT_EQ(unicube_warp(0.0), 0.0);
    EXPECT_NEAR(unicube_warp(1.0), 1.0, 1e-15);
    EXPECT_NEAR(unicube_warp(0.5), 0.3933198931, 1e-9);
    EXPECT_NEAR(unicube_warp(-0.5), -0.3933198931, 1e-9);
}

TEST(UnicubeWarp, InverseUndoesIt)
{
    // The step is 1/16, exact in binary, so the loop gathers no rounding error and really reaches
    // 0 and 1.
    for (double w = -1.0; w <= 1.0; w += 0.0625) EXPECT_NEAR(unicube_unwarp(unicube_warp(w)), w, 1e-14) << w;
    EXPECT_NEAR(unicube_unwarp(1.0), 1.0, 1e-15);
    EXPECT_NEAR(unicube_unwarp(-1.0), -1.0, 1e-15);
}

TEST(Unicube, CentresOfFaces)
{
    const FacePos p0 = sphere_to_unicube(8, kHalfPi, 0.0);
    EXPECT_EQ(p0.face, 0);
    EXPECT_NEAR(p0.u, 4.0, 1e-12);
    EXPECT_NEAR(p0.v, 4.0, 1e-12);
    // Theta is measured from the pole, so 0 points at the centre of face 4 whatever phi is.
    const FacePos p4 = sphere_to_unicube(8, 0.0, 0.0);
    EXPECT_EQ(p4.face, 4);
    EXPECT_NEAR(p4.u, 4.0, 1e-12);
    EXPECT_NEAR(p4.v, 4.0, 1e-12);
    // phi = 0 stays 0 here, unlike the cubemap's 2 pi.
    const Angles a = unicube_to_sphere(8, 0, 4.0, 4.0);
    EXPECT_NEAR(a.theta, kHalfPi, 1e-15);
    EXPECT_EQ(a.phi, 0.0);
}

struct SameAsCubeCase {
    double u, v;
    double theta, phi;
};

TEST(Unicube, CornersAndEdgeMidpointsAgreeWithTheCubemap)
{
    // On a face of 8, u or v of 0 and 4 scale to an end and the middle of the -1 to 1 range, where
    // the warp changes nothing.
    const SameAsCubeCase cases[] = {
        {0.0, 0.0, std::acos(1.0 / std::sqrt(3.0)), kPi / 4},  // a corner of the cube
        {0.0, 4.0, kHalfPi, kPi / 4},                         // middle of the left edge
    };
    for (const SameAsCubeCase& c : cases) {
        const Angles uni = unicube_to_sphere(8, 0, c.u, c.v);
        const Angles cube = cube_to_sphere(8, 0, c.u, c.v);
        EXPECT_NEAR(uni.theta, c.theta, 1e-14);
        EXPECT_NEAR(uni.phi, c.phi, 1e-14);
        // Compared as directions, so that longitudes a full turn apart would still agree.
        EXPECT_LT(angle_between(direction(uni.theta, uni.phi), direction(cube.theta, cube.phi)), 1e-14);
    }
}

TEST(Unicube, EightPixelRoundTripsDifferFromTheCubemap)
{
    // These scale to 2 * 1.25 / 8 - 1 = -0.6875 and -0.8125 in size, away from the warp's fixed
    // points, so the two projections must part.
    const Angles uni = unicube_to_sphere(8, 0, 1.25, 0.75);
    const Angles cube = cube_to_sphere(8, 0, 1.25, 0.75);
    EXPECT_GT(angle_between(direction(uni.theta, uni.phi), direction(cube.theta, cube.phi)), 1e-3);
    const FacePos p0 = sphere_to_unicube(8, uni.theta, uni.phi);
    EXPECT_EQ(p0.face, 0);
    EXPECT_NEAR(p0.u, 1.25, 1e-12);
    EXPECT_NEAR(p0.v, 0.75, 1e-12);
    // On faces 4 and 5 the trip is not an identity: (u, v) comes back as (8 - v, u), a quarter
    // turn, so (1.25, 0.75) gives (7.25, 1.25).
    for (int face : {4, 5}) {
        const Angles a = unicube_to_sphere(8, face, 1.25, 0.75);
        const FacePos p = sphere_to_unicube(8, a.theta, a.phi);
        EXPECT_EQ(p.face, face);
        EXPECT_NEAR(p.u, 7.25, 1e-12);
        EXPECT_NEAR(p.v, 1.25, 1e-12);
    }
}

TEST(Unicube, CubeEdgeDirectionsLandOnTheBorder)
{
    // Two components of equal magnitude: w(+-1) = +-1 puts them on u or v = 0 or N.
    const double dirs[][2] = {{kHalfPi, kPi / 4}, {kPi / 4, 0.0}, {kPi / 4, kHalfPi}, {3 * kPi / 4, kPi}};
    for (const auto& d : dirs) {
        const FacePos p = sphere_to_unicube(8, d[0], d[1]);
        // Distance to the nearest of the four borders. The face is left unchecked because an edge
        // belongs to two faces, and fabs admits rounding to either side.
        const double border = std::fmin(std::fmin(std::fabs(p.u), std::fabs(8 - p.u)),
                                        std::fmin(std::fabs(p.v), std::fabs(8 - p.v)));
        EXPECT_NEAR(border, 0.0, 1e-12) << d[0] << " " << d[1];
    }
}

TEST(Unicube, FaceIndexOutsideTheCubeIsFaceZero)
{
    // Exact equality holds because an index past 5 takes the same path as face 0.
    const Angles a = unicube_to_sphere(8, 9, 2.5, 3.5);
    const Angles b = unicube_to_sphere(8, 0, 2.5, 3.5);
    EXPECT_EQ(a.theta, b.theta);
    EXPECT_EQ(a.phi, b.phi);
}

}  // namespace
