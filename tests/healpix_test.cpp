// HEALPix faces checked against the published scheme: the nested base pixels
// (nside = 1 face numbers) and the continuous in-face coordinates (x, y) of
// Gorski et al. 2005, "HEALPix: a framework for high-resolution
// discretization and fast analysis of data distributed on the sphere"
// (ang2pix / pix2ang in the nested scheme, without the final rounding to
// pixel indices). The reference below is written from those formulas, not
// from the code under test.
#include "projections/healpix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "test_support.h"

using namespace omniremap;

namespace {

using testing_support::Dir;
using testing_support::direction;

constexpr double kPiRef = 3.14159265358979323846;

// Ring and longitude of the base pixels' centres, as in the published tables.
constexpr int kJrll[12] = {2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
constexpr int kJpll[12] = {1, 3, 5, 7, 0, 2, 4, 6, 1, 3, 5, 7};

struct RefXY {
    int face = -1;
    double x = 0, y = 0;
};

// ang2pix (nested) for a continuous position inside the base pixel.
RefXY ref_ang2xy(double nside, double theta, double phi)
{
    const double z = std::cos(theta);
    const double za = std::fabs(z);
    double tt = std::fmod(phi / (kPiRef / 2), 4.0);
    if (tt < 0) tt += 4.0;
    RefXY r;
    if (za <= 2.0 / 3.0) {
        const double jp = nside * (0.5 + tt - 0.75 * z);  // ascending edge index
        const double jm = nside * (0.5 + tt + 0.75 * z);  // descending edge index
        const int ifp = static_cast<int>(std::floor(jp / nside));
        const int ifm = static_cast<int>(std::floor(jm / nside));
        r.face = ifp == ifm ? (ifp | 4) : (ifp < ifm ? ifp : ifm + 8);
        r.x = jm - ifm * nside;
        r.y = nside - (jp - ifp * nside);
    } else {
        const int ntt = std::min(3, static_cast<int>(tt));
        const double tp = tt - ntt;
        const double tmp = nside * std::sqrt(3.0 * (1.0 - za));
        const double jp = tp * tmp;
        const double jm = (1.0 - tp) * tmp;
        if (z >= 0) {
            r.face = ntt;
            r.x = nside - jm;
            r.y = nside - jp;
        } else {
            r.face = ntt + 8;
            r.x = jp;
            r.y = jm;
        }
    }
    return r;
}

// pix2ang (nested) for a continuous position (x, y) in base pixel `face`.
Dir ref_xy2dir(double nside, int face, double x, double y)
{
    const double jr = kJrll[face] * nside - x - y;
    double nr, z;
    if (jr < nside) {
        nr = jr;
        z = 1.0 - nr * nr / (3.0 * nside * nside);
    } else if (jr > 3 * nside) {
        nr = 4 * nside - jr;
        z = nr * nr / (3.0 * nside * nside) - 1.0;
    } else {
        nr = nside;
        z = (2 * nside - jr) * 2.0 / (3.0 * nside);
    }
    const double phi = (kJpll[face] * nr + x - y) * kPiRef / (4.0 * nr);
    return direction(std::acos(z), phi);
}

Dir dir_of(const Angles& a) { return direction(a.theta, a.phi); }

// Distance between two unit directions; unlike an arc cosine of their dot
// product it resolves angles far below 1e-8.
double chord(const Dir& a, const Dir& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

TEST(Healpix, FaceTablesAreThePublishedBasePixels)
{
    for (int f = 0; f < 12; ++f) {
        EXPECT_EQ(healpix_face_ring[f], kJrll[f]) << f;
        EXPECT_EQ(healpix_face_longitude[f], kJpll[f]) << f;
    }
}

// Face numbers and in-face coordinates for many directions; the buffer holds
// (x, y) at u = x, v = N - y.
TEST(Healpix, InverseMatchesPublishedFormulas)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n : {1, 5, 64}) {
        int compared = 0;
        for (int i = 0; i < 20000; ++i) {
            const double theta = std::acos(1.0 - 2.0 * unit(rng));
            const double phi = 2 * kPiRef * unit(rng);
            const RefXY ref = ref_ang2xy(n, theta, phi);
            // Within a hair of a face edge either face is right.
            const double margin = 1e-9 * n;
            if (ref.x < margin || ref.y < margin || ref.x > n - margin || ref.y > n - margin) continue;
            const FacePos got = sphere_to_healpix(n, theta, phi);
            ASSERT_EQ(got.face, ref.face) << theta << " " << phi;
            EXPECT_NEAR(got.u, ref.x, 1e-9 * n) << theta << " " << phi;
            EXPECT_NEAR(got.v, n - ref.y, 1e-9 * n) << theta << " " << phi;
            ++compared;
        }
        EXPECT_GT(compared, 19000);
    }
}

// The forward projection lands where the published pix2ang puts (x, y), and
// the published ang2pix carries it back to the same face and position.
TEST(Healpix, ForwardMatchesPublishedFormulas)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n : {1, 3, 256}) {
        for (int f = 0; f < 12; ++f) {
            for (int i = 0; i < 2000; ++i) {
                const double a = n * (0.001 + 0.998 * unit(rng));
                const double b = n * (0.001 + 0.998 * unit(rng));
                const Angles got = healpix_to_sphere(n, f, a, b);
                ASSERT_GE(got.phi, 0.0);
                ASSERT_LE(got.phi, 2 * kPiRef);
                EXPECT_LT(chord(dir_of(got), ref_xy2dir(n, f, a, b)), 1e-12) << f << " " << a << " " << b;
                const RefXY back = ref_ang2xy(n, got.theta, got.phi);
                EXPECT_EQ(back.face, f);
                EXPECT_NEAR(back.x, a, 1e-9 * n);
                EXPECT_NEAR(back.y, b, 1e-9 * n);
            }
        }
    }
}

