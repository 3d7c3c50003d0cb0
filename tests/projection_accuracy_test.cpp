// Accuracy of the vector-form projection pairs against the same mathematics
// evaluated in long double (64-bit significand) on grids of at least 100 000
// points per projection that take in every face's interior, edges, corners
// and the poles: the forward direction within 1e-14 rad of the long-double
// one, the inverse position within 1e-9 pixel of the long-double inverse of
// the same double direction, and forward then inverse within 1e-9 pixel of
// where it started. Where a position is not unique (a pole's azimuth, the
// longitude seam, a face edge that two faces share) two positions count as
// the same when their long-double directions lie within 1e-14 rad.
//
// The same measurement is taken of the older angle formulas (X_to_sphere,
// sphere_to_X through acos and atan2), and both worst figures are printed:
// docs/performance.md quotes them. The old ones are not held to a bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "projections/cube.h"
#include "projections/disc.h"
#include "projections/eac.h"
#include "projections/healpix.h"
#include "projections/isocube.h"
#include "projections/latlong.h"
#include "projections/projection_table.h"
#include "projections/rhombic.h"
#include "projections/unicube.h"

using namespace omniremap;

namespace {

using LD = long double;
// A direction on or near the unit sphere, with y as the polar axis: from_angles puts theta = 0 at
// +y and measures phi from +x towards +z.
struct V3 {
    LD x, y, z;
};
// Long-double counterpart of FacePos. The face can also be kNotCovered, in which case u and v
// carry no meaning and must not be compared.
struct LPos {
    int face;
    LD u, v;
};

// The L suffix matters: without it the literal would be rounded to double before being stored, and
// every reference value built on it would inherit that error.
const LD kPiL = 3.141592653589793238462643383279502884L;

// Needs a non-zero vector, because the length is divided by.
V3 unit(V3 a)
{
    const LD k = 1.0L / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return {a.x * k, a.y * k, a.z * k};
}
// Straight-line distance between two unit vectors, used as their angle in radians. The two differ
// by about angle^3 / 24, nothing at the 1e-14 scale, and unlike an arc cosine of the dot product
// the difference keeps its digits when the vectors nearly coincide.
LD chord(const V3& a, const V3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
V3 of(const Vector3& d) { return {d.x, d.y, d.z}; }
Vector3 rounded(const V3& d)
{
    return {static_cast<double>(d.x), static_cast<double>(d.y), static_cast<double>(d.z)};
}
// Unit length by construction. At theta = 0 the sine removes phi, so every azimuth gives the same
// pole.
V3 from_angles(LD theta, LD phi)
{
    return {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
}

// ---- the mathematics in long double, well-conditioned forms ----

V3 canonical_ld(LD h, int face, LD a, LD b)
{
    switch (face) {
    case 1: return {-a, b, h};
    case 2: return {-h, b, -a};
    case 3: return {a, b, -h};
    case 4: return {a, h, b};
    case 5: return {-a, -h, b};
    default: return {h, b, a};
    }
}

// Dominant axis with the double code's tie rule (z, then y, then x).
int dominant(const V3& d, LD& m)
{
    const LD ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    const LD a = std::max(ax, ay);
    if (az >= a) return m = az, 2;
    if (ax > ay) return m = ax, 0;
    return m = ay, 1;
}

// c holds the two smaller components scaled to [-1, 1]; the entry on the main axis may stay
// unscaled, since its sign picks the table row. Each 1 +/- c lies in [0, 2], so h = n / 2
// stretches it to [0, n]: with n = 1024, c = 0.5 and a positive sign, 512 * 1.5 = 768.
LPos cube_position_ld(LD h, int axis, const LD c[3])
{
    const cube_frame::InverseRow& row = cube_frame::kInverse[axis][c[axis] > 0 ? 0 : 1];
    const LD un = row.su > 0 ? 1 + c[row.iu] : 1 - c[row.iu];
    const LD vn = row.sv > 0 ? 1 + c[row.iv] : 1 - c[row.iv];
    return {row.face, h * un, h * vn};
}

// How each cube-family inverse treats the two smaller components.
enum class CubeWarp { none, unicube, eac };

// Maps an even face coordinate in [-1, 1] to the tangent-plane one, keeping the ends fixed so that
// neighbouring faces still meet. For unicube a = 1 gives s = 1/2 and 0.5 / sqrt(0.5 - 0.25) = 1;
// for eac it is tan(pi / 4) = 1.
LD warp_ld(CubeWarp w, LD a)
{
    if (w == CubeWarp::unicube) {
        const LD s = std::sin(a * kPiL / 6);
        return s / std::sqrt(0.5L - s * s);
    }
    if (w == CubeWarp::eac) return std::tan(kPiL / 4 * a);
    return a;
}
// Exact inverse of warp_ld on [-1, 1]. For unicube t = 1 gives asin(1 / sqrt(4)) = pi / 6, and
// times 6 / pi that is 1 again.
LD unwarp_ld(CubeWarp w, LD t)
{
    if (w == CubeWarp::unicube) return 6 / kPiL * std::asin(t / std::sqrt(2 * t * t + 2));  // |arg| <= 1/2
    if (w == CubeWarp::eac) return 4 / kPiL * std::atan(t);
    return t;
}

V3 cube_family_forward_ld(CubeWarp w, int n, int face, LD u, LD v)
{
    const LD h = n * 0.5L;
    // The plain cube needs no division by h: the offsets and the face distance share one scale,
    // which unit() removes. The warped kinds do divide, because warp_ld expects [-1, 1].
    if (w == CubeWarp::none) return unit(canonical_ld(h, face, h - u, h - v));
    return unit(canonical_ld(1, face, warp_ld(w, (h - u) / h), warp_ld(w, (h - v) / h)));
}
LPos cube_family_inverse_ld(CubeWarp w, int n, const V3& d)
{
    LD m = 0;
    const int axis = dominant(d, m);
    const LD src[3] = {d.x, d.y, d.z};
    LD c[3];
    // Dividing by the largest magnitude brings the other two into [-1, 1], the range unwarp_ld
    // needs. The main component stays as it is because its sign chooses the face.
    for (int i = 0; i < 3; ++i) c[i] = i == axis ? src[i] : unwarp_ld(w, src[i] / m);
    return cube_position_ld(n * 0.5L, axis, c);
}

// Columns are azimuth over a full turn and rows are polar angle from +y, so x = 0 and x = w name
// the same direction.
V3 latlong_forward_ld(int w, int h, LD x, LD y) { return from_angles(y / h * kPiL, x / w * 2 * kPiL); }
LPos latlong_inverse_ld(int w, int h, const V3& d)
{
    LD phi = std::atan2(d.z, d.x);
    if (phi < 0) phi += 2 * kPiL;
    // The polar angle comes from both the horizontal length and y, because an arc cosine of y
    // alone would lose the small angles near the poles that this reference has to resolve.
    const LD theta = std::atan2(std::sqrt(d.x * d.x + d.z * d.z), d.y);
    return {0, phi / (2 * kPiL) * w, theta / kPiL * h};
}

// Faces 0 to 3 are the side band, where height is linear in v; faces 4 and 5 are the caps. Both
// agree at their border: k = 1/2 gives c = 2/3 on a side, and o = 1 gives 1 - 1/3 = 2/3 on a cap.
V3 isocube_forward_ld(int n, int face, LD u, LD v)
{
    const LD g = 0.5L - u / n, k = 0.5L - v / n;
    LD phi, c, st;
    if (face < 4) {
        phi = (face + g) * kPiL / 2;
        c = k * 4 / 3;
        // The product form of 1 - c * c avoids squaring first and then subtracting.
        st = std::sqrt((1 - c) * (1 + c));
    } else {
        // +1 for face 4 and -1 for face 5, so one set of formulas serves both caps.
        const int l = 9 - 2 * face;
        const LD m = l * k;
        LD o, M;
        // The face's diagonals cut the cap into four triangles. In each, o is twice the larger
        // offset, from 0 at the pole to 1 at the border, and M / o is the azimuth in quarter
        // turns, centred on 0, 1, 2 or 3. For g = 0, m = 0.5 the second case gives o = 1, M = 1:
        // one quarter turn.
        if (g + m > 0) {
            if (g >= m) o = 2 * g, M = m;
            else o = 2 * m, M = 2 * m - g;
        } else {
            if (g < m) o = -2 * g, M = -4 * g - m;
            else o = -2 * m, M = g - 6 * m;
        }
        // At the cap's centre o is 0 and the azimuth undefined; 0 is used to avoid 0 / 0, and st
        // is 0 there, so the choice does not show.
        phi = (o == 0 ? 0 : M / o) * kPiL / 2 + (l < 0 ? kPiL : 0);
        const LD q = o * o / 3;
        c = l * (1 - q);
        // With |c| = 1 - q this equals sqrt(1 - c * c), but it has no subtraction of nearly equal
        // numbers close to the pole, where q is tiny.
        st = std::sqrt(q * (2 - q));
    }
    return {st * std::cos(phi), c, st * std::sin(phi)};
}
LPos isocube_inverse_ld(int n, const V3& d)
{
    LD phi = std::atan2(d.z, d.x);
    if (phi < 0) phi += 2 * kPiL;
    // Azimuth in quarter turns, reversed and moved into [-0.5, 3.5) so that rounding to the
    // nearest integer yields the side. At 350 degrees t is -0.889, becomes 3.111, and q = 3 means
    // face 0, the side centred on azimuth 0.
    LD t = 3 - phi * 2 / kPiL;
    if (t < -0.5L) t += 4;
    int q = static_cast<int>(std::floor(t + 0.5L));
    // Keeps q a valid side should rounding carry t onto the end of its range.
    q = std::clamp(q, 0, 3);
    const LD e = d.y * 0.75L;
    if (2 * std::fabs(e) <= 1) return {3 - q, n * ((t - q) + 0.5L), n * (0.5L - e)};
    // This is sqrt(3 * (1 - |y|)) for a unit vector, the forward's o, with 1 - |y| written as
    // sin^2 / (1 + |y|) so that it stays accurate at the pole.
    const LD r = std::sqrt(3 * ((d.x * d.x + d.z * d.z) / (1 + std::fabs(d.y))));
    LD P, Q;
    // Per triangle, one coordinate is pinned to half the square ring's width and the other is the
    // signed offset from the quarter's centre; r then scales both. The result is in the sampling
    // frame, a quarter turn from the frame isocube_forward_ld takes, which to_forward_frame
    // undoes.
    switch (q) {
    case 0: P = 0.5L, Q = t; break;
    case 1: P = 1 - t, Q = 0.5L; break;
    case 2: P = -0.5L, Q = 2 - t; break;
    default: P = t - 3, Q = -0.5L; break;
    }
    if (e > 0) Q = -Q;
    return {e < 0 ? 5 : 4, n * (0.5L - P * r), n * (0.5L - Q * r)};
}

V3 healpix_forward_ld(int n, int face, LD a, LD b)
{
    const LD N = n;
    // Distance from the north pole in units where each pole-to-equator stretch is 2N: 0 at the
    // north pole, 2N at the equator, 4N at the south pole. Caps lie below N and above 3N.
    const LD r = healpix_face_ring[face] * N - (a + b);
    LD width, z, st;
    if (r < N || r > 3 * N) {
        // In the caps this is the distance to the nearer pole, clamped at 0 against rounding. At
        // width = N both branches give |z| = 2/3, so the caps join the equatorial belt without a
        // step.
        width = std::max<LD>(0, r < N ? r : 4 * N - r);
        const LD q = std::min<LD>(1, width * width / (3 * N * N));
        z = r < N ? 1 - q : q - 1;
        st = std::sqrt(q * (2 - q));
    } else {
        width = N;
        z = (2 * N - r) * 2 / (3 * N);
        st = std::sqrt((1 - z) * (1 + z));
    }
    // Face longitudes count eighths of a turn. At a pole the width is 0 and would be divided by,
    // so the face's own centre longitude stands in; st is 0 there and the direction is the pole
    // either way.
    const LD phi = width > 0 ? (healpix_face_longitude[face] * width + (a - b)) * (kPiL / 2 / width) / 2
                             : healpix_face_longitude[face] * kPiL / 4;
    return {st * std::cos(phi), z, st * std::sin(phi)};
}
// Positions come out in the sampling frame, with v reversed against healpix_forward_ld's b;
// to_forward_frame flips it back.
LPos healpix_inverse_ld(int n, const V3& d)
{
    const LD N = n;
    LD phi = std::atan2(d.z, d.x);
    if (phi < 0) phi += 2 * kPiL;
    const LD z = d.y;
    const LD t = phi * 2 / kPiL;
    const LD t_i = std::trunc(t);
    if (3 * std::fabs(z) < 2) {
        // A and B count the two families of diagonal face borders, and their whole parts identify
        // the face. With t = 0.5 and z = 0.4, A = 1.3 and B = 0.7, so m = 0, sigma = -1 and the
        // face is 0, at (0.3 N, 0.7 N). Both are positive here, so trunc acts as floor.
        const LD A = t + 0.5L + 0.75L * z, B = t + 0.5L - 0.75L * z;
        const LD i_a = std::trunc(A), i_b = std::trunc(B);
        const LD m = std::min(i_a, i_b);
        const LD sigma = i_b > i_a ? 1 : (i_b < i_a ? -1 : 0);
        // The floor(m / 4) term wraps the seam: t just under 4 with z = 0 gives m = 4, and (0 - 1
        // + 1) * 4 + 4 is face 4, the same face as at t = 0.
        return {static_cast<int>((sigma - std::floor(m / 4) + 1) * 4 + m), N * (A - i_a), N * (B - i_b)};
    }
    const LD s = std::sqrt(3 * ((d.x * d.x + d.z * d.z) / (1 + std::fabs(z))));
    // An azimuth that rounds up to a full turn would name a fifth quarter; it is kept in the last
    // one, with frac = 1.
    const LD k = t_i >= 4 ? 3 : t_i;
    const LD frac = t - k;
    if (z > 0) return {static_cast<int>(k), N * (1 - s * (1 - frac)), N * s * frac};
    return {8 + static_cast<int>(k), N * s * frac, N * (1 - s * (1 - frac))};
}

// Discs: the disc point (a, b), then the picture position.
enum class DiscKind { ball, closeup, probe };
// k scales the horizontal part of d into the unit disc, with +y at the centre. The radius is angle
// / pi for the probe, sin(angle / 2) for the ball and sqrt(1 - y) for the close-up, which
// therefore reaches its rim at y = 0 and covers only the upper half.
LPos disc_inverse_ld(DiscKind kind, int w, int h, const V3& d)
{
    const LD s2 = d.x * d.x + d.z * d.z;
    const LD s = std::sqrt(s2);
    LD k;
    if (kind == DiscKind::probe) {
        k = s > 0 ? std::atan2(s, d.y) / kPiL / s : 0;
    } else {
        // 1 + y cancels as y nears -1, so below the horizon the equal form sin^2 / (1 - y) is
        // used. It relies on d having unit length.
        const LD opy = d.y >= 0 ? 1 + d.y : s2 / (1 - d.y);
        k = 1 / std::sqrt(kind == DiscKind::ball ? 2 * opy : opy);
    }
    const LD a = d.x * k, b = d.z * k;
    // The slack keeps directions exactly on the rim from being dropped by rounding.
    if (a * a + b * b > 1 + 1e-12L) return {kNotCovered, 0, 0};
    return {0, w * 0.5L * (a + 1), h * 0.5L * (b + 1)};
}

// ---- the cases ----

// From an inverse's sampling frame back to the frame its forward fills
// (source_frame.cpp's sampling_direction).
void to_forward_frame(Projection p, int n, int face, LD& u, LD& v)
{
    const bool cube_family = p == Projection::cube || p == Projection::unicube || p == Projection::isocube ||
                             p == Projection::eac;
    if (cube_family && face >= 4 && face < 6) {
        // Both new values are computed before either is stored, since each depends on the other's
        // old value.
        const LD cu = v, cv = n - u;
        u = cu, v = cv;
    } else if (p == Projection::healpix) {
        v = n - v;
    } else if (p == Projection::rhombic) {
        u = n - u, v = n - v;
    }
}

// One row per projection. Null function pointers mark what cannot be measured, and measure() tests
// them or returns before the call.
struct Case {
    const char* name;
    Projection projection;
    int faces;
    int n;       // face size, or the map's width
    int height;  // the map's height (latlong and discs)
    V3 (*forward_ld)(const Case&, int, LD, LD);  // null: no long-double form
    LPos (*inverse_ld)(const Case&, const V3&);
    Angles (*old_forward)(const Case&, int, double, double);
    FacePos (*old_inverse)(const Case&, double, double);
};

CubeWarp warp_of(Projection p)
{
    return p == Projection::unicube ? CubeWarp::unicube : p == Projection::eac ? CubeWarp::eac : CubeWarp::none;
}
V3 cube_fwd(const Case& c, int f, LD u, LD v) { return cube_family_forward_ld(warp_of(c.projection), c.n, f, u, v); }
LPos cube_inv(const Case& c, const V3& d) { return cube_family_inverse_ld(warp_of(c.projection), c.n, d); }
V3 iso_fwd(const Case& c, int f, LD u, LD v) { return isocube_forward_ld(c.n, f, u, v); }
LPos iso_inv(const Case& c, const V3& d) { return isocube_inverse_ld(c.n, d); }
V3 hp_fwd(const Case& c, int f, LD u, LD v) { return healpix_forward_ld(c.n, f, u, v); }
LPos hp_inv(const Case& c, const V3& d) { return healpix_inverse_ld(c.n, d); }
V3 ll_fwd(const Case& c, int, LD u, LD v) { return latlong_forward_ld(c.n, c.height, u, v); }
LPos ll_inv(const Case& c, const V3& d) { return latlong_inverse_ld(c.n, c.height, d); }
LPos ball_inv(const Case& c, const V3& d) { return disc_inverse_ld(DiscKind::ball, c.n, c.height, d); }
LPos closeup_inv(const Case& c, const V3& d) { return disc_inverse_ld(DiscKind::closeup, c.n, c.height, d); }
LPos probe_inv(const Case& c, const V3& d) { return disc_inverse_ld(DiscKind::probe, c.n, c.height, d); }

// The default serves latlong; the disc kinds have a null old_forward in kCases and so do not
// arrive here.
Angles old_fwd(const Case& c, int f, double u, double v)
{
    switch (c.projection) {
    case Projection::cube: return cube_to_sphere(c.n, f, u, v);
    case Projection::unicube: return unicube_to_sphere(c.n, f, u, v);
    case Projection::isocube: return isocube_to_sphere(c.n, f, u, v);
    case Projection::eac: return eac_to_sphere(c.n, f, u, v);
    case Projection::healpix: return healpix_to_sphere(c.n, f, u, v);
    case Projection::rhombic: return rhombic_to_sphere(c.n, f, u, v);
    default: return latlong_to_sphere(c.n, c.height, u, v);
    }
}
FacePos old_inv(const Case& c, double theta, double phi)
{
    switch (c.projection) {
    case Projection::cube: return sphere_to_cube(c.n, theta, phi);
    case Projection::unicube: return sphere_to_unicube(c.n, theta, phi);
    case Projection::isocube: return sphere_to_isocube(c.n, theta, phi);
    case Projection::eac: return sphere_to_eac(c.n, theta, phi);
    case Projection::healpix: return sphere_to_healpix(c.n, theta, phi);
    case Projection::rhombic: return sphere_to_rhombic(c.n, theta, phi);
    case Projection::ball: return sphere_to_mirror_ball(c.n, c.height, theta, phi);
    case Projection::closeup: return sphere_to_mirror_ball_closeup(c.n, c.height, theta, phi);
    case Projection::probe: return sphere_to_light_probe(c.n, c.height, theta, phi);
    default: return sphere_to_latlong(c.n, c.height, theta, phi);
    }
}

// The face counts, with grid()'s point counts, keep each row above the test's floor of 100000
// points: 6 * 130 * 130 = 101400, 12 * 130 * 130 = 202800, and 320 * 320 = 102400 for latlong.
const Case kCases[] = {
    {"cube", Projection::cube, 6, 1024, 0, cube_fwd, cube_inv, old_fwd, old_inv},
    {"unicube", Projection::unicube, 6, 1024, 0, cube_fwd, cube_inv, old_fwd, old_inv},
    {"isocube", Projection::isocube, 6, 1024, 0, iso_fwd, iso_inv, old_fwd, old_inv},
    {"eac", Projection::eac, 6, 1024, 0, cube_fwd, cube_inv, old_fwd, old_inv},
    {"healpix", Projection::healpix, 12, 1024, 0, hp_fwd, hp_inv, old_fwd, old_inv},
    {"rhombic", Projection::rhombic, 12, 1024, 0, nullptr, nullptr, old_fwd, old_inv},
    {"latlong", Projection::latlong, 1, 4096, 2048, ll_fwd, ll_inv, old_fwd, old_inv},
    {"mirror ball", Projection::ball, 1, 2048, 2048, nullptr, ball_inv, nullptr, old_inv},
    {"mirror ball close-up", Projection::closeup, 1, 2048, 2048, nullptr, closeup_inv, nullptr, old_inv},
    {"light probe", Projection::probe, 1, 2048, 2048, nullptr, probe_inv, nullptr, old_inv},
};

// Running maxima that start at 0, so a figure that was not measured also reads 0; the test prints
// those as n/a.
struct Worst {
    LD forward = 0;     // rad
    LD inverse = 0;     // pixel
    LD round_trip = 0;  // pixel
};

// The grid of positions on one face: 130 x 130 points from edge to edge,
// corners and edges included (the map kinds: 320 x 320 over the map).
std::vector<std::pair<LD, LD>> grid(const Case& c)
{
    const int m = c.faces == 1 ? 320 : 130;
    const LD w = c.n, h = c.height != 0 ? c.height : c.n;
    std::vector<std::pair<LD, LD>> out;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) out.push_back({w * i / (m - 1), h * j / (m - 1)});
    // And the approach to each corner, edge midpoint and the centre (a pole
    // on some faces) from all four sides, 1e-1 down to 1e-9 pixel away:
    // where an arc cosine of a value near 1 shows its loss.
    for (int ai = 0; ai <= 2; ++ai)
        for (int aj = 0; aj <= 2; ++aj)
            for (int k = 1; k <= 9; ++k)
                for (int sx = -1; sx <= 1; sx += 2)
                    for (int sy = -1; sy <= 1; sy += 2) {
                        const LD d = std::pow(10.0L, -k);
                        // Offsets that fall outside the face are dropped, so a corner keeps one of
                        // its four approaches and an edge midpoint two.
                        const LD u = w * ai / 2 + sx * d, v = h * aj / 2 + sy * d;
                        if (u >= 0 && u <= w && v >= 0 && v <= h) out.push_back({u, v});
                    }
    return out;
}

// Directions all over the sphere, poles and the seam included, for the
// kinds that have no forward projection.
std::vector<V3> sphere_points()
{
    // 321 polar angles by 320 azimuths make 102720 points. i includes both poles; j stops short of
    // 320 because a full turn repeats j = 0.
    std::vector<V3> out;
    for (int i = 0; i <= 320; ++i)
        for (int j = 0; j < 320; ++j) out.push_back(from_angles(kPiL * i / 320, 2 * kPiL * j / 320));
    return out;
}

ProjectionParams params_of(const Case& c)
{
    ProjectionParams p;
    p.face_size = c.n;
    p.width = c.n;
    p.height = c.height != 0 ? c.height : c.n;
    return p;
}

// Whether two forward-frame positions name one direction: within 1e-14 rad
// in long double, or for the one kind without a long-double form (the
// rhombic dodecahedron) within 1e-13 rad of its double forward projection.
bool same_direction(const Case& c, int fa, LD ua, LD va, int fb, LD ub, LD vb)
{
    if (c.forward_ld != nullptr) return chord(c.forward_ld(c, fa, ua, va), c.forward_ld(c, fb, ub, vb)) <= 1e-14L;
    const ProjectionPair& pair = projection_pair(c.projection);
    const ProjectionParams p = params_of(c);
    const Vector3 a = pair.forward(p, fa, static_cast<double>(ua), static_cast<double>(va));
    const Vector3 b = pair.forward(p, fb, static_cast<double>(ub), static_cast<double>(vb));
    return chord(of(a), of(b)) <= 1e-13L;
}

// The distance in pixels between two positions, or 0 when they are two
// names of one direction (within 1e-14 rad).
LD position_error(const Case& c, const LPos& a, const LPos& b)
{
    if (a.face == b.face && a.face != kNotCovered) {
        const LD e = std::max(std::fabs(a.u - b.u), std::fabs(a.v - b.v));
        // Without a forward projection there is no way to ask whether two positions share a
        // direction, so the plain difference stands.
        if (e <= 1e-9L || projection_pair(c.projection).forward == nullptr) return e;
    } else if (a.face == kNotCovered || b.face == kNotCovered) {
        // Agreeing that a direction lies outside the picture is no error; disagreeing gets a
        // figure far above any bound.
        return a.face == b.face ? 0 : 1e9L;
    }
    if (projection_pair(c.projection).forward == nullptr) return 1e9L;
    LD au = a.u, av = a.v, bu = b.u, bv = b.v;
    to_forward_frame(c.projection, c.n, a.face, au, av);
    to_forward_frame(c.projection, c.n, b.face, bu, bv);
    if (same_direction(c, a.face, au, av, b.face, bu, bv)) return 0;
    // The added 1e9 makes a wrong face fail even if its u and v happen to match.
    return std::max(std::fabs(a.u - b.u), std::fabs(a.v - b.v)) + (a.face != b.face ? 1e9L : 0);
}

LPos lpos(const FacePos& p) { return {p.face, p.u, p.v}; }

// The old engine's angles of a direction.
void old_angles(const Vector3& d, double& theta, double& phi)
{
    theta = std::acos(std::clamp(d.y, -1.0, 1.0));
    phi = std::atan2(d.z, d.x);
    if (phi < 0.0) phi += 6.283185307179586;
}

struct Figures {
    Worst now, old;
    size_t points = 0;
};

Figures measure(const Case& c)
{
    Figures r;
    const ProjectionPair& pair = projection_pair(c.projection);
    const ProjectionParams params = params_of(c);
    // The reference gets the very double direction that the inverse under test gets, so rounding
    // of the input is not counted as the inverse's error.
    auto check_inverse = [&](const Vector3& d) {
        if (c.inverse_ld == nullptr) return;
        const LPos want = c.inverse_ld(c, of(d));
        r.now.inverse = std::max(r.now.inverse, position_error(c, want, lpos(pair.inverse(params, d))));
        double theta, phi;
        old_angles(d, theta, phi);
        r.old.inverse = std::max(r.old.inverse, position_error(c, want, lpos(c.old_inverse(c, theta, phi))));
    };
    // The disc kinds have no forward projection, so only their inverse is measured, over the whole
    // sphere. Returning here also keeps their null old_forward from being called.
    if (pair.forward == nullptr) {
        for (const V3& p : sphere_points()) {
            check_inverse(rounded(p));
            ++r.points;
        }
        return r;
    }
    for (int f = 0; f < c.faces; ++f)
        for (const auto& [lu, lv] : grid(c)) {
            // Rounded once, up front: both the double code and the reference start from these
            // values, and the round trip is compared with them.
            const double u = static_cast<double>(lu), v = static_cast<double>(lv);
            ++r.points;
            const Vector3 d = pair.forward(params, f, u, v);
            const Angles a = c.old_forward(c, f, u, v);
            const Vector3 d_old = rounded(from_angles(a.theta, a.phi));
            if (c.forward_ld != nullptr) {
                const V3 want = c.forward_ld(c, f, u, v);
                r.now.forward = std::max(r.now.forward, chord(want, of(d)));
                // The old angles are turned into a vector in long double, so the figure holds the
                // error of the angles alone and not that of a double sine and cosine.
                r.old.forward = std::max(r.old.forward, chord(want, from_angles(a.theta, a.phi)));
            }
            check_inverse(d);
            // Round trip: back to the starting position, in the forward frame.
            const FacePos back = pair.inverse(params, d);
            LD bu = back.u, bv = back.v;
            to_forward_frame(c.projection, c.n, back.face, bu, bv);
            double theta, phi;
            // The old trip goes from angles to a double vector and back through old_angles, so it
            // includes the arc cosine's loss.
            old_angles(d_old, theta, phi);
            const FacePos back_old = c.old_inverse(c, theta, phi);
            LD ou = back_old.u, ov = back_old.v;
            to_forward_frame(c.projection, c.n, back_old.face, ou, ov);
            // Same idea as position_error, but already in the forward frame. A miss on the same
            // face, or a landing on another face, counts as 0 only if the direction is the one
            // started from.
            auto trip_error = [&](int face, LD pu, LD pv) -> LD {
                if (face == f) {
                    const LD e = std::max(std::fabs(pu - u), std::fabs(pv - v));
                    if (e <= 1e-9L) return e;
                }
                if (same_direction(c, face, pu, pv, f, u, v)) return 0;
                return std::max(std::fabs(pu - u), std::fabs(pv - v)) + (face != f ? 1e9L : 0);
            };
            r.now.round_trip = std::max(r.now.round_trip, trip_error(back.face, bu, bv));
            r.old.round_trip = std::max(r.old.round_trip, trip_error(back_old.face, ou, ov));
        }
    return r;
}

}  // namespace

TEST(ProjectionAccuracy, VectorPairsMatchLongDoubleOnEveryFaceEdgeCornerAndPole)
{
    std::printf("%-22s %9s %12s %12s %12s   %12s %12s %12s\n", "projection", "points", "forward rad",
                "inverse px", "trip px", "old forward", "old inverse", "old trip");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Figures r = measure(c);
        EXPECT_GE(r.points, 100000u);
        // For rhombic, which has no long-double form, the forward and inverse figures stay 0 and
        // these bounds hold trivially; its round trip is the real check. The disc kinds are
        // checked by their inverse only.
        EXPECT_LE(r.now.forward, 1e-14L);
        EXPECT_LE(r.now.inverse, 1e-9L);
        EXPECT_LE(r.now.round_trip, 1e-9L);
        auto shown = [&](LD v, bool measured) {
            char b[32];
            if (measured) std::snprintf(b, sizeof b, "%.2Le", v);
            else std::snprintf(b, sizeof b, "n/a");
            return std::string(b);
        };
        const bool fwd = c.forward_ld != nullptr, inv = c.inverse_ld != nullptr;
        const bool trip = projection_pair(c.projection).forward != nullptr;
        // The strings from shown() are temporaries that live until the end of this whole
        // statement, so their c_str() pointers remain valid during the call.
        std::printf("%-22s %9zu %12s %12s %12s   %12s %12s %12s\n", c.name, r.points,
                    shown(r.now.forward, fwd).c_str(), shown(r.now.inverse, inv).c_str(),
                    shown(r.now.round_trip, trip).c_str(), shown(r.old.forward, fwd).c_str(),
                    shown(r.old.inverse, inv).c_str(), shown(r.old.round_trip, trip).c_str());
    }
}
