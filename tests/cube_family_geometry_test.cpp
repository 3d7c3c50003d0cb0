// Geometry the cubemap, the unicube and the isocube must share, checked on
// all three alike: forward then inverse gives the position back (caps in
// the sampling layout), the twelve face seams of the canonical layout join,
// every face is continuous inside, and the isocube's pixels are equal in area.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "constants.h"
#include "projections/cube.h"
#include "projections/isocube.h"
#include "projections/unicube.h"
#include "test_support.h"

using namespace omniremap;

namespace {

using testing_support::angle_between;
using testing_support::Dir;
using testing_support::direction;

struct Pair {
    const char* name;
    Angles (*forward)(int, int, double, double);
    FacePos (*inverse)(int, double, double);
};

constexpr Pair kPairs[] = {
    {"cube", cube_to_sphere, sphere_to_cube},
    {"unicube", unicube_to_sphere, sphere_to_unicube},
    {"isocube", isocube_to_sphere, sphere_to_isocube},
};

// The chord between two unit vectors: the angle for small angles, without
// the arc cosine's loss of half the digits near 1.
double separation(const Dir& a, const Dir& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

Dir forward_dir(const Pair& p, int n, int face, double u, double v)
{
    const Angles a = p.forward(n, face, u, v);
    return direction(a.theta, a.phi);
}

TEST(CubeFamily, ForwardThenInverseGivesThePositionBack)
{
    // Fractions avoid the exact face edges (shared by two faces) and the cap
    // centre, and include positions a hair inside the border.
    const double fractions[] = {0.001, 0.1, 0.25, 0.5, 0.75, 0.999};
    for (const Pair& pair : kPairs) {
        for (int n : {1, 5, 8}) {
            for (int face = 0; face < 6; ++face) {
                for (int q = 0; q < n; ++q)
                    for (int r = 0; r < n; ++r)
                        for (double fu : fractions)
                            for (double fv : fractions) {
                                const double u = q + fu, v = r + fv;
                                if (face >= 4 && u == n * 0.5 && v == n * 0.5) continue;
                                const Angles a = pair.forward(n, face, u, v);
                                const FacePos p = pair.inverse(n, a.theta, a.phi);
                                const double want_u = face >= 4 ? n - v : u;
                                const double want_v = face >= 4 ? u : v;
                                ASSERT_EQ(p.face, face) << pair.name << " n=" << n << " (" << u << ", " << v << ")";
                                ASSERT_NEAR(p.u, want_u, 1e-9) << pair.name << " face " << face << " (" << u << ", " << v << ")";
                                ASSERT_NEAR(p.v, want_v, 1e-9) << pair.name << " face " << face << " (" << u << ", " << v << ")";
                            }
            }
        }
    }
}

TEST(CubeFamily, InverseThenForwardGivesTheDirectionBack)
{
    // Directions all over the sphere, including the poles and seams: the
    // inverse's cap position is the sampling layout, so turn it back to
    // canonical, (u, v) = (v', N - u'), before the forward projection.
    for (const Pair& pair : kPairs) {
        for (int n : {5, 8}) {
            for (int i = 0; i <= 48; ++i)
                for (int j = 0; j < 96; ++j) {
                    const double theta = kPi * i / 48, phi = kTwoPi * j / 96;
                    const FacePos p = pair.inverse(n, theta, phi);
                    ASSERT_GE(p.face, 0);
                    ASSERT_LE(p.face, 5);
                    ASSERT_GE(p.u, -1e-12);
                    ASSERT_LE(p.u, n + 1e-12);
                    ASSERT_GE(p.v, -1e-12);
                    ASSERT_LE(p.v, n + 1e-12);
                    const double u = p.face >= 4 ? p.v : p.u;
                    const double v = p.face >= 4 ? n - p.u : p.v;
                    const Dir back = forward_dir(pair, n, p.face, u, v);
                    ASSERT_LT(separation(back, direction(theta, phi)), 1e-12)
                        << pair.name << " theta " << theta << " phi " << phi;
                }
        }
    }
}

// The edges of a face, as walked by a parameter s from 0 to N.
enum Edge { top, bottom, left, right };

struct Seam {
    int face_a;
    Edge edge_a;
    int face_b;
    Edge edge_b;
    bool reversed;  // s on b runs as N - s on a
};

// The twelve edges of the canonical layout (see the drawing in cube.h).
constexpr Seam kSeams[] = {
    {0, right, 3, left, false},   // +x | -z
    {3, right, 2, left, false},   // -z | -x
    {2, right, 1, left, false},   // -x | +z
    {1, right, 0, left, false},   // +z | +x
    {4, bottom, 3, top, false},   // +y over -z
    {4, top, 1, top, true},       // +y over +z
    {4, left, 0, top, false},     // +y over +x
    {4, right, 2, top, true},     // +y over -x
    {5, bottom, 3, bottom, true}, // -y under -z
    {5, top, 1, bottom, false},   // -y under +z
    {5, right, 0, bottom, false}, // -y under +x
    {5, left, 2, bottom, true},   // -y under -x
};

struct UV {
    double u = 0.0, v = 0.0;
};

UV edge_point(Edge e, double n, double s, double inset)
{
    switch (e) {
    case top: return {s, inset};
    case bottom: return {s, n - inset};
    case left: return {inset, s};
    case right: return {n - inset, s};
    }
    return {};
}

TEST(CubeFamily, FaceSeamsJoin)
{
    for (const Pair& pair : kPairs) {
        for (int n : {5, 8}) {
            for (const Seam& seam : kSeams) {
                for (int i = 0; i <= 64; ++i) {
                    const double s = n * i / 64.0;
                    const double sb = seam.reversed ? n - s : s;
                    const UV pa = edge_point(seam.edge_a, n, s, 0.0);
                    const UV pb = edge_point(seam.edge_b, n, sb, 0.0);
                    const Dir a = forward_dir(pair, n, seam.face_a, pa.u, pa.v);
                    const Dir b = forward_dir(pair, n, seam.face_b, pb.u, pb.v);
                    ASSERT_LT(separation(a, b), 1e-12)
                        << pair.name << " faces " << seam.face_a << "|" << seam.face_b << " s " << s;
                    // A hundredth of a pixel inside either face stays close:
                    // no jump right at the edge.
                    const UV ia = edge_point(seam.edge_a, n, s, 0.01);
                    const UV ib = edge_point(seam.edge_b, n, sb, 0.01);
                    const double pixel = 2.0 / n;  // the largest angle one pixel spans
                    EXPECT_LT(angle_between(a, forward_dir(pair, n, seam.face_a, ia.u, ia.v)), 0.03 * pixel);
                    EXPECT_LT(angle_between(b, forward_dir(pair, n, seam.face_b, ib.u, ib.v)), 0.03 * pixel);
                    // The inverse of the shared direction lands on one of the
                    // two faces, on its border.
                    const FacePos p = pair.inverse(n, std::acos(a.y), std::atan2(a.z, a.x) + (a.z < 0 ? kTwoPi : 0));
                    const bool corner = i == 0 || i == 64;
                    if (!corner) {
                        EXPECT_TRUE(p.face == seam.face_a || p.face == seam.face_b)
                            << pair.name << " faces " << seam.face_a << "|" << seam.face_b << " s " << s
                            << " got " << p.face;
                    }
                }
            }
        }
    }
}

TEST(CubeFamily, FacesAreContinuousInside)
{
    // Neighbouring positions a twentieth of a pixel apart point in nearly the
    // same direction everywhere, across the isocube's cap diagonals too.
    const int n = 8;
    const double step = 0.05;
    const int steps = static_cast<int>(n / step);
    for (const Pair& pair : kPairs) {
        for (int face = 0; face < 6; ++face) {
            for (int i = 0; i <= steps; ++i)
                for (int j = 0; j <= steps; ++j) {
                    const double u = i * step, v = j * step;
                    const Dir here = forward_dir(pair, n, face, u, v);
                    if (i < steps) {
                        ASSERT_LT(angle_between(here, forward_dir(pair, n, face, u + step, v)), 3.0 * step * 2.0 / n)
                            << pair.name << " face " << face << " (" << u << ", " << v << ")";
                    }
                    if (j < steps) {
                        ASSERT_LT(angle_between(here, forward_dir(pair, n, face, u, v + step)), 3.0 * step * 2.0 / n)
                            << pair.name << " face " << face << " (" << u << ", " << v << ")";
                    }
                }
        }
    }
}

// Solid angle of the spherical triangle a, b, c (unit vectors).
double triangle_area(const Dir& a, const Dir& b, const Dir& c)
{
    const double det = a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
    const double dot = 1.0 + (a.x * b.x + a.y * b.y + a.z * b.z) + (b.x * c.x + b.y * c.y + b.z * c.z) +
                       (c.x * a.x + c.y * a.y + c.z * a.z);
    return 2.0 * std::fabs(std::atan2(det, dot));
}

// Solid angle of the image of pixel (q, r), its edges followed closely by
// cutting it into sub x sub small quads of two triangles each. Each small
// quad is cut along the diagonal parallel to the face diagonal it lies
// nearest, so no triangle straddles a cap's diagonal. The measure converges
// as 1 / sub^2, slowest at a pixel holding a pole: 32 cuts leave it within
// 4e-4 of the true area there and within 2e-5 elsewhere.
double pixel_area(const Pair& pair, int n, int face, int q, int r, int sub)
{
    double area = 0.0;
    for (int i = 0; i < sub; ++i)
        for (int j = 0; j < sub; ++j) {
            const double u0 = q + double(i) / sub, u1 = q + double(i + 1) / sub;
            const double v0 = r + double(j) / sub, v1 = r + double(j + 1) / sub;
            const Dir a = forward_dir(pair, n, face, u0, v0), b = forward_dir(pair, n, face, u1, v0);
            const Dir c = forward_dir(pair, n, face, u1, v1), d = forward_dir(pair, n, face, u0, v1);
            const double cu = (u0 + u1) * 0.5 - n * 0.5, cv = (v0 + v1) * 0.5 - n * 0.5;
            if (cu * cv > 0)
                area += triangle_area(a, b, c) + triangle_area(a, c, d);
            else
                area += triangle_area(a, b, d) + triangle_area(b, c, d);
        }
    return area;
}

TEST(Isocube, EveryPixelCoversTheSameSolidAngle)
{
    const Pair& iso = kPairs[2];
    for (int n : {5, 8}) {
        const double want = 4.0 * kPi / (6.0 * n * n);
        double total = 0.0, lo = 1e9, hi = 0.0;
        for (int face = 0; face < 6; ++face)
            for (int q = 0; q < n; ++q)
                for (int r = 0; r < n; ++r) {
                    const double a = pixel_area(iso, n, face, q, r, 32);
                    total += a;
                    lo = std::fmin(lo, a);
                    hi = std::fmax(hi, a);
                    EXPECT_NEAR(a / want, 1.0, 5e-4) << "n " << n << " face " << face << " pixel " << q << "," << r;
                }
        EXPECT_NEAR(total, 4.0 * kPi, 1e-6);
        EXPECT_LT((hi - lo) / want, 1e-3);
    }
}

TEST(Cube, PixelsAreNotEqualInArea)
{
    // The same measure tells the cubemap's centre pixel from its corner pixel,
    // so the isocube result above is not an artefact of the measure.
    const Pair& cube = kPairs[0];
    const double centre = pixel_area(cube, 8, 0, 4, 4, 12);
    const double corner = pixel_area(cube, 8, 0, 0, 0, 12);
    EXPECT_GT(centre / corner, 2.0);
}

}  // namespace