// Forward then inverse gives the face and the buffer position (a, N - b)
// back, at every position the engine samples and at random interior ones.
TEST(Healpix, ForwardThenInverseRoundTrip)
{
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> unit(1e-6, 1.0 - 1e-6);
    for (int n : {1, 2, 16}) {
        for (int f = 0; f < 12; ++f) {
            auto check = [&](double a, double b) {
                const Angles s = healpix_to_sphere(n, f, a, b);
                const FacePos p = sphere_to_healpix(n, s.theta, s.phi);
                ASSERT_EQ(p.face, f) << a << " " << b;
                EXPECT_NEAR(p.u, a, 1e-9) << f << " " << a << " " << b;
                EXPECT_NEAR(p.v, n - b, 1e-9) << f << " " << a << " " << b;
            };
            for (int q = 0; q < n; ++q)
                for (int r = 0; r < n; ++r)
                    for (double da : {0.25, 0.75})
                        for (double db : {0.25, 0.75}) check(q + da, r + db);
            for (int i = 0; i < 500; ++i) check(n * unit(rng), n * unit(rng));
        }
    }
}

struct ForwardCase {
    int face;
    double a, b;  // in units of N
    double theta, phi;
};

TEST(Healpix, ForwardNamedPoints)
{
    const double tn = std::acos(2.0 / 3.0), ts = std::acos(-2.0 / 3.0), q = kPiRef / 4;
    const ForwardCase cases[] = {
        // centres
        {0, 0.5, 0.5, tn, q}, {1, 0.5, 0.5, tn, 3 * q}, {2, 0.5, 0.5, tn, 5 * q}, {3, 0.5, 0.5, tn, 7 * q},
        {4, 0.5, 0.5, kPiRef / 2, 0}, {5, 0.5, 0.5, kPiRef / 2, 2 * q}, {6, 0.5, 0.5, kPiRef / 2, 4 * q},
        {7, 0.5, 0.5, kPiRef / 2, 6 * q},
        {8, 0.5, 0.5, ts, q}, {9, 0.5, 0.5, ts, 3 * q}, {10, 0.5, 0.5, ts, 5 * q}, {11, 0.5, 0.5, ts, 7 * q},
        // face 0: east and south vertices
        {0, 1, 0, tn, 2 * q}, {0, 0, 0, kPiRef / 2, q},
        // face 5: west, east, north and south vertices
        {5, 0, 1, kPiRef / 2, q}, {5, 1, 0, kPiRef / 2, 3 * q}, {5, 1, 1, tn, 2 * q}, {5, 0, 0, ts, 2 * q},
        // the meridian phi = 0: edge a = N of face 3 and edge b = 0 of face 11 give 2 pi
        {3, 1, 0.5, std::acos(1.0 - 0.25 / 3.0), 2 * kPiRef}, {11, 0.5, 0, std::acos(0.25 / 3.0 - 1.0), 2 * kPiRef},
        // face 4 west of phi = 0 wraps
        {4, 0.25, 0.75, kPiRef / 2, 2 * kPiRef - q / 2},
    };
    for (int n : {1, 4, 1000}) {
        for (const ForwardCase& c : cases) {
            const Angles got = healpix_to_sphere(n, c.face, c.a * n, c.b * n);
            EXPECT_NEAR(got.theta, c.theta, 1e-12) << c.face << " " << c.a << " " << c.b;
            EXPECT_NEAR(got.phi, c.phi, 1e-12) << c.face << " " << c.a << " " << c.b;
        }
    }
    EXPECT_NEAR(healpix_to_sphere(1, 0, 0.5, 0.5).theta, 0.8410687, 1e-7);
    EXPECT_NEAR(healpix_to_sphere(1, 8, 0.5, 0.5).theta, 2.3005240, 1e-7);
}

