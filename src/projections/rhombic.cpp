#include "rhombic.h"

#include <algorithm>
#include <cmath>

#include "../constants.h"
#include "rhombic_geometry.h"

namespace omniremap {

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
    return rhombic_angles(rd_face_point(rd_face_pencils(face), s, t));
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

Vector3 rhombic_forward(const ProjectionParams& p, int face, double u, double v)
{
    const int n = p.face_size;
    if (n <= 0 || face < 0 || face >= rd_face_count) return {0.0, 1.0, 0.0};
    const double k = 1.0 / n;
    return rd_face_point(rd_face_pencils(face), k * u, k * v);
}

FacePos rhombic_inverse(const ProjectionParams& p, const Vector3& d)
{
    FacePos out;
    out.face = rd_face_of(d);
    const FaceFractions f = rd_face_fractions(d, rd_face_pencils(out.face));
    const double big_n = p.face_size;
    out.u = big_n - big_n * f.s;
    out.v = big_n - big_n * f.t;
    return out;
}

}  // namespace omniremap
