#include "healpix.h"

#include <algorithm>
#include <cmath>

#include "../constants.h"

#include "../base/vector_math.h"
#include "polar_direction.h"

namespace omniremap {

namespace {

// The face and position of a direction given z = cos theta and t, its
// azimuth in quarter turns (0 to 4); on the polar caps s, 3 (1 - |z|) under
// a square root, comes from the caller, who may know 1 - |z| better than z.
template <class CapScale>
FacePos healpix_place(double big_n, double z, double t, CapScale cap_scale)
{
    double t_i = 0.0;
    std::modf(t, &t_i);
    FacePos out;
    if (3.0 * std::fabs(z) < 2.0) {
        // Belt: the two families of face edges are the lines A and B of
        // constant integral part.
        const double three_z = 0.75 * z;
        const double big_a = t + 0.5 + three_z;
        const double big_b = t + 0.5 - three_z;
        double i_a = 0.0;
        double i_b = 0.0;
        const double f_a = std::modf(big_a, &i_a);
        const double f_b = std::modf(big_b, &i_b);
        const double m = std::min(i_a, i_b);
        const double sigma = i_b > i_a ? 1.0 : (i_b < i_a ? -1.0 : 0.0);
        out.face = static_cast<int>((sigma - std::floor(m / 4.0) + 1.0) * 4.0 + m);
        out.u = big_n * f_a;
        out.v = big_n * f_b;
        return out;
    }
    const double s = cap_scale();               // 0 at the pole, 1 at |z| = 2/3
    const double k = t_i >= 4.0 ? 3.0 : t_i;  // phi = 2 pi belongs to the last face
    const double frac = t - k;                 // the fractional part of t, or 1 at phi = 2 pi
    if (z > 0.0) {
        out.face = static_cast<int>(k);
        out.u = big_n * (1.0 - s * (1.0 - frac));
        out.v = big_n * s * frac;
    } else {
        out.face = 8 + static_cast<int>(k);
        out.u = big_n * s * frac;
        out.v = big_n * (1.0 - s * (1.0 - frac));
    }
    return out;
}

}  // namespace

Angles healpix_to_sphere(int n, int face, double a, double b)
{
    if (n <= 0 || face < 0 || face > 11) return {};
    const int ring_n = healpix_face_ring[face] * n;  // formed as an integer
    const double big_n = n;
    const double r = ring_n - (a + b);
    double width = 0.0;  // pixel widths across the face at ring r
    double z = 0.0;
    if (r < big_n) {
        width = r;
        z = 1.0 - width * width / (3.0 * big_n * big_n);
    } else if (r > 3.0 * big_n) {
        width = 4.0 * big_n - r;
        z = width * width / (3.0 * big_n * big_n) - 1.0;
    } else {
        width = big_n;
        z = (2.0 * big_n - r) * 2.0 / (3.0 * big_n);
    }
    // Inside the face |z| <= 1 already; a position beyond a pole would give
    // a NaN polar angle.
    z = std::clamp(z, -1.0, 1.0);
    Angles out;
    out.theta = std::acos(z);
    const double per_width = kHalfPi / width;
    if (!std::isfinite(per_width)) {
        // At a pole the ring has no width and every azimuth is the same
        // point; take the one along the face's diagonal a = b. The engine's
        // positions stay 0.25 inside the face, so they never come here.
        out.phi = healpix_face_longitude[face] * kHalfPi * 0.5;
        return out;
    }
    out.phi = (healpix_face_longitude[face] * width + (a - b)) * per_width * 0.5;
    if (out.phi < 0.0) out.phi += kTwoPi;  // only face 4 reaches west of phi = 0
    return out;
}

FacePos sphere_to_healpix(int n, double theta, double phi)
{
    // The engine gives phi in [0, 2 pi]; anything else is brought there first
    // so that the face index below is always formed from a small number.
    if (!(phi >= 0.0 && phi <= kTwoPi)) {
        phi = std::isfinite(phi) ? std::fmod(phi, kTwoPi) : 0.0;
        if (phi < 0.0) phi += kTwoPi;
    }
    const double z = std::cos(theta);
    const double t = phi * kTwoOverPi;  // one unit per quarter turn, 0 to 4
    return healpix_place(n, z, t, [&] { return std::sqrt(3.0 - 3.0 * std::fabs(z)); });
}

namespace {

// The forward projection before its one sine and cosine: the azimuth, z
// (cos theta) and sin theta.
struct RingAngles {
    double phi, z, st;
};

RingAngles healpix_angles(int n, int face, double a, double b)
{
    if (n <= 0 || face < 0 || face > 11) return {0.0, 1.0, 0.0};
    const int ring_n = healpix_face_ring[face] * n;
    const double big_n = n;
    const double r = ring_n - (a + b);
    double width = 0.0;
    double z = 0.0, st = 0.0;
    if (r < big_n || r > 3.0 * big_n) {
        width = r < big_n ? r : 4.0 * big_n - r;
        if (width < 0.0) width = 0.0;  // only beyond a pole, outside the face
        double q = width * width / (3.0 * big_n * big_n);  // 1 - |z|
        if (q > 1.0) q = 1.0;
        z = r < big_n ? 1.0 - q : q - 1.0;
        st = std::sqrt(q * (2.0 - q));
    } else {
        width = big_n;
        z = (2.0 * big_n - r) * 2.0 / (3.0 * big_n);
        st = std::sqrt((1.0 - z) * (1.0 + z));  // |z| <= 2/3
    }
    // At a pole the ring has no width and the azimuth does not matter.
    const double phi = width > 0.0 ? (healpix_face_longitude[face] * width + (a - b)) * (kHalfPi / width) * 0.5
                                   : healpix_face_longitude[face] * kHalfPi * 0.5;
    return {phi, z, st};
}

}  // namespace

Vector3 healpix_forward(const ProjectionParams& p, int face, double a, double b)
{
    const RingAngles r = healpix_angles(p.face_size, face, a, b);
    return polar_direction(r.phi, r.z, r.st);
}

void healpix_forward_batch(const ProjectionParams& p, int face, const double* a, const double* b, double* x,
                           double* y, double* z, int n)
{
    // x holds the azimuth and z sin theta until the sines come.
    for (int i = 0; i < n; ++i) {
        const RingAngles r = healpix_angles(p.face_size, face, a[i], b[i]);
        x[i] = r.phi;
        y[i] = r.z;
        z[i] = r.st;
    }
    polar_directions_in_place(x, z, n);
}

FacePos healpix_inverse(const ProjectionParams& p, const Vector3& d)
{
    double phi = vm_atan2_1(d.z, d.x);
    if (phi < 0.0) phi += kTwoPi;
    const double z = d.y;
    const double t = phi * kTwoOverPi;
    return healpix_place(p.face_size, z, t, [&] {
        // 3 (1 - |z|), with 1 - |z| from the other two components.
        const double s2 = d.x * d.x + d.z * d.z;
        return std::sqrt(3.0 * (s2 / (1.0 + std::fabs(z))));
    });
}

}  // namespace omniremap
