// The isocube pair's numeric cases: poles, band edges, azimuth ties, the cap
// azimuth above 2 pi and the quarter that rounding can push past the last.
#include "projections/isocube.h"

#include <gtest/gtest.h>

#include <cmath>

#include "constants.h"
#include "test_support.h"

using namespace omniremap;

namespace {

using testing_support::angle_between;
using testing_support::direction;

struct InverseCase {
    double theta, phi;
    int face;
    double u, v;  // in units of N
};

TEST(Isocube, InverseAtPolesCentresAndTies)
{
    const InverseCase cases[] = {
        {0.0, 0.0, 4, 0.5, 0.5},
        {kPi, 0.0, 5, 0.5, 0.5},
        {kHalfPi, 0.0, 0, 0.5, 0.5},
        {kHalfPi, kHalfPi, 3 - 2, 0.5, 0.5},  // phi = pi/2 is face 1's centre
        {kHalfPi, kPi / 4, 0, 0.0, 0.5},       // boundary 0 | 1 belongs to face 0's left edge
        {kHalfPi, 7 * kPi / 4, 3, 0.0, 0.5},   // boundary 3 | 0 belongs to face 3
        {kHalfPi, 3 * kPi / 4, 1, 0.0, 0.5},
    };
    for (int n : {5, 8}) {
        for (const InverseCase& c : cases) {
            const FacePos p = sphere_to_isocube(n, c.theta, c.phi);
            EXPECT_EQ(p.face, c.face) << c.theta << " " << c.phi;
            EXPECT_NEAR(p.u, c.u * n, 1e-12) << c.theta << " " << c.phi;
            EXPECT_NEAR(p.v, c.v * n, 1e-12) << c.theta << " " << c.phi;
        }
    }
}

TEST(Isocube, BandEdgeBelongsToTheSideFace)
{
    // A theta whose cosine times 0.75 is exactly 0.5: |cos theta| = 2/3.
    double theta = std::acos(2.0 / 3.0);
    while (std::cos(theta) * 0.75 > 0.5) theta = std::nextafter(theta, 4.0);
    while (std::cos(theta) * 0.75 < 0.5) theta = std::nextafter(theta, 0.0);
    ASSERT_EQ(std::cos(theta) * 0.75, 0.5);
    const FacePos top = sphere_to_isocube(8, theta, 0.3);
    EXPECT_EQ(top.face, 0);
    EXPECT_EQ(top.v, 0.0);
    const FacePos bottom = sphere_to_isocube(8, kPi - theta, 0.3);
    if (std::cos(kPi - theta) * 0.75 == -0.5) {
        EXPECT_EQ(bottom.face, 0);
        EXPECT_EQ(bottom.v, 8.0);
    }
    // Just inside the cap.
    const FacePos cap = sphere_to_isocube(8, theta - 1e-12, 0.3);
    EXPECT_EQ(cap.face, 4);
}

TEST(Isocube, ForwardAtTheTopOfFaceZero)
{
    const Angles a = isocube_to_sphere(8, 0, 4.0, 0.0);
    EXPECT_EQ(a.phi, 0.0);
    EXPECT_NEAR(a.theta, std::acos(2.0 / 3.0), 1e-15);
}

TEST(Isocube, EightPixelRoundTripsIncludingTheCaps)
{
    const Angles a2 = isocube_to_sphere(8, 2, 1.25, 0.75);
    const FacePos p2 = sphere_to_isocube(8, a2.theta, a2.phi);
    EXPECT_EQ(p2.face, 2);
    EXPECT_NEAR(p2.u, 1.25, 1e-12);
    EXPECT_NEAR(p2.v, 0.75, 1e-12);

    const Angles a5 = isocube_to_sphere(8, 5, 1.25, 0.75);
    EXPECT_GT(a5.phi, kTwoPi);  // left above 2 pi on face 5
    EXPECT_NEAR(a5.phi, 8.52, 0.005);
    for (int face : {4, 5}) {
        const Angles a = isocube_to_sphere(8, face, 1.25, 0.75);
        const FacePos p = sphere_to_isocube(8, a.theta, a.phi);
        EXPECT_EQ(p.face, face);
        EXPECT_NEAR(p.u, 7.25, 1e-12);
        EXPECT_NEAR(p.v, 1.25, 1e-12);
    }
}

TEST(Isocube, AzimuthRoundedPastTheLastQuarterStaysOnFaceZero)
{
    // One ulp above 7 pi / 4, t + 0.5 rounds to 4: the direction is face 0's
    // right edge (equally face 3's left edge), never a face outside 0..5.
    const double phi = std::nextafter(7 * kPi / 4, 10.0);
    for (int n : {5, 8}) {
        const FacePos p = sphere_to_isocube(n, kHalfPi, phi);
        ASSERT_TRUE(p.face == 0 || p.face == 3);
        EXPECT_NEAR(p.face == 0 ? p.u : p.u + n, n, 1e-12);
        const Angles back = isocube_to_sphere(n, p.face, p.u, p.v);
        EXPECT_LT(angle_between(direction(back.theta, back.phi), direction(kHalfPi, phi)), 1e-12);
    }
    // The same past 2 pi and below 0: a face in range, the right direction.
    for (double odd : {kTwoPi + 0.3, -0.3, -5.0, 20.0}) {
        for (double theta : {0.4, kHalfPi, 2.9}) {
            const FacePos p = sphere_to_isocube(8, theta, odd);
            ASSERT_GE(p.face, 0);
            ASSERT_LE(p.face, 5);
        }
    }
}

TEST(Isocube, CapCentreIsThePole)
{
    const Angles a4 = isocube_to_sphere(8, 4, 4.0, 4.0);
    EXPECT_EQ(a4.theta, 0.0);
    EXPECT_EQ(a4.phi, 0.0);
    const Angles a5 = isocube_to_sphere(8, 5, 4.0, 4.0);
    EXPECT_EQ(a5.theta, kPi);
    EXPECT_EQ(a5.phi, kPi);
}

TEST(Isocube, CapTrianglesAreCentredOnTheirAzimuths)
{
    // Midpoints of the cap edges: face 4 left, top, right, bottom at 0,
    // pi/2, pi, 3 pi/2; face 5 left, bottom, right, top at pi, 3pi/2, 2pi, 5pi/2.
    struct Mid {
        int face;
        double u, v, phi;
    } cases[] = {
        {4, 0, 4, 0},      {4, 4, 0, kHalfPi},     {4, 8, 4, kPi},      {4, 4, 8, 3 * kHalfPi},
        {5, 0, 4, kPi},    {5, 4, 8, 3 * kHalfPi}, {5, 8, 4, kTwoPi},   {5, 4, 0, 5 * kHalfPi},
    };
    for (const Mid& c : cases) {
        const Angles a = isocube_to_sphere(8, c.face, c.u, c.v);
        EXPECT_NEAR(a.phi, c.phi, 1e-12) << c.face << " " << c.u << " " << c.v;
        EXPECT_NEAR(std::fabs(std::cos(a.theta)), 2.0 / 3.0, 1e-15);
    }
}

TEST(Isocube, FaceIndexOutsideTheCubeIsFaceZero)
{
    const Angles a = isocube_to_sphere(8, -3, 2.5, 3.5);
    const Angles b = isocube_to_sphere(8, 0, 2.5, 3.5);
    EXPECT_EQ(a.theta, b.theta);
    EXPECT_EQ(a.phi, b.phi);
}

}  // namespace