struct InverseCase {
    double theta, phi;
    int face;
    double u, v;  // in units of N
};

TEST(Healpix, InverseNamedPoints)
{
    const double q = kPiRef / 4;
    const InverseCase cases[] = {
        // the poles sit in the top-right (north) and bottom-left (south) corner
        {0, 0.3, 0, 1, 0}, {0, 2.0, 1, 1, 0}, {0, 6.0, 3, 1, 0},
        {kPiRef, 0.3, 8, 0, 1}, {kPiRef, 4.0, 10, 0, 1},
        // equator
        {kPiRef / 2, 0, 4, 0.5, 0.5}, {kPiRef / 2, q, 5, 0, 0}, {kPiRef / 2, 3 * q, 6, 0, 0},
        // phi = 2 pi in the belt gives face 4, as phi = 0 does
        {kPiRef / 2, 2 * kPiRef, 4, 0.5, 0.5},
    };
    for (int n : {1, 8}) {
        for (const InverseCase& c : cases) {
            const FacePos got = sphere_to_healpix(n, c.theta, c.phi);
            EXPECT_EQ(got.face, c.face) << c.theta << " " << c.phi;
            EXPECT_NEAR(got.u, c.u * n, 1e-12 * n) << c.theta << " " << c.phi;
            EXPECT_NEAR(got.v, c.v * n, 1e-12 * n) << c.theta << " " << c.phi;
        }
        // phi = 2 pi in a cap is the same point as phi = 0 on face 0 or 8.
        for (double theta : {0.2, 0.6, 0.84}) {
            const FacePos at_2pi = sphere_to_healpix(n, theta, 2 * kPiRef);
            const FacePos at_0 = sphere_to_healpix(n, theta, 0.0);
            EXPECT_EQ(at_2pi.face, 3);
            EXPECT_EQ(at_0.face, 0);
            const Dir d2 = dir_of(healpix_to_sphere(n, 3, at_2pi.u, n - at_2pi.v));
            const Dir d0 = dir_of(healpix_to_sphere(n, 0, at_0.u, n - at_0.v));
            EXPECT_LT(chord(d2, d0), 1e-12);
            EXPECT_LT(chord(d2, direction(theta, 0.0)), 1e-12);
            const FacePos s2 = sphere_to_healpix(n, kPiRef - theta, 2 * kPiRef);
            const FacePos s0 = sphere_to_healpix(n, kPiRef - theta, 0.0);
            EXPECT_EQ(s2.face, 11);
            EXPECT_EQ(s0.face, 8);
            const Dir e2 = dir_of(healpix_to_sphere(n, 11, s2.u, n - s2.v));
            EXPECT_LT(chord(e2, direction(kPiRef - theta, 0.0)), 1e-12);
        }
    }
}

// |z| = 2/3 exactly takes the polar branch with s = 1 and lands where the
// belt formulas would.
TEST(Healpix, BoundaryOfTheCapsIsContinuous)
{
    const double theta_n = std::acos(0.6666666666666666);
    const double theta_s = std::acos(-0.6666666666666666);
    for (int n : {1, 10}) {
        for (double phi : {0.1, 0.9, 2.0, 3.5, 5.9}) {
            for (double theta : {theta_n, theta_s}) {
                const FacePos p = sphere_to_healpix(n, theta, phi);
                const RefXY ref = ref_ang2xy(n, theta, phi);
                EXPECT_EQ(p.face, ref.face);
                EXPECT_NEAR(p.u, ref.x, 1e-12 * n);
                EXPECT_NEAR(p.v, n - ref.y, 1e-12 * n);
                // The neighbouring directions on either side, by the belt and by the cap.
                for (double d : {-1e-9, 1e-9}) {
                    const FacePos q = sphere_to_healpix(n, theta + d, phi);
                    if (q.face == p.face) {
                        EXPECT_NEAR(q.u, p.u, 1e-7 * n);
                        EXPECT_NEAR(q.v, p.v, 1e-7 * n);
                    }
                }
            }
            const double t = phi * (2 / kPiRef);
            const FacePos north = sphere_to_healpix(n, theta_n, phi);
            EXPECT_NEAR(north.u, n * (t - std::floor(t)), 1e-12 * n);
            EXPECT_NEAR(north.v, n * (t - std::floor(t)), 1e-12 * n);
        }
    }
}

