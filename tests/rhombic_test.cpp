// The "rd" projection pair: face centres and corners, the buffer orientation,
// the described figures and forward-then-inverse on every face.
#include "projections/rhombic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "projections/rhombic_geometry.h"
#include "test_support.h"

using namespace omniremap;

namespace {

using testing_support::Dir;
using testing_support::direction;

constexpr double kPiRef = 3.14159265358979323846;
constexpr double kDeg = kPiRef / 180;

double chord(const Dir& a, const Dir& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }
Dir dir_of(const Angles& a) { return direction(a.theta, a.phi); }
Dir dir_of(const Vector3& v) { return {v.x, v.y, v.z}; }

struct CentreCase {
    int face;
    double theta, phi;  // degrees
    int top_left, top_right, bottom_right, bottom_left;  // vertices at the buffer's corners
};

constexpr double kA = 35.26438968275465;  // arctan(1/sqrt2) in degrees

const CentreCase kFaces[12] = {
    {0, 90, 90, 2, 0, 1, 5},
    {1, 60, kA, 3, 0, 2, 6},
    {2, 0, 0, 4, 0, 3, 7},
    {3, 60, 180 - kA, 1, 0, 4, 8},
    {4, 120, 180 - kA, 5, 1, 8, 9},
    {5, 120, kA, 6, 2, 5, 10},
    {6, 60, 360 - kA, 7, 3, 6, 11},
    {7, 60, 180 + kA, 8, 4, 7, 12},
    {8, 180, 0, 10, 5, 9, 13},
    {9, 120, 360 - kA, 11, 6, 10, 13},
    {10, 90, 270, 12, 7, 11, 13},
    {11, 120, 180 + kA, 9, 8, 12, 13},
};

TEST(Rhombic, FaceCentres)
{
    for (int n : {1, 4, 9}) {
        for (const CentreCase& c : kFaces) {
            const Angles a = rhombic_to_sphere(n, c.face, n / 2.0, n / 2.0);
            EXPECT_LT(chord(dir_of(a), direction(c.theta * kDeg, c.phi * kDeg)), 1e-12) << c.face;
            const FacePos p = sphere_to_rhombic(n, c.theta * kDeg, c.phi * kDeg);
            EXPECT_EQ(p.face, c.face);
            EXPECT_NEAR(p.u, n / 2.0, 1e-9 * n) << c.face;
            EXPECT_NEAR(p.v, n / 2.0, 1e-9 * n) << c.face;
        }
    }
    const Angles face1 = rhombic_to_sphere(8, 1, 4, 4);
    EXPECT_NEAR(face1.theta, kPiRef / 3, 1e-12);
    EXPECT_NEAR(face1.phi, 0.6154797086703875, 1e-12);
}

// Forward corners: (0, 0) is V0, (N, 0) V1, (N, N) V2, (0, N) V3. A face
// buffer then holds V2 top-left, V3 top-right, V0 bottom-right and V1
// bottom-left.
TEST(Rhombic, CornersAndBufferOrientation)
{
    const int n = 6;
    const Vector3* v = rd_solid().vertices;
    for (const CentreCase& c : kFaces) {
        const int* fv = rd_faces[c.face];
        const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            const Angles a = rhombic_to_sphere(n, c.face, uv[k][0] * n, uv[k][1] * n);
            EXPECT_LT(chord(dir_of(a), dir_of(v[fv[k]])), 1e-12) << c.face << " " << k;
        }
        EXPECT_EQ(fv[2], c.top_left);
        EXPECT_EQ(fv[3], c.top_right);
        EXPECT_EQ(fv[0], c.bottom_right);
        EXPECT_EQ(fv[1], c.bottom_left);
        // A direction just inside each vertex reads from next to that buffer corner.
        const struct {
            int vertex;
            double u, v;
        } corners[] = {{c.top_left, 0, 0}, {c.top_right, n, 0}, {c.bottom_right, n, n}, {c.bottom_left, 0, n}};
        const Vector3 centre = [&] {
            Vector3 s;
            for (int k = 0; k < 4; ++k) {
                s.x += v[fv[k]].x;
                s.y += v[fv[k]].y;
                s.z += v[fv[k]].z;
            }
            vec_normalize(s);
            return s;
        }();
        for (const auto& corner : corners) {
            const Vector3& w = v[corner.vertex];
            Vector3 p{w.x + 0.01 * (centre.x - w.x), w.y + 0.01 * (centre.y - w.y), w.z + 0.01 * (centre.z - w.z)};
            vec_normalize(p);
            const double theta = std::acos(p.y);
            const double phi = std::atan2(p.z, p.x);
            const FacePos pos = sphere_to_rhombic(n, theta, phi < 0 ? phi + 2 * kPiRef : phi);
            EXPECT_EQ(pos.face, c.face);
            EXPECT_NEAR(pos.u, corner.u, 0.1 * n) << c.face << " " << corner.vertex;
            EXPECT_NEAR(pos.v, corner.v, 0.1 * n) << c.face << " " << corner.vertex;
        }
    }
}

