/*
 * Converts between pixel positions on the faces of an evenly angled cubemap and directions, given
 * as angles or as unit vectors. Going out, a tangent turns each face coordinate into a plain cube
 * coordinate, which cube_frame places in space. Coming back, the dominant axis picks the face, an
 * arc tangent evens out the other two components, and face_position yields pixels.
 */
#include "eac.h"

#include <cmath>

#include "../constants.h"
#include "cube.h"

#include "../base/vector_math.h"

namespace omniremap {

namespace {

constexpr double kPiOverFour = 0.7853981633974483;
constexpr double kFourOverPi = 1.2732395447351628;

}  // namespace

double eac_warp(double x) { return std::tan(kPiOverFour * x); }
double eac_unwarp(double c) { return kFourOverPi * std::atan(c); }

Angles eac_to_sphere(int n, int face, double u, double v)
{
    const double h = n * 0.5;
    // Scales a pixel position to 0..2, so that subtracting 1 gives the warp's range. With n = 512
    // and u = 384 the warp gets 0.5, tan(pi/8) is 0.4142 and uc becomes 362.04.
    const double r = 1.0 / h;
    // The position on the plain cube face that the even angle stands for.
    const double uc = h * (1.0 + eac_warp(r * u - 1.0));
    const double vc = h * (1.0 + eac_warp(r * v - 1.0));
    const cube_frame::Point p = cube_frame::canonical_point(h, face, uc, vc);
    const double rho = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    Angles a;
    a.theta = std::acos(p.y / rho);
    a.phi = std::atan2(p.z, p.x);
    // atan2 gives -pi to pi; zero is lifted as well, so phi = 0 comes out as 2 pi.
    if (a.phi <= 0.0) a.phi += kTwoPi;
    return a;
}

FacePos sphere_to_eac(int n, double theta, double phi)
{
    const double h = n * 0.5;
    cube_frame::ScaledDirection sd = cube_frame::scaled_direction(theta, phi);
    // The dominant component stays +-1; the other two go to even angles.
    for (int i = 0; i < 3; ++i)
        if (i != sd.axis) sd.d[i] = eac_unwarp(sd.d[i]);
    return cube_frame::face_position(h, sd.axis, sd.d);
}

namespace {

double tan_quarter(double a)
{
    double s = 0.0, c = 0.0;
    vm_sincos1(kPiOverFour * a, s, c);
    return s / c;  // |a| <= 1 on a face: c >= cos(pi / 4)
}

}  // namespace

Vector3 eac_forward(const ProjectionParams& p, int face, double u, double v)
{
    if (face < 0 || face > 5) face = 0;
    const double h = p.face_size * 0.5;
    return cube_frame::unit_from(face, tan_quarter((h - u) / h), tan_quarter((h - v) / h));
}

void eac_forward_batch(const ProjectionParams& p, int face, const double* u, const double* v, double* x,
                       double* y, double* z, int n)
{
    if (face < 0 || face > 5) face = 0;
    const double h = p.face_size * 0.5;
    constexpr int kChunk = 256;
    double au[kChunk], av[kChunk], su[kChunk], cu[kChunk], sv[kChunk], cv[kChunk];
    for (int i0 = 0; i0 < n; i0 += kChunk) {
        const int m = n - i0 < kChunk ? n - i0 : kChunk;
        for (int i = 0; i < m; ++i) {
            au[i] = kPiOverFour * ((h - u[i0 + i]) / h);
            av[i] = kPiOverFour * ((h - v[i0 + i]) / h);
        }
        vm_sincos(au, su, cu, static_cast<size_t>(m));
        vm_sincos(av, sv, cv, static_cast<size_t>(m));
        for (int i = 0; i < m; ++i) {
            // The same quotient as in tan_quarter; the two must change together for each lane to
            // keep matching eac_forward.
            const Vector3 w = cube_frame::unit_from(face, su[i] / cu[i], sv[i] / cv[i]);
            x[i0 + i] = w.x;
            y[i0 + i] = w.y;
            z[i0 + i] = w.z;
        }
    }
}

FacePos eac_inverse(const ProjectionParams& p, const Vector3& d)
{
    const cube_frame::Dominant dom = cube_frame::dominant_axis(d.x, d.y, d.z);
    const double src[3] = {d.x, d.y, d.z};
    double dd[3];
    // A component half as large as m gives (4 / pi) atan(0.5) = 0.590; one equal to m gives 1, the
    // face's edge.
    for (int i = 0; i < 3; ++i) dd[i] = i == dom.axis ? src[i] : kFourOverPi * vm_atan2_1(src[i], dom.m);
    return cube_frame::face_position(p.face_size * 0.5, dom.axis, dd);
}

}  // namespace omniremap