// Buffer orientation: the top-left corner is the west vertex, top-right the
// north, bottom-right the east and bottom-left the south vertex.
TEST(Healpix, BufferCornersAreTheNamedVertices)
{
    const int n = 8;
    struct Corner {
        double u, v;      // buffer position, a hair inside the corner
        double a, b;      // face-frame corner
    } corners[] = {
        {0.01, 0.01, 0, 1},  // top-left: west
        {7.99, 0.01, 1, 1},  // top-right: north
        {7.99, 7.99, 1, 0},  // bottom-right: east
        {0.01, 7.99, 0, 0},  // bottom-left: south
    };
    for (int f = 0; f < 12; ++f) {
        const Dir west = ref_xy2dir(n, f, 0, n), east = ref_xy2dir(n, f, n, 0);
        const Dir north = ref_xy2dir(n, f, n, n), south = ref_xy2dir(n, f, 0, 0);
        EXPECT_GT(north.y, south.y) << f;
        EXPECT_NEAR(west.y, east.y, 1e-12) << f;
        // East has the larger azimuth; phi turns from +x towards +z, which
        // makes (west x east).y negative.
        const double cross_y = west.z * east.x - west.x * east.z;  // (west x east).y
        EXPECT_LT(cross_y, 0.0) << f;
        for (const Corner& c : corners) {
            const Dir d = ref_xy2dir(n, f, c.a * n + (c.a ? -0.01 : 0.01), c.b * n + (c.b ? -0.01 : 0.01));
            const double theta = std::acos(d.y);
            double phi = std::atan2(d.z, d.x);
            if (phi < 0) phi += 2 * kPiRef;
            const FacePos p = sphere_to_healpix(n, theta, phi);
            EXPECT_EQ(p.face, f);
            EXPECT_NEAR(p.u, c.u, 1e-9) << f;
            EXPECT_NEAR(p.v, c.v, 1e-9) << f;
        }
    }
}

// The forward projection divides by the ring width: the engine's positions
// keep it at 0.5 or more, and positions at or beyond a pole, or outside the
// face, still give finite angles.
TEST(Healpix, ForwardIsDefinedEverywhere)
{
    for (int n : {1, 2, 7}) {
        for (int f = 0; f < 12; ++f) {
            for (int q = 0; q < n; ++q)
                for (int r = 0; r < n; ++r)
                    for (double da : {0.25, 0.75})
                        for (double db : {0.25, 0.75}) {
                            const double a = q + da, b = r + db;
                            const double ring = healpix_face_ring[f] * n - (a + b);
                            const double width = ring < n ? ring : (ring > 3 * n ? 4 * n - ring : n);
                            EXPECT_GE(width, 0.5);
                        }
            for (double a : {-5.0, -1e-300, 0.0, 1e-310, 0.5 * n, 1.0 * n, 3.0 * n, 1e300})
                for (double b : {-5.0, 0.0, 5e-324, 0.5 * n, 1.0 * n, 3.0 * n, -1e300}) {
                    const Angles s = healpix_to_sphere(n, f, a, b);
                    EXPECT_TRUE(std::isfinite(s.theta) && std::isfinite(s.phi)) << f << " " << a << " " << b;
                }
        }
        // The poles themselves.
        const Angles north = healpix_to_sphere(n, 2, n, n);
        EXPECT_EQ(north.theta, 0.0);
        EXPECT_NEAR(north.phi, 5 * kPiRef / 4, 1e-15);
        const Angles south = healpix_to_sphere(n, 9, 0, 0);
        EXPECT_NEAR(south.theta, kPiRef, 1e-15);
        EXPECT_TRUE(std::isfinite(south.phi));
    }
    const Angles none = healpix_to_sphere(0, 0, 0.5, 0.5);
    EXPECT_EQ(none.theta, 0.0);
    EXPECT_EQ(healpix_to_sphere(4, 12, 1, 1).theta, 0.0);
}

// Azimuths outside [0, 2 pi] never reach the integer face index unreduced.
TEST(Healpix, InverseIsDefinedEverywhere)
{
    const double nan = std::nan("");
    const double inf = INFINITY;
    for (double theta : {0.0, 0.4, 1.5, 2.9, kPiRef, -1.0, 7.0})
        for (double phi : {-1e300, -10.0, -1e-300, 2 * kPiRef + 1e-9, 20.0, 1e300, nan, inf, -inf}) {
            const FacePos p = sphere_to_healpix(16, theta, phi);
            EXPECT_GE(p.face, 0);
            EXPECT_LE(p.face, 11);
            EXPECT_TRUE(std::isfinite(p.u) && std::isfinite(p.v)) << theta << " " << phi;
        }
    // A reduced azimuth is the same direction.
    const FacePos a = sphere_to_healpix(16, 1.0, 1.0 - 2 * kPiRef);
    const FacePos b = sphere_to_healpix(16, 1.0, 1.0);
    EXPECT_EQ(a.face, b.face);
    EXPECT_NEAR(a.u, b.u, 1e-9);
    EXPECT_NEAR(a.v, b.v, 1e-9);
}

}  // namespace
