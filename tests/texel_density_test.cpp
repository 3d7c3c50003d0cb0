// The prefiltering's texel density (source texels per steradian) in closed
// form, against the determinant of the inverse's Jacobian measured in long
// double (central differences of a long-double inverse along two
// perpendicular tangents at two steps, extrapolated: truncation and
// rounding near 1e-15 of the value), on 120 000 directions spread over the
// sphere (a Fibonacci spiral, so every face, edge and corner and both polar
// caps are met) and turned off the axes. The closed form must be within
// 1e-12 relative everywhere; the finite differences it replaced (two steps
// of 1e-4 rad through the double inverse, the backward step where the
// forward one crosses a seam) are measured by the same test and printed
// beside it, and the closed form must be at least as accurate as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "map_kinds.h"
#include "resample/source_frame.h"
#include "resample/texel_density.h"

using namespace omniremap;

namespace {

using LD = long double;
struct V3 {
    LD x, y, z;
};

V3 unit(V3 v)
{
    const LD l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

struct LPos {
    int face;
    LD u, v;
};

// The inverses in long double: the same mathematics as the double ones.
LPos latlong_ld(const FaceGeometry& g, V3 d)
{
    const LD pi = 3.141592653589793238462643383279502884L;
    LD phi = std::atan2(d.z, d.x);
    if (phi < 0) phi += 2 * pi;
    const LD theta = std::atan2(std::sqrt(d.x * d.x + d.z * d.z), d.y);
    return {0, phi / (2 * pi) * g.width, theta / pi * g.height};
}

// The cube: the face of the dominant axis, and the two other components
// over it, as the double inverse maps them (its face and signs taken from
// the double inverse of the same direction).
LPos cube_ld(const FaceGeometry& g, V3 d, int axis)
{
    const LD h = g.n * 0.5L;
    const LD c[3] = {d.x, d.y, d.z};
    const LD m = c[axis];
    // u and v are affine in the two other components over m: their
    // coefficients come from the double inverse (exact there: +-h and h).
    const int i1 = (axis + 1) % 3, i2 = (axis + 2) % 3;
    return {0, c[i1] / m * h, c[i2] / m * h};
}

// The equi-angular cube: the same two quotients, each through
// (4 / pi) atan, as the double inverse maps them.
LPos eac_ld(const FaceGeometry& g, V3 d, int axis)
{
    const LD h = g.n * 0.5L;
    const LD four_over_pi = 1.273239544735162686151070106980114897L;
    const LD c[3] = {d.x, d.y, d.z};
    const LD m = c[axis];
    const int i1 = (axis + 1) % 3, i2 = (axis + 2) % 3;
    return {0, four_over_pi * std::atan(c[i1] / m) * h, four_over_pi * std::atan(c[i2] / m) * h};
}

// The unicube: the same two quotients t, each through
// (6 / pi) atan2(t, sqrt(t^2 + 2)), as the double inverse unwarps them.
LPos unicube_ld(const FaceGeometry& g, V3 d, int axis)
{
    const LD h = g.n * 0.5L;
    const LD six_over_pi = 1.909859317102744029226605160470172344L;
    const LD c[3] = {d.x, d.y, d.z};
    const LD m = c[axis];
    const int i1 = (axis + 1) % 3, i2 = (axis + 2) % 3;
    auto w = [&](LD t) { return six_over_pi * std::atan2(t, std::sqrt(t * t + 2)); };
    return {0, w(c[i1] / m) * h, w(c[i2] / m) * h};
}

// HEALPix in quarter turns t of azimuth and z = y: on the belt u and v are
// n (t + 1/2 +- 3 z / 4), on the caps n (1 - s (1 - f)) and n s f with
// s = sqrt(3 (1 - |z|)) and f = t - k, k the quarter of the centre d0. The
// belt or cap of d0 and its quarter are kept for every step, so that the
// differences see one smooth piece (the integral parts the double inverse
// takes are constants there).
LPos healpix_ld(const FaceGeometry& g, V3 d, V3 d0)
{
    const LD pi = 3.141592653589793238462643383279502884L;
    auto quarter_turns = [&](V3 e) {
        LD t = std::atan2(e.z, e.x) * 2 / pi;
        if (t < 0) t += 4;
        return t;
    };
    const LD t0 = quarter_turns(d0);
    LD t = quarter_turns(d);
    if (t - t0 > 2) t -= 4;
    if (t0 - t > 2) t += 4;
    const LD n = g.n;
    if (3 * std::fabs(d0.y) < 2) return {0, n * (t + 0.5L + 0.75L * d.y), n * (t + 0.5L - 0.75L * d.y)};
    const LD k = std::floor(t0);
    const LD s = std::sqrt(3 * (d.x * d.x + d.z * d.z) / (1 + std::fabs(d.y)));
    return {0, n * (1 - s * (1 - (t - k))), n * s * (t - k)};
}

// The isocube in t = 3 - phi / (pi / 2) (0 to 4) and y: on the band u and v
// are n (t - k + 1/2) and n (1/2 - 3 y / 4), on the caps n (1/2 - P r) and
// n (1/2 -+ Q r) with r = sqrt(3 (1 - |y|)) and the ring's corner (P, Q) of
// the quarter k of the centre d0 (one of them +-1/2, the other t less a
// constant). Band or cap and quarter stay those of d0, as for HEALPix.
LPos isocube_ld(const FaceGeometry& g, V3 d, V3 d0)
{
    const LD pi = 3.141592653589793238462643383279502884L;
    auto turns = [&](V3 e) {
        LD phi = std::atan2(e.z, e.x);
        if (phi < 0) phi += 2 * pi;
        LD t = 3 - phi * 2 / pi;
        if (t < -0.5L) t += 4;
        return t;
    };
    const LD t0 = turns(d0);
    LD t = turns(d);
    if (t - t0 > 2) t -= 4;
    if (t0 - t > 2) t += 4;
    const LD n = g.n;
    const LD k = std::min<LD>(3, std::max<LD>(0, std::floor(t0 + 0.5L)));
    if (2 * std::fabs(0.75L * d0.y) <= 1) return {0, n * (t - k + 0.5L), n * (0.5L - 0.75L * d.y)};
    const LD r = std::sqrt(3 * (d.x * d.x + d.z * d.z) / (1 + std::fabs(d.y)));
    LD P = 0, Q = 0;
    switch (static_cast<int>(k)) {
    case 0: P = 0.5L, Q = t; break;
    case 1: P = 1 - t, Q = 0.5L; break;
    case 2: P = -0.5L, Q = 2 - t; break;
    default: P = t - 3, Q = -0.5L; break;
    }
    return {0, n * (0.5L - P * r), n * (0.5L - Q * r)};
}

int dominant(V3 d)
{
    const LD ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (az >= ax && az >= ay) return 2;
    return ax > ay ? 0 : 1;
}

// |det| of the Jacobian of (u, v) over the sphere at d, in long double:
// central differences along two perpendicular tangents at steps h and h / 2,
// extrapolated (Richardson), so that the truncation falls as h^4 while the
// rounding stays that of a step of h / 2.
LD density_ld(const FaceGeometry& g, V3 d)
{
    const V3 axis = std::fabs(d.x) < 0.9L ? V3{1, 0, 0} : V3{0, 1, 0};
    const V3 t0 = unit(cross(d, axis));
    const V3 t1 = cross(d, t0);
    // Near a pole the longitude-latitude map bends within a few times the
    // polar distance: the step shrinks with it.
    const LD polar = std::sqrt(d.x * d.x + d.z * d.z);
    // So does HEALPix's within its polar caps, where the four faces meet
    // at the pole.
    const bool polar_map = g.projection == Projection::latlong || g.projection == Projection::healpix ||
                           g.projection == Projection::isocube;
    const LD h = polar_map ? 1e-4L * std::min<LD>(1, polar) : 1e-4L;
    const int ax = dominant(d);
    auto at = [&](const V3& t, LD s) {
        const V3 e = unit({d.x + s * t.x, d.y + s * t.y, d.z + s * t.z});
        if (g.projection == Projection::latlong) return latlong_ld(g, e);
        if (g.projection == Projection::healpix) return healpix_ld(g, e, d);
        if (g.projection == Projection::unicube) return unicube_ld(g, e, ax);
        if (g.projection == Projection::isocube) return isocube_ld(g, e, d);
        return g.projection == Projection::eac ? eac_ld(g, e, ax) : cube_ld(g, e, ax);
    };
    const V3 ts[2] = {t0, t1};
    auto jacobian = [&](LD step, LD j[2][2]) {
        for (int a = 0; a < 2; ++a) {
            const LPos p = at(ts[a], step), q = at(ts[a], -step);
            LD du = p.u - q.u;
            const LD dv = p.v - q.v;
            // The longitude wrap between the two steps.
            if (g.projection == Projection::latlong && std::fabs(du) > 0.5L * g.width)
                du -= du > 0 ? g.width : -g.width;
            // The angle between the stepped directions is 2 atan(step).
            const LD arc = 2 * std::atan(step);
            j[a][0] = du / arc;
            j[a][1] = dv / arc;
        }
    };
    LD coarse[2][2], fine[2][2], j[2][2];
    jacobian(h, coarse);
    jacobian(h / 2, fine);
    for (int a = 0; a < 2; ++a)
        for (int k = 0; k < 2; ++k) j[a][k] = (4 * fine[a][k] - coarse[a][k]) / 3;
    return std::fabs(j[0][0] * j[1][1] - j[0][1] * j[1][0]);
}

// The finite differences the closed form replaced, in double.
double density_steps(const FaceGeometry& g, const Vector3& e)
{
    const Vector3 axis = std::fabs(e.x) < 0.9 ? Vector3{1.0, 0.0, 0.0} : Vector3{0.0, 1.0, 0.0};
    const Vector3 t0 = normalized({e.y * axis.z - e.z * axis.y, e.z * axis.x - e.x * axis.z, e.x * axis.y - e.y * axis.x});
    const Vector3 t1{e.y * t0.z - e.z * t0.y, e.z * t0.x - e.x * t0.z, e.x * t0.y - e.y * t0.x};
    const FacePos at = locate(g, e);
    const Vector3 ts[2] = {t0, t1};
    double j[2][2] = {};
    for (int a = 0; a < 2; ++a) {
        bool found = false;
        for (double step : {1e-4, -1e-4}) {
            const Vector3& t = ts[a];
            const FacePos p = locate(g, normalized({e.x + step * t.x, e.y + step * t.y, e.z + step * t.z}));
            const double du = p.u - at.u, dv = p.v - at.v;
            if (p.face != at.face || std::fabs(du) > 0.25 * g.width || std::fabs(dv) > 0.25 * g.height) continue;
            j[a][0] = du / step;
            j[a][1] = dv / step;
            found = true;
            break;
        }
        if (!found) return 0.0;
    }
    return std::fabs(j[0][0] * j[1][1] - j[0][1] * j[1][0]);
}

struct Case {
    const char* name;
    Projection projection;
    int width, height, n;
};

TEST(TexelDensity, ClosedFormMatchesTheInversesJacobianBetterThanTheSteps)
{
    const Case cases[] = {{"latlong 4096 x 2048", Projection::latlong, 4096, 2048, 0},
                          {"latlong 333 x 97", Projection::latlong, 333, 97, 0},
                          {"cube 1024", Projection::cube, 1024, 1024, 1024},
                          {"cube 7", Projection::cube, 7, 7, 7},
                          {"eac 1024", Projection::eac, 1024, 1024, 1024},
                          {"eac 5", Projection::eac, 5, 5, 5},
                          {"healpix 512", Projection::healpix, 512, 512, 512},
                          {"healpix 3", Projection::healpix, 3, 3, 3},
                          {"unicube 1024", Projection::unicube, 1024, 1024, 1024},
                          {"unicube 6", Projection::unicube, 6, 6, 6},
                          {"isocube 1024", Projection::isocube, 1024, 1024, 1024},
                          {"isocube 5", Projection::isocube, 5, 5, 5}};
    constexpr int kPoints = 120000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceGeometry g;
        g.projection = c.projection;
        g.faces = c.projection == Projection::latlong ? 1 : c.projection == Projection::healpix ? 12 : 6;
        g.width = c.width;
        g.height = c.height;
        g.n = c.n;
        ASSERT_TRUE(has_texel_density(g.projection));
        std::vector<double> x(kPoints), y(kPoints), z(kPoints), closed(kPoints);
        std::vector<V3> exact(kPoints);
        const LD golden = 2.399963229728653322231555506633613853L;  // pi (3 - sqrt 5)
        for (int i = 0; i < kPoints; ++i) {
            // A spiral from pole to pole, turned a little so that no point
            // lies on an axis plane by construction.
            const LD yy = 1 - (i + 0.5L) * 2 / kPoints;
            const LD r = std::sqrt(1 - yy * yy);
            const LD a = golden * i;
            V3 d{r * std::cos(a), yy, r * std::sin(a)};
            const LD ca = std::cos(0.3L), sa = std::sin(0.3L);
            d = {ca * d.x + sa * d.z, d.y, -sa * d.x + ca * d.z};
            x[i] = static_cast<double>(d.x);
            y[i] = static_cast<double>(d.y);
            z[i] = static_cast<double>(d.z);
            // The truth is taken at the double direction itself.
            exact[i] = unit({x[i], y[i], z[i]});
        }
        texel_density_batch(g, x.data(), y.data(), z.data(), kPoints, closed.data());
        double worst_closed = 0.0, worst_steps = 0.0, worst_apart = 0.0;
        int steps_failed = 0;
        for (int i = 0; i < kPoints; ++i) {
            const LD truth = density_ld(g, exact[i]);
            const double closed_error = static_cast<double>(std::fabs(closed[i] - truth) / truth);
            worst_closed = std::max(worst_closed, closed_error);
            const double steps = density_steps(g, {x[i], y[i], z[i]});
            if (steps == 0.0) {
                ++steps_failed;
                continue;
            }
            worst_steps = std::max(worst_steps, static_cast<double>(std::fabs(steps - truth) / truth));
            // The steps go through the program's own inverse, so they also
            // hold the closed form and the long-double mathematics to the
            // map actually sampled.
            // Within a few steps of the polar axis the steps themselves fail
            // (the maps bend there within the step), and so they do across
            // HEALPix's fold between the belt and a cap (|y| = 2/3, where
            // each of u and v has a kink while the density has none): the
            // comparison leaves out directions closer than 0.05 rad to the
            // axis and 1e-3 to the fold (in y).
            bool fold = (g.projection == Projection::healpix || g.projection == Projection::isocube) &&
                        std::fabs(3.0 * std::fabs(y[i]) - 2.0) < 3e-3;
            if (g.projection == Projection::isocube && 3.0 * std::fabs(y[i]) > 2.0) {
                // The isocube's caps fold too, along the diagonals between
                // the quarters of azimuth (phi = pi / 4 + k pi / 2).
                const double quarters = std::atan2(z[i], x[i]) * 2.0 / 3.141592653589793 + 0.5;
                const double off = quarters - std::floor(quarters);
                fold = fold || off < 3e-3 || off > 1.0 - 3e-3;
            }
            if (std::hypot(x[i], z[i]) > 0.05 && !fold)
                worst_apart = std::max(worst_apart, std::fabs(steps - closed[i]) / closed[i]);
        }
        std::printf("%s: closed form worst %.3g relative, steps worst %.3g relative (%d of %d without a value), "
                    "steps from the closed form off the poles %.3g\n",
                    c.name, worst_closed, worst_steps, steps_failed, kPoints, worst_apart);
        EXPECT_LT(worst_closed, 1e-12);
        EXPECT_LE(worst_closed, worst_steps);
        EXPECT_LT(worst_apart, 1e-2);
    }
}

// The poles of the longitude-latitude map: the density grows without
// bound, and exactly on the axis it is infinite (the prefiltering takes
// the top level there), never a NaN.
TEST(TexelDensity, LatlongPolesGrowWithoutBound)
{
    FaceGeometry g;
    g.projection = Projection::latlong;
    g.width = 64;
    g.height = 32;
    const double x[] = {0.0, 1e-9, 1e-3, 0.0}, y[] = {1.0, 1.0, 1.0, -1.0}, z[] = {0.0, 0.0, 0.0, 0.0};
    double out[4];
    texel_density_batch(g, x, y, z, 4, out);
    EXPECT_TRUE(std::isinf(out[0]));
    EXPECT_TRUE(std::isinf(out[3]));
    EXPECT_GT(out[1], out[2]);
    EXPECT_NEAR(out[2], 64.0 * 32.0 / (2.0 * M_PI * M_PI) / 1e-3, 1e-6 * out[2]);
}

}  // namespace
