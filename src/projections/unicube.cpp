/*
 * Converts between positions on cube faces and directions, bending face coordinates by a
 * sine-based warp on the way out and undoing it on the way back. The angle form runs on the
 * standard library's trigonometry, the vector form on the vm_ routines, with a chunked variant for
 * arrays. Both scale by half the face size, which must not be zero, and leave face choice and
 * orientation to cube_frame.
 */
#include "unicube.h"

#include <cmath>

#include "../constants.h"
#include "cube.h"

#include "../base/vector_math.h"

namespace omniremap {

namespace {

constexpr double kPiOverSix = 0.5235987755982988;
constexpr double kSixOverPi = 1.909859317102744;

}  // namespace

double unicube_warp(double w)
{
    // At w = 1 the sine is 0.5 and the result 0.5 / sqrt(0.25) = 1; w = 0.5 gives about 0.2588 /
    // 0.6580 = 0.393.
    const double s = std::sin(w * kPiOverSix);
    // |s| <= 0.5, so the radicand stays at 0.25 or more.
    return s / std::sqrt(0.5 - s * s);
}

// Solving t = s / sqrt(0.5 - s^2) for s gives t / sqrt(2 t^2 + 2), whose arc sine is w pi / 6.
double unicube_unwarp(double t) { return kSixOverPi * std::asin(t / std::sqrt(t * t * 2.0 + 2.0)); }

Angles unicube_to_sphere(int n, int face, double u, double v)
{
    const double h = n * 0.5;
    const double r = 1.0 / h;
    const cube_frame::Point p = cube_frame::canonical_point(h, face, u, v);
    // All three components go through the warp, the face's constant +-h too.
    const double x = unicube_warp(r * p.x);
    const double y = unicube_warp(r * p.y);
    const double z = unicube_warp(r * p.z);
    const double rho = std::sqrt(x * x + y * y + z * z);
    Angles a;
    a.theta = std::acos(y / rho);
    a.phi = std::atan2(z, x);
    if (a.phi < 0.0) a.phi += kTwoPi;
    return a;
}

FacePos sphere_to_unicube(int n, double theta, double phi)
{
    const double h = n * 0.5;
    cube_frame::ScaledDirection sd = cube_frame::scaled_direction(theta, phi);
    // The dominant component stays +-1; the other two are unwarped.
    for (int i = 0; i < 3; ++i)
        if (i != sd.axis) sd.d[i] = unicube_unwarp(sd.d[i]);
    return cube_frame::face_position(h, sd.axis, sd.d);
}

namespace {

// The warp and its inverse on the deterministic vector math.
double warp(double w)
{
    const double s = vm_sin1(w * kPiOverSix);
    return s / std::sqrt(0.5 - s * s);
}

// The angle with sine t / sqrt(2 t^2 + 2) has tangent t / sqrt(t^2 + 2); t = 1 gives atan2(1,
// sqrt(3)) = pi / 6, so 1.
double unwarp(double t) { return kSixOverPi * vm_atan2_1(t, std::sqrt(t * t + 2.0)); }

}  // namespace

Vector3 unicube_forward(const ProjectionParams& p, int face, double u, double v)
{
    if (face < 0 || face > 5) face = 0;
    const double h = p.face_size * 0.5;
    const double r = 1.0 / h;
    // The face's constant term is exactly +-1; the other two are warped.
    return cube_frame::unit_from(face, warp(r * (h - u)), warp(r * (h - v)));
}

void unicube_forward_batch(const ProjectionParams& p, int face, const double* u, const double* v, double* x,
                           double* y, double* z, int n)
{
    if (face < 0 || face > 5) face = 0;
    const double h = p.face_size * 0.5;
    const double r = 1.0 / h;
    constexpr int kChunk = 256;
    double su[kChunk], sv[kChunk];
    // With n = 600 the chunks hold 256, 256 and 88 points. A chunk's u and v are all read before
    // its results are written, so an output may be the same array as an input.
    for (int i0 = 0; i0 < n; i0 += kChunk) {
        const int m = n - i0 < kChunk ? n - i0 : kChunk;
        for (int i = 0; i < m; ++i) {
            su[i] = (r * (h - u[i0 + i])) * kPiOverSix;
            sv[i] = (r * (h - v[i0 + i])) * kPiOverSix;
        }
        vm_sin(su, su, static_cast<size_t>(m));
        vm_sin(sv, sv, static_cast<size_t>(m));
        for (int i = 0; i < m; ++i) {
            const double wu = su[i] / std::sqrt(0.5 - su[i] * su[i]);
            const double wv = sv[i] / std::sqrt(0.5 - sv[i] * sv[i]);
            const Vector3 w = cube_frame::unit_from(face, wu, wv);
            x[i0 + i] = w.x;
            y[i0 + i] = w.y;
            z[i0 + i] = w.z;
        }
    }
}

FacePos unicube_inverse(const ProjectionParams& p, const Vector3& d)
{
    const cube_frame::Dominant dom = cube_frame::dominant_axis(d.x, d.y, d.z);
    const double src[3] = {d.x, d.y, d.z};
    double dd[3];
    // The dominant component goes on as it came, not scaled to +-1 as in sphere_to_unicube.
    for (int i = 0; i < 3; ++i) dd[i] = i == dom.axis ? src[i] : unwarp(src[i] / dom.m);
    return cube_frame::face_position(p.face_size * 0.5, dom.axis, dd);
}

}  // namespace omniremap
