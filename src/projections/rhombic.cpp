#include "rhombic.h"

#include <algorithm>
#include <cmath>

#include "../constants.h"
#include "rhombic_geometry.h"

// Both directions use the pencils each face builds once (rd_face_pencils),
// which are the bits rd_pencil_frames gives from the face's vertices and
// rd_bend: the same results as rebuilding them on every sample, without the
// two dozen square roots and arc cosines per sample that would cost.

Angles rhombic_to_sphere(int n, int face, double u, double v)
{
    if (n <= 0 || face < 0 || face >= rd_face_count) return {};
    const double k = 1.0 / n;
    const double s = k * u;
    const double t = k * v;
    const Vector3 p = rd_face_point(rd_face_pencils(face), s, t);
    Angles out;
    // A unit vector's component can round just past 1 at the poles.
    out.theta = std::acos(std::clamp(p.y, -1.0, 1.0));
    out.phi = std::atan2(p.z, p.x);
    if (out.phi <= 0.0) out.phi += kTwoPi;  // z = 0, x > 0 gives 2 pi, not 0
    return out;
}

FacePos sphere_to_rhombic(int n, double theta, double phi)
{
    const double st = std::sin(theta);
    const Vector3 p{st * std::cos(phi), std::cos(theta), st * std::sin(phi)};
    FacePos out;
    out.face = rd_face_of(p);
    const FaceFractions f = rd_face_fractions(p, rd_face_pencils(out.face));
    const double big_n = n;
    out.u = big_n - big_n * f.s;
    out.v = big_n - big_n * f.t;
    return out;
}
