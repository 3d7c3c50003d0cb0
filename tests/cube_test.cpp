// The cubemap pair's numeric cases, and the face frame tables it shares with
// the unicube and the isocube.
#include "projections/cube.h"

#include <gtest/gtest.h>

#include <cmath>

#include "constants.h"

using namespace omniremap;

namespace {

constexpr double kTol = 1e-12;

struct CentreCase {
    double theta, phi;
    int face;
};

TEST(Cube, FaceCentresComeBackAtTheMiddle)
{
    const CentreCase cases[] = {
        {kHalfPi, 0.0, 0},        // +x
        {kHalfPi, kHalfPi, 1},    // +z
        {kHalfPi, kPi, 2},        // -x
        {kHalfPi, 3 * kHalfPi, 3},  // -z
        {0.0, 0.0, 4},            // +y
        {kPi, 0.0, 5},            // -y
    };
    for (int n : {1, 5, 8}) {
        const double h = n * 0.5;
        for (const CentreCase& c : cases) {
            const FacePos p = sphere_to_cube(n, c.theta, c.phi);
            EXPECT_EQ(p.face, c.face) << n << " " << c.theta << " " << c.phi;
            EXPECT_NEAR(p.u, h, kTol * n);
            EXPECT_NEAR(p.v, h, kTol * n);
        }
    }
}

TEST(Cube, ForwardAtFaceCentres)
{
    // z = 0 with x > 0 gives 2 pi, not 0.
    const Angles a0 = cube_to_sphere(8, 0, 4.0, 4.0);
    EXPECT_EQ(a0.theta, kHalfPi);
    EXPECT_EQ(a0.phi, kTwoPi);
    const Angles a4 = cube_to_sphere(8, 4, 4.0, 4.0);
    EXPECT_EQ(a4.theta, 0.0);
    const Angles a5 = cube_to_sphere(8, 5, 4.0, 4.0);
    EXPECT_EQ(a5.theta, kPi);
    const Angles a1 = cube_to_sphere(8, 1, 4.0, 4.0);
    EXPECT_NEAR(a1.phi, kHalfPi, kTol);
    const Angles a2 = cube_to_sphere(8, 2, 4.0, 4.0);
    EXPECT_NEAR(a2.phi, kPi, kTol);
    const Angles a3 = cube_to_sphere(8, 3, 4.0, 4.0);
    EXPECT_NEAR(a3.phi, 3 * kHalfPi, kTol);
}

TEST(Cube, OddFaceSizeKeepsTheHalfPixel)
{
    // N = 5: h = 2.5, pixel (2, 2) sampled at (2.25, 2.25).
    const cube_frame::Point p = cube_frame::canonical_point(5 * 0.5, 0, 2.25, 2.25);
    EXPECT_EQ(p.x, 2.5);
    EXPECT_EQ(p.y, 0.25);
    EXPECT_EQ(p.z, 0.25);
}

struct RoundTripCase {
    int face;
    double u, v;
    int back_face;
    double back_u, back_v;
};

TEST(Cube, EightPixelRoundTripsAndTheCapTurn)
{
    const RoundTripCase cases[] = {
        {0, 1.25, 0.75, 0, 1.25, 0.75},
        {2, 1.25, 0.75, 2, 1.25, 0.75},
        {4, 1.25, 0.75, 4, 7.25, 1.25},  // caps come back in the sampling layout
        {5, 1.25, 0.75, 5, 7.25, 1.25},
    };
    for (const RoundTripCase& c : cases) {
        const Angles a = cube_to_sphere(8, c.face, c.u, c.v);
        const FacePos p = sphere_to_cube(8, a.theta, a.phi);
        EXPECT_EQ(p.face, c.back_face) << c.face;
        EXPECT_NEAR(p.u, c.back_u, 1e-12) << c.face;
        EXPECT_NEAR(p.v, c.back_v, 1e-12) << c.face;
    }
}

struct TieCase {
    double x, y, z;
    cube_frame::Axis axis;
};

TEST(Cube, DominantAxisTiesGoToZThenYThenX)
{
    const TieCase cases[] = {
        {1.0, 0.5, 1.0, cube_frame::axis_z},    // |z| = |x| >= |y|
        {-1.0, 0.5, -1.0, cube_frame::axis_z},
        {0.5, 1.0, -1.0, cube_frame::axis_z},   // |z| = |y| >= |x|
        {1.0, 1.0, 1.0, cube_frame::axis_z},    // all three
        {1.0, -1.0, 0.5, cube_frame::axis_y},   // |x| = |y| > |z|
        {0.9, 0.3, 0.2, cube_frame::axis_x},
        {0.3, -0.9, 0.2, cube_frame::axis_y},
    };
    for (const TieCase& c : cases) EXPECT_EQ(cube_frame::dominant_axis(c.x, c.y, c.z).axis, c.axis);
}

struct EdgeCase {
    double theta, phi;
    int face_a, face_b;  // the two faces meeting there; rounding picks one
};

double distance_to_border(const FacePos& p, double n)
{
    return std::fmin(std::fmin(std::fabs(p.u), std::fabs(n - p.u)),
                     std::fmin(std::fabs(p.v), std::fabs(n - p.v)));
}

TEST(Cube, DirectionsOnAnEdgeLandOnTheBorder)
{
    const EdgeCase cases[] = {
        {kPi / 4, 0.0, 4, 0},             // |x| = |y| > |z|
        {3 * kPi / 4, kPi, 5, 2},         // |x| = |y|, below
        {kHalfPi, kPi / 4, 1, 0},         // |z| = |x| >= |y|
        {kHalfPi, 5 * kPi / 4, 3, 2},
        {kPi / 4, kHalfPi, 1, 4},         // |z| = |y| >= |x|
        {3 * kPi / 4, 3 * kHalfPi, 3, 5},
    };
    for (int n : {5, 8}) {
        for (const EdgeCase& c : cases) {
            const FacePos p = sphere_to_cube(n, c.theta, c.phi);
            EXPECT_TRUE(p.face == c.face_a || p.face == c.face_b) << c.theta << " " << c.phi;
            EXPECT_NEAR(distance_to_border(p, n), 0.0, 1e-12);
        }
    }
}

TEST(Cube, ExactTieFromTheCubeGoesToZ)
{
    // The +x/+z edge as the forward projection gives it: when sine and cosine
    // round to the same magnitude the inverse must choose face 1, u = N.
    const Angles a = cube_to_sphere(8, 0, 0.0, 3.0);
    const FacePos p = sphere_to_cube(8, a.theta, a.phi);
    EXPECT_TRUE(p.face == 1 || p.face == 0);
    EXPECT_NEAR(p.face == 1 ? p.u : 8.0 - p.u, 8.0, 1e-12);
    EXPECT_NEAR(p.v, 3.0, 1e-12);
    // Exact magnitudes through the table itself.
    const cube_frame::Dominant dom = cube_frame::dominant_axis(0.5, 0.1, 0.5);
    ASSERT_EQ(dom.axis, cube_frame::axis_z);
    const double d[3] = {1.0, 0.2, 1.0};
    const FacePos q = cube_frame::face_position(4.0, dom.axis, d);
    EXPECT_EQ(q.face, 1);
    EXPECT_EQ(q.u, 8.0);
}

TEST(Cube, FaceIndexOutsideTheCubeIsFaceZero)
{
    for (int face : {-1, 6, 100}) {
        const Angles a = cube_to_sphere(8, face, 1.25, 6.5);
        const Angles b = cube_to_sphere(8, 0, 1.25, 6.5);
        EXPECT_EQ(a.theta, b.theta);
        EXPECT_EQ(a.phi, b.phi);
    }
}

TEST(Cube, CanonicalTableCentresAreTheFaceAxes)
{
    // The centre of each face points along its axis, as the file suffixes say.
    const double axes[6][3] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; ++f) {
        const cube_frame::Point p = cube_frame::canonical_point(4.0, f, 4.0, 4.0);
        EXPECT_EQ(p.x, 4.0 * axes[f][0]) << f;
        EXPECT_EQ(p.y, 4.0 * axes[f][1]) << f;
        EXPECT_EQ(p.z, 4.0 * axes[f][2]) << f;
    }
}

TEST(Cube, InverseTableUndoesCanonicalTableOnSideFaces)
{
    // For every face, the inverse table row chosen by its axis maps the
    // normalised cube point back to (u, v) (side faces) or (N - v, u) (caps).
    const double n = 8, h = 4.0;
    for (int f = 0; f < 6; ++f) {
        const cube_frame::Point p = cube_frame::canonical_point(h, f, 1.5, 6.0);
        const double d[3] = {p.x / h, p.y / h, p.z / h};
        const cube_frame::Axis axis = f == 4 || f == 5   ? cube_frame::axis_y
                                      : f == 0 || f == 2 ? cube_frame::axis_x
                                                         : cube_frame::axis_z;
        const FacePos q = cube_frame::face_position(h, axis, d);
        EXPECT_EQ(q.face, f);
        EXPECT_EQ(q.u, f >= 4 ? n - 6.0 : 1.5) << f;
        EXPECT_EQ(q.v, f >= 4 ? 1.5 : 6.0) << f;
    }
}

}  // namespace
