#include "isocube.h"

#include <cmath>

#include "../constants.h"

#include "../base/vector_math.h"
#include "polar_direction.h"

namespace omniremap {

namespace {

constexpr double kFourThirds = 1.3333333333333333;
constexpr double kOneThird = 0.3333333333333333;

// The corner direction (P, Q) of the cap ring in the quarter of azimuth d,
// before the sign of Q is set by the cap.
struct CapCorner {
    double p, q;
};
CapCorner cap_corner(int d, double t)
{
    switch (d) {
    case 0: return {0.5, t};         // around phi = 3 pi / 2
    case 1: return {1.0 - t, 0.5};   // around pi
    case 2: return {-0.5, 2.0 - t};  // around pi / 2
    default: return {t - 3.0, -0.5}; // d 3, around 0
    }
}

// On cap face l (+1 on face 4, -1 on face 5), the ring o (twice the larger
// of |g| and |m|, 0 at the pole) and the azimuth of the position on it.
struct CapRing {
    double o, phi;
};
CapRing cap_ring(double g, double k, int l)
{
    const double m = l * k;
    double o, M;
    if (g + m > 0.0) {
        if (g >= m) {
            o = 2.0 * g;
            M = m;
        } else {
            o = 2.0 * m;
            M = 2.0 * m - g;
        }
    } else {
        if (g < m) {
            o = -2.0 * g;
            M = -4.0 * g - m;
        } else {
            o = -2.0 * m;
            M = g - 6.0 * m;
        }
    }
    // At the exact centre o = M = 0; the pole has no azimuth, so take 0.
    const double ratio = o == 0.0 ? 0.0 : M / o;
    double phi = ratio * kHalfPi;
    if (l < 0) phi += kPi;
    return {o, phi};
}

// The quarter of azimuth a phi in [0, 2 pi] falls in, and t, the azimuth in
// quarter turns measured the way the faces run.
struct Quarter {
    double t;
    int d;
};
Quarter azimuth_quarter(double phi)
{
    double t = 3.0 - phi * kTwoOverPi;
    if (t < -0.5) t += 4.0;
    int d = static_cast<int>(std::floor(t + 0.5));
    // Just below phi = 7 pi / 4 (or for phi outside [0, 2 pi]) t + 0.5 can
    // round to 4 or beyond; the last quarter then reaches its edge u = N,
    // which is the same direction.
    if (d > 3) d = 3;
    if (d < 0) d = 0;
    return {t, d};
}

// The face and position of a direction given its quarter, e = 3/4 cos theta
// and, on the caps, r = sqrt(3 - 4 |e|).
template <class CapRadius>
FacePos isocube_place(int n, const Quarter& qt, double e, CapRadius cap_radius)
{
    FacePos p;
    if (2.0 * std::fabs(e) <= 1.0) {
        p.face = 3 - qt.d;
        p.u = n * ((qt.t - qt.d) + 0.5);
        p.v = n * (0.5 - e);
        return p;
    }
    const double r = cap_radius();
    const CapCorner c = cap_corner(qt.d, qt.t);
    const double P = c.p;
    double Q = c.q;
    if (e > 0.0) Q = -Q;
    p.face = e < 0.0 ? 5 : 4;
    p.u = n * (0.5 - P * r);
    p.v = n * (0.5 - Q * r);
    return p;
}

}  // namespace

Angles isocube_to_sphere(int n, int face, double u, double v)
{
    if (face < 0 || face > 5) face = 0;
    const double inv = 1.0 / n;
    const double g = 0.5 - inv * u;
    const double k = 0.5 - inv * v;
    Angles a;
    if (face < 4) {
        a.phi = (face + g) * kHalfPi;
        a.theta = std::acos(k * kFourThirds);
    } else {
        const int l = 9 - 2 * face;  // +1 on face 4, -1 on face 5
        const CapRing cr = cap_ring(g, k, l);
        const double o = cr.o;
        a.phi = cr.phi;
        a.theta = std::acos(l * (1.0 - o * o * kOneThird));
    }
    if (a.phi < 0.0) a.phi += kTwoPi;
    return a;
}

FacePos sphere_to_isocube(int n, double theta, double phi)
{
    const Quarter qt = azimuth_quarter(phi);
    const double e = std::cos(theta) * 0.75;
    return isocube_place(n, qt, e, [&] { return std::sqrt(3.0 - 4.0 * std::fabs(e)); });
}

namespace {

// The forward projection before its one sine and cosine: the azimuth, cos
// theta and sin theta.
struct IsoAngles {
    double phi, c, st;
};

IsoAngles isocube_angles(int n, int face, double u, double v)
{
    if (face < 0 || face > 5) face = 0;
    const double g = 0.5 - u / n;
    const double k = 0.5 - v / n;
    double phi = 0.0, c = 0.0, st = 0.0;
    if (face < 4) {
        phi = (face + g) * kHalfPi;
        c = k * kFourThirds;
        st = std::sqrt((1.0 - c) * (1.0 + c));  // |c| <= 2/3: no cancellation
    } else {
        const int l = 9 - 2 * face;  // +1 on face 4, -1 on face 5
        const CapRing cr = cap_ring(g, k, l);
        const double o = cr.o;
        phi = cr.phi;
        const double q = o * o / 3.0;  // 1 - |cos theta|, exactly as the ring gives it
        c = l * (1.0 - q);
        st = std::sqrt(q * (2.0 - q));
    }
    return {phi, c, st};
}

}  // namespace

Vector3 isocube_forward(const ProjectionParams& p, int face, double u, double v)
{
    const IsoAngles a = isocube_angles(p.face_size, face, u, v);
    return polar_direction(a.phi, a.c, a.st);
}

void isocube_forward_batch(const ProjectionParams& p, int face, const double* u, const double* v, double* x,
                           double* y, double* z, int n)
{
    // x holds the azimuth, y cos theta and z sin theta until the sines come.
    for (int i = 0; i < n; ++i) {
        const IsoAngles a = isocube_angles(p.face_size, face, u[i], v[i]);
        x[i] = a.phi;
        y[i] = a.c;
        z[i] = a.st;
    }
    polar_directions_in_place(x, z, n);
}

FacePos isocube_inverse(const ProjectionParams& p, const Vector3& d)
{
    double phi = vm_atan2_1(d.z, d.x);
    if (phi < 0.0) phi += kTwoPi;
    const Quarter qt = azimuth_quarter(phi);
    const double e = d.y * 0.75;
    // 3 - 4 |e| = 3 (1 - |y|), with 1 - |y| from the other two components.
    return isocube_place(p.face_size, qt, e, [&] {
        const double s2 = d.x * d.x + d.z * d.z;
        return std::sqrt(3.0 * (s2 / (1.0 + std::fabs(d.y))));
    });
}

}  // namespace omniremap