TEST(Rhombic, DescribedFigures)
{
    const Angles a = rhombic_to_sphere(4, 0, 1, 1);
    EXPECT_NEAR(a.theta, kPiRef / 2, 1e-12);
    EXPECT_NEAR(a.phi, 1.9003151828267355, 1e-12);
    const FacePos p = sphere_to_rhombic(4, kPiRef / 2, 1.9003151828267355);
    EXPECT_EQ(p.face, 0);
    EXPECT_NEAR(p.u, 3.0, 1e-12);
    EXPECT_NEAR(p.v, 3.0, 1e-12);
    // The poles lie at the centres of faces 2 and 8.
    for (double phi : {0.0, 1.0, 4.0}) {
        const FacePos north = sphere_to_rhombic(10, 0.0, phi);
        EXPECT_EQ(north.face, 2);
        EXPECT_NEAR(north.u, 5.0, 1e-9);
        EXPECT_NEAR(north.v, 5.0, 1e-9);
        const FacePos south = sphere_to_rhombic(10, kPiRef, phi);
        EXPECT_EQ(south.face, 8);
        EXPECT_NEAR(south.u, 5.0, 1e-9);
        EXPECT_NEAR(south.v, 5.0, 1e-9);
    }
    // Azimuth in (0, 2 pi]: a direction with z = 0 and x > 0 gives 2 pi. Vertex 6
    // is (1, 0, 0), V1 of face 1.
    const Angles on_x = rhombic_to_sphere(4, 1, 4, 0);
    EXPECT_NEAR(on_x.theta, kPiRef / 2, 1e-12);
    EXPECT_TRUE(on_x.phi > 6.28 || on_x.phi < 1e-12) << on_x.phi;
    EXPECT_GT(on_x.phi, 0.0);
}

// Forward then inverse: every interior position of every face comes back as
// (N - u, N - v) within 1e-9 of a pixel.
TEST(Rhombic, ForwardThenInverseRoundTrip)
{
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> unit(1e-9, 1.0 - 1e-9);
    double worst = 0;
    for (int n : {1, 3, 32}) {
        for (int f = 0; f < 12; ++f) {
            auto check = [&](double u, double v) {
                const Angles a = rhombic_to_sphere(n, f, u, v);
                const FacePos p = sphere_to_rhombic(n, a.theta, a.phi);
                ASSERT_EQ(p.face, f) << u << " " << v;
                worst = std::max({worst, std::fabs(p.u - (n - u)), std::fabs(p.v - (n - v))});
                EXPECT_NEAR(p.u, n - u, 1e-9) << f << " " << u << " " << v;
                EXPECT_NEAR(p.v, n - v, 1e-9) << f << " " << u << " " << v;
            };
            for (int q = 0; q < n; ++q)
                for (int r = 0; r < n; ++r)
                    for (double dq : {0.25, 0.75})
                        for (double dr : {0.25, 0.75}) check(q + dq, r + dr);
            for (int i = 0; i < 2000; ++i) check(n * unit(rng), n * unit(rng));
        }
    }
    EXPECT_LT(worst, 1e-9);
}

// Neighbouring faces meet: a point on a shared edge is the same direction
// seen from either face.
TEST(Rhombic, FacesMeetAlongTheirEdges)
{
    const int n = 16;
    int shared = 0;
    for (int f = 0; f < 12; ++f) {
        for (int e = 0; e < 4; ++e) {
            const int a = rd_faces[f][e], b = rd_faces[f][(e + 1) % 4];
            for (int g = 0; g < 12; ++g) {
                if (g == f) continue;
                for (int k = 0; k < 4; ++k) {
                    if (rd_faces[g][k] != b || rd_faces[g][(k + 1) % 4] != a) continue;
                    // Edge a-b of f is edge b-a of g; walk it from both sides.
                    ++shared;
                    const double corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                    for (double w : {0.2, 0.5, 0.8}) {
                        const double uf = n * (corner[e][0] + (corner[(e + 1) % 4][0] - corner[e][0]) * w);
                        const double vf = n * (corner[e][1] + (corner[(e + 1) % 4][1] - corner[e][1]) * w);
                        const double ug = n * (corner[(k + 1) % 4][0] + (corner[k][0] - corner[(k + 1) % 4][0]) * w);
                        const double vg = n * (corner[(k + 1) % 4][1] + (corner[k][1] - corner[(k + 1) % 4][1]) * w);
                        const Dir df = dir_of(rhombic_to_sphere(n, f, uf, vf));
                        const Dir dg = dir_of(rhombic_to_sphere(n, g, ug, vg));
                        EXPECT_LT(chord(df, dg), 1e-12) << f << " " << g << " " << w;
                    }
                }
            }
        }
    }
    EXPECT_EQ(shared, 48);  // each of the 24 edges from both of its faces
}

// Whatever arrives, the inverse names a real face and the forward gives
// finite angles.
TEST(Rhombic, DefinedOutsideTheDomain)
{
    for (int f : {-1, 12, 100}) {
        const Angles a = rhombic_to_sphere(8, f, 1, 1);
        EXPECT_TRUE(std::isfinite(a.theta) && std::isfinite(a.phi));
    }
    const Angles z = rhombic_to_sphere(0, 0, 1, 1);
    EXPECT_TRUE(std::isfinite(z.theta) && std::isfinite(z.phi));
    for (double u : {-5.0, -0.5, 8.5, 20.0})
        for (int f = 0; f < 12; ++f) {
            const Angles a = rhombic_to_sphere(8, f, u, 4);
            EXPECT_TRUE(std::isfinite(a.theta) && std::isfinite(a.phi)) << f << " " << u;
        }
    const double nan = std::nan("");
    for (double theta : {nan, 0.5, -3.0, 10.0})
        for (double phi : {nan, -7.0, 0.0, 100.0}) {
            const FacePos p = sphere_to_rhombic(8, theta, phi);
            EXPECT_GE(p.face, 0);
            EXPECT_LE(p.face, 11);
        }
}

}  // namespace
