// The cubemap projection pair, and the face frame that the cubemap, the
// unicube and the isocube share: face numbering, positions on a face, and
// the two orientations in which a face buffer is held.
//
// Faces, seen from the cube's centre (suffixes are the fixed file names and
// do not follow the sign of z):
//
//     face 0  +x  "xp"      face 3  -z  "zp"
//     face 1  +z  "zn"      face 4  +y  "yp"
//     face 2  -x  "xn"      face 5  -y  "yn"
//
// Canonical layout: the faces unfold like a vertical cross around face 3,
// seen from inside; every face's top row is towards +y for faces 0 to 3:
//
//              +-------+
//              |   4   |
//      +-------+-------+-------+
//      |   0   |   3   |   2   |      right edge of 2 meets face 1,
//      +-------+-------+-------+      right edge of 1 meets face 0
//              |   5   |   (5 below 3 with its bottom edge;
//              +-------+    its top edge meets the bottom of 1)
//
// Sampling layout: faces 0 to 3 as canonical; faces 4 and 5 turned a quarter
// turn clockwise, canonical (u, v) at (N - v, u). The forward projections
// speak the canonical layout (they fill output faces), the inverse ones the
// sampling layout (they address source faces the readers have turned).
#pragma once

#include <cmath>

#include "projection.h"

namespace omniremap {

// Forward: face and position (u, v) on a face of n x n pixels to a direction.
// phi lies in (0, 2 pi]: the centre of face 0 gives 2 pi, not 0. A face index
// outside 0..5 is taken as face 0.
Angles cube_to_sphere(int n, int face, double u, double v);
// Inverse: a direction to a face and a position in face-sampler coordinates.
FacePos sphere_to_cube(int n, double theta, double phi);

namespace cube_frame {

// One component of the cube point P(f, u, v), h being half the face size.
enum class Term { plus_h, minus_h, h_minus_u, u_minus_h, h_minus_v };

// P(f, u, v) on the cube of half-edge h centred on the origin, canonical
// layout; columns are x, y, z.
constexpr Term kCanonical[6][3] = {
    {Term::plus_h, Term::h_minus_v, Term::h_minus_u},     // 0 +x: u runs towards -z
    {Term::u_minus_h, Term::h_minus_v, Term::plus_h},     // 1 +z: u runs towards +x
    {Term::minus_h, Term::h_minus_v, Term::u_minus_h},    // 2 -x: u runs towards +z
    {Term::h_minus_u, Term::h_minus_v, Term::minus_h},    // 3 -z: u runs towards -x
    {Term::h_minus_u, Term::plus_h, Term::h_minus_v},     // 4 +y: v runs towards -z
    {Term::u_minus_h, Term::minus_h, Term::h_minus_v},    // 5 -y: v runs towards -z
};

using Point = Vector3;

// The cube point on `face` (0..5) whose two in-face terms are a = h - u and
// b = h - v, half-edge h: the cube's faces as the table above lists them.
// A face outside 0..5 is taken as face 0. Inline, for the resampling loop.
inline Point canonical_from(double h, int face, double a, double b)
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

// The unit direction through the point of the unit cube (half-edge 1) whose
// in-face terms are a and b: what the warped cube maps finish with once they
// have warped their two face coordinates.
inline Vector3 unit_from(int face, double a, double b)
{
    const Point c = canonical_from(1.0, face, a, b);
    const double k = 1.0 / std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    return {k * c.x, k * c.y, k * c.z};
}

// The cube point of (u, v) on `face`, half-edge h.
inline Point canonical_point(double h, int face, double u, double v)
{
    return canonical_from(h, face, h - u, h - v);
}

// The axis each face's constant term lies on (faces 0 to 5).
inline constexpr int kFaceAxis[6] = {0, 2, 0, 2, 1, 1};

// The axis whose component has the largest magnitude; ties go to z first,
// then to y, then to x. m is that magnitude.
enum Axis { axis_x = 0, axis_y = 1, axis_z = 2 };
struct Dominant {
    Axis axis = axis_x;
    double m = 0.0;
};
inline Dominant dominant_axis(double x, double y, double z)
{
    const double ax = x < 0.0 ? -x : x, ay = y < 0.0 ? -y : y, az = z < 0.0 ? -z : z;
    const double a = ax > ay ? ax : ay;
    if (az >= a) return {axis_z, az};
    if (ax > ay) return {axis_x, ax};
    return {axis_y, ay};
}

// From the dominant axis and its sign to the face and the normalised
// position u / h = 1 + su * d[iu], v / h = 1 + sv * d[iv], d being the
// direction divided by m (the dominant component of d is +1 or -1).
struct InverseRow {
    int face;
    int iu;  // component index feeding u
    int su;  // its sign
    int iv;  // component index feeding v
    int sv;
};
constexpr InverseRow kInverse[3][2] = {
    // positive,            negative
    {{0, 2, -1, 1, -1}, {2, 2, +1, 1, -1}},  // x: face 0 (1 - dz, 1 - dy), face 2 (1 + dz, 1 - dy)
    {{4, 2, +1, 0, -1}, {5, 2, +1, 0, +1}},  // y: face 4 (1 + dz, 1 - dx), face 5 (1 + dz, 1 + dx)
    {{1, 0, +1, 1, -1}, {3, 0, -1, 1, -1}},  // z: face 1 (1 + dx, 1 - dy), face 3 (1 - dx, 1 - dy)
};

// The direction of (theta, phi) multiplied by 1 / m, with its dominant
// axis: the first steps of the cubemap's and the unicube's inverse.
struct ScaledDirection {
    Axis axis = axis_x;
    double d[3] = {0.0, 0.0, 0.0};
};
ScaledDirection scaled_direction(double theta, double phi);

// The face and position of the inverse table for d (already divided by m)
// whose dominant axis is `axis`, scaled by h.
inline FacePos face_position(double h, Axis axis, const double d[3])
{
    const InverseRow& row = kInverse[axis][d[axis] > 0.0 ? 0 : 1];
    const double un = row.su > 0 ? 1.0 + d[row.iu] : 1.0 - d[row.iu];
    const double vn = row.sv > 0 ? 1.0 + d[row.iv] : 1.0 - d[row.iv];
    return {row.face, h * un, h * vn};
}

}  // namespace cube_frame

// The vector form (projection.h). Forward: the face pixel is the cube point
// (h, h - v, h - u) and the like in the face's frame, normalised: one square
// root and one division, exact to a rounding or two everywhere. Inverse: the
// dominant axis picks the face, and the other two components divided by it
// are the position; the division is by a component of at least 1 / sqrt 3.
inline Vector3 cube_direction(int n, int face, double u, double v)
{
    const Vector3 p = cube_frame::canonical_point(n * 0.5, face, u, v);
    const double k = 1.0 / std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    return {k * p.x, k * p.y, k * p.z};
}
inline FacePos cube_face_of(int n, const Vector3& d)
{
    const cube_frame::Dominant dom = cube_frame::dominant_axis(d.x, d.y, d.z);
    const double s = 1.0 / dom.m;
    const double dd[3] = {s * d.x, s * d.y, s * d.z};
    return cube_frame::face_position(n * 0.5, dom.axis, dd);
}
Vector3 cube_forward(const ProjectionParams& p, int face, double u, double v);
FacePos cube_inverse(const ProjectionParams& p, const Vector3& d);

}  // namespace omniremap
